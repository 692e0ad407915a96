// SPDX-License-Identifier: MIT
// Editing the list: Move Up/Down, the Delete key, the double-click, Clear List, the in-list drag, and the
// guards that keep them still while a video is being made.

#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "ListRig.h"
#include "imagelist/ListContextMenu.h"
#include "imagelist/PointerFile.h"

namespace {
const QStringList kAbc{"/p/A.png", "/p/B.png", "/p/C.png"};
const QStringList kAbcd{"/p/A.png", "/p/B.png", "/p/C.png", "/p/D.png"};
} // namespace

class TestImageListEditing : public QObject
{
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
    void moveGivesTheListFocus();
    void deleteKeyAndDoubleClick_data();
    void deleteKeyAndDoubleClick();
    void otherKeysRemoveNothing();
    void everyRowTipIsItsPath();
    void clearList();
    void busyGuards_data();
    void busyGuards();
    void dragIsAMove_data();
    void dragIsAMove();
    void dragStopsTakingDropsUntilRelease();
    void menuKeysOpenTheMenuWithRemove_data();
    void menuKeysOpenTheMenuWithRemove();
    void dragPointerPicture();
    void shippedPointersAreSharpAtEveryScale_data();
    void shippedPointersAreSharpAtEveryScale();
    void longListOperationsKeepPositions();
};

void TestImageListEditing::moves_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("selectedAfter");
    const QStringList bac{"/p/B.png", "/p/A.png", "/p/C.png"};
    // Rows counted from 0; -1: none selected.
    QTest::newRow("B up") << kAbc << 1 << "up" << bac << 0;
    QTest::newRow("B back down") << bac << 0 << "down" << kAbc << 1;
    QTest::newRow("first up: nothing") << kAbc << 0 << "up" << kAbc << 0;
    QTest::newRow("last down: nothing") << kAbc << 2 << "down" << kAbc << 2;
    QTest::newRow("second-to-last down goes last")
        << kAbc << 1 << "down" << QStringList{"/p/A.png", "/p/C.png", "/p/B.png"} << 2;
    QTest::newRow("last up") << kAbc << 2 << "up" << QStringList{"/p/A.png", "/p/C.png", "/p/B.png"} << 1;
    QTest::newRow("nothing selected up") << kAbc << -1 << "up" << kAbc << -1;
    QTest::newRow("nothing selected down") << kAbc << -1 << "down" << kAbc << -1;
    QTest::newRow("empty up") << QStringList() << -1 << "up" << QStringList() << -1;
    QTest::newRow("empty down") << QStringList() << -1 << "down" << QStringList() << -1;
    QTest::newRow("duplicates keep their texts") << QStringList{"/p/A.png", "/p/A.png", "/p/B.png"} << 2 << "up"
                                                 << QStringList{"/p/A.png", "/p/B.png", "/p/A.png"} << 1;
}

void TestImageListEditing::moves()
{
    QFETCH(QStringList, rows);
    QFETCH(int, selected);
    QFETCH(QString, op);
    QFETCH(QStringList, expected);
    QFETCH(int, selectedAfter);
    ListRig rig;
    rig.setRows(rows);
    rig.list().selectOnly(selected);
    if (op == "up")
        rig.controller->moveUp();
    else
        rig.controller->moveDown();
    QCOMPARE(rig.rows(), expected);
    QCOMPARE(rig.list().firstSelected(), selectedAfter);
    QVERIFY(rig.errors.reports.isEmpty());
}

void TestImageListEditing::moveGivesTheListFocus()
{
    ListRig rig;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(other);
    layout->addWidget(rig.view.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    rig.setRows(kAbc);
    rig.list().selectOnly(0);
    other->setFocus();
    QVERIFY(other->hasFocus());
    rig.controller->moveUp(); // first entry: nothing moves, the list still gets the focus
    QVERIFY(rig.view->hasFocus());
    other->setFocus();
    rig.list().selectOnly(1);
    rig.controller->moveDown();
    QVERIFY(rig.view->hasFocus());
    layout->removeWidget(rig.view.get());
    rig.view->setParent(nullptr);
}

void TestImageListEditing::deleteKeyAndDoubleClick_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Delete key") << "key";
    QTest::newRow("double-click") << "double";
}

void TestImageListEditing::deleteKeyAndDoubleClick()
{
    QFETCH(QString, how);
    ListRig rig;
    rig.show();
    auto removeSelected = [&] {
        if (how == "key") {
            QTest::keyClick(rig.view.get(), Qt::Key_Delete);
        } else {
            rig.doubleClick(rig.list().count() ? rig.rowCentre(qMax(rig.list().firstSelected(), 0)) : QPoint(30, 30));
        }
    };
    removeSelected(); // empty list: nothing happens
    QCOMPARE(rig.list().count(), 0);

    rig.setRows(kAbcd);
    rig.list().selectOnly(1);
    removeSelected();
    QCOMPARE(rig.rows(), QStringList({"/p/A.png", "/p/C.png", "/p/D.png"}));
    if (how == "key") {
        // The next row takes the selection, so Delete can go on; at the end the new last row takes it.
        QCOMPARE(rig.list().firstSelected(), 1);
        QTest::keyClick(rig.view.get(), Qt::Key_Delete);
        QCOMPARE(rig.rows(), QStringList({"/p/A.png", "/p/D.png"}));
        QCOMPARE(rig.list().firstSelected(), 1);
        QTest::keyClick(rig.view.get(), Qt::Key_Delete);
        QCOMPARE(rig.rows(), QStringList({"/p/A.png"}));
        QCOMPARE(rig.list().firstSelected(), 0);
        QTest::keyClick(rig.view.get(), Qt::Key_Delete);
        QCOMPARE(rig.list().count(), 0);
        QCOMPARE(rig.list().firstSelected(), -1);
        return;
    }
    QCOMPARE(rig.list().firstSelected(), -1); // the double-click leaves nothing selected
    rig.list().selectOnly(2);
    removeSelected();
    QCOMPARE(rig.rows(), QStringList({"/p/A.png", "/p/C.png"}));
    QCOMPARE(rig.list().firstSelected(), -1);
}

// However rows come in or move, each one's tip is its own whole path: the column shows long paths cut
// in the middle, and the tip is where the whole of it can be read.
void TestImageListEditing::everyRowTipIsItsPath()
{
    ListRig rig;
    rig.show();
    const QString longPath = "/home/me/Pictures/Holidays/2024/Italy/Tuscany/Siena/Duomo/facade-west-0001.png";
    rig.list().append({longPath});
    rig.list().append({"/p/B.png", "/p/C.png"});
    rig.list().insert(1, {"/p/A.png"});
    rig.list().selectOnly(3);
    rig.controller->moveUp();
    rig.press(rig.rowCentre(0));
    rig.moveHeld(rig.rowCentre(1));
    rig.release(rig.rowCentre(1));
    QCOMPARE(rig.rows(), QStringList({"/p/A.png", longPath, "/p/C.png", "/p/B.png"}));
    for (int row = 0; row < rig.list().count(); ++row)
        QCOMPARE(rig.list().index(row).data(Qt::ToolTipRole).toString(), rig.list().path(row));
    QCOMPARE(rig.view->textElideMode(), Qt::ElideMiddle);

    // Hovering: a row shows its path; the empty part of the list the general tip, as wrapping text.
    auto tipAt = [&](QPoint pos) {
        QHelpEvent help(QEvent::ToolTip, pos, rig.view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(rig.view->viewport(), &help);
        return QToolTip::text();
    };
    QCOMPARE(tipAt(rig.rowCentre(1)), longPath);
    const QString general = tipAt(QPoint(10, rig.view->viewport()->height() - 5));
    QCOMPARE(general, "<p>" + rig.view->toolTip().toHtmlEscaped() + "</p>");
    QCOMPARE(tipAt(rig.rowCentre(2)), QStringLiteral("/p/C.png"));
}

void TestImageListEditing::otherKeysRemoveNothing()
{
    ListRig rig;
    rig.show();
    rig.setRows(kAbc);
    rig.list().selectOnly(1);
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_X, Qt::Key_Insert})
        QTest::keyClick(rig.view.get(), key);
    QCOMPARE(rig.rows(), kAbc);
}

void TestImageListEditing::clearList()
{
    ListRig rig;
    rig.controller->clearList(); // empty: nothing to do, nothing reported
    rig.setRows(kAbcd);
    rig.controller->clearList();
    QCOMPARE(rig.list().count(), 0);
    QVERIFY(rig.errors.reports.isEmpty());
}

void TestImageListEditing::busyGuards_data()
{
    QTest::addColumn<QString>("op");
    QTest::newRow("Move Up") << "up";
    QTest::newRow("Move Down") << "down";
    QTest::newRow("Delete key") << "key";
    QTest::newRow("double-click") << "double";
    QTest::newRow("Clear List") << "clear";
}

void TestImageListEditing::busyGuards()
{
    QFETCH(QString, op);
    ListRig rig;
    rig.show();
    rig.setRows(kAbcd);
    rig.list().selectOnly(1);
    rig.host.running = true;
    if (op == "up")
        rig.controller->moveUp();
    else if (op == "down")
        rig.controller->moveDown();
    else if (op == "key")
        QTest::keyClick(rig.view.get(), Qt::Key_Delete);
    else if (op == "double")
        rig.doubleClick(rig.rowCentre(1));
    else
        rig.controller->clearList();
    QCOMPARE(rig.rows(), kAbcd);

    // The in-list drag is not guarded: it still reorders while a video is being made.
    rig.press(rig.rowCentre(0));
    rig.moveHeld(rig.rowCentre(1));
    rig.release(rig.rowCentre(1));
    QCOMPARE(rig.rows(), QStringList({"/p/B.png", "/p/A.png", "/p/C.png", "/p/D.png"}));
}

namespace {

// Rows named by number, 00, 01, ...
QStringList numbered(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(QStringLiteral("/p/%1.png").arg(i, 2, 10, QLatin1Char('0')));
    return rows;
}

QStringList letters(const QString& which)
{
    QStringList rows;
    for (QChar c : which)
        rows.append(QStringLiteral("/p/%1.png").arg(c));
    return rows;
}

// The rows of list in the order given by their numbers.
QStringList picked(const QStringList& list, const QList<int>& order)
{
    QStringList rows;
    for (int i : order)
        rows.append(list.at(i));
    return rows;
}

} // namespace

void TestImageListEditing::dragIsAMove_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<int>>("chosen"); // before the press
    QTest::addColumn<int>("pressed");
    // Where the pointer goes, in turn: "3u" the upper half of row 3, "3l" its lower half, "3c" its centre;
    // "below" and "above": at the list's bottom or top edge, held there until it has scrolled to its end.
    QTest::addColumn<QStringList>("stops");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("chosenAfter");
    const QStringList abcd = letters("ABCD");
    const QStringList ten = numbered(10);
    const QStringList seven = letters("ABCDEFG");
    const QStringList forty = numbered(40);
    QList<int> upTo40;
    for (int i = 0; i < 40; ++i)
        upTo40.append(i);

    QTest::newRow("one row, slow, down to the end")
        << abcd << QList<int>{} << 0 << QStringList{"0l", "1l", "2l", "3l"} << letters("BCDA") << QList<int>{3};
    QTest::newRow("one row, jumping down to the end")
        << abcd << QList<int>{} << 0 << QStringList{"3c"} << letters("BCDA") << QList<int>{3};
    QTest::newRow("one row, slow, up to the top")
        << abcd << QList<int>{} << 3 << QStringList{"2u", "1u", "0u"} << letters("DABC") << QList<int>{0};
    QTest::newRow("one row, jumping up to the top")
        << abcd << QList<int>{} << 3 << QStringList{"0u"} << letters("DABC") << QList<int>{0};
    QTest::newRow("one row into the middle, the rows passed keep their order")
        << ten << QList<int>{} << 1 << QStringList{"3l", "5c", "6u"} << picked(ten, {0, 2, 3, 4, 5, 1, 6, 7, 8, 9})
        << QList<int>{5};
    QTest::newRow("one row let go where it was")
        << abcd << QList<int>{} << 1 << QStringList{"3c", "1u"} << abcd << QList<int>{1};
    QTest::newRow("several, down, held by the lower one")
        << seven << QList<int>{1, 4} << 4 << QStringList{"3c", "6c"} << letters("ACDFGBE") << QList<int>{5, 6};
    QTest::newRow("several, up, held by the upper one")
        << seven << QList<int>{2, 5} << 2 << QStringList{"1u", "0u"} << letters("CFABDEG") << QList<int>{0, 1};
    QTest::newRow("several, between themselves")
        << seven << QList<int>{1, 3} << 1 << QStringList{"2l"} << letters("ACBDEFG") << QList<int>{2, 3};
    QTest::newRow("duplicates: one onto its twin changes nothing")
        << letters("AAB") << QList<int>{} << 0 << QStringList{"1l"} << letters("AAB") << QList<int>{1};
    QTest::newRow("duplicates: one past its twin")
        << letters("AAB") << QList<int>{} << 0 << QStringList{"2l"} << letters("ABA") << QList<int>{2};
    QTest::newRow("held at the bottom edge: the list scrolls, the row goes last")
        << forty << QList<int>{} << 1 << QStringList{"3c", "below", "39l"}
        << picked(forty, upTo40.mid(0, 1) + upTo40.mid(2) + QList<int>{1}) << QList<int>{39};
    QTest::newRow("held at the top edge: the list scrolls, the rows go first")
        << forty << QList<int>{37, 38} << 38 << QStringList{"36c", "above", "0u"}
        << picked(forty, QList<int>{37, 38} + upTo40.mid(0, 37) + QList<int>{39}) << QList<int>{0, 1};
}

// A drag puts the rows where they are let go, together and in their order, and every other row keeps its order;
// while it goes a line shows the place and the rows stay put. The whole drag is one step to undo and redo.
void TestImageListEditing::dragIsAMove()
{
    QFETCH(QStringList, rows);
    QFETCH(QList<int>, chosen);
    QFETCH(int, pressed);
    QFETCH(QStringList, stops);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, chosenAfter);
    ListRig rig;
    rig.show();
    rig.setRows(rows);
    rig.list().select(chosen);
    rig.view->scrollToRow(pressed);
    QApplication::processEvents();
    QScrollBar* bar = rig.view->verticalScrollBar();
    rig.pointerDown(rig.rowCentre(pressed));
    QVERIFY(rig.view->isDragging());
    QPoint at;
    for (const QString& stop : stops) {
        const int height = rig.view->viewport()->height();
        if (stop == "below" || stop == "above") {
            const bool down = stop == "below";
            // Below, just inside the list's edge; above, beyond it (over the column's header).
            rig.pointerTo(QPoint(20, down ? height - 3 : -8));
            // Held at the edge, the list scrolls on by itself until it can go no further.
            QTRY_COMPARE_WITH_TIMEOUT(bar->value(), down ? bar->maximum() : bar->minimum(), 30000);
            QCOMPARE(rig.view->dropLine(), down ? rows.size() : 0);
            continue;
        }
        const int row = stop.chopped(1).toInt();
        const QRect place = rig.view->rowRect(row);
        const int shift = place.height() / 4;
        at = place.center() + QPoint(0, stop.endsWith('u') ? -shift : stop.endsWith('l') ? shift : 0);
        QVERIFY2(rig.view->viewport()->rect().contains(at), qPrintable(stop));
        rig.pointerTo(at);
    }
    QVERIFY(rig.view->dropLine() >= 0); // the line shows the place
    QCOMPARE(rig.rows(), rows);         // nothing moved yet
    rig.pointerUp(at);
    QVERIFY(!rig.view->isDragging());
    QCOMPARE(rig.view->dropLine(), -1);
    QCOMPARE(rig.rows(), expected);
    QCOMPARE(rig.list().selectedRows(), chosenAfter);
    QVERIFY(rig.view->viewport()->rect().intersects(rig.view->rowRect(rig.list().currentRow())));
    QCOMPARE(rig.history().stack().count(), expected == rows ? 0 : 1);
    if (expected == rows)
        return;
    rig.controller->undo();
    QCOMPARE(rig.rows(), rows);
    rig.controller->redo();
    QCOMPARE(rig.rows(), expected);
    QCOMPARE(rig.list().selectedRows(), chosenAfter);
}

void TestImageListEditing::dragStopsTakingDropsUntilRelease()
{
    ListRig rig;
    rig.show();
    rig.setRows(kAbc);
    QVERIFY(rig.view->dropAcceptance());
    rig.press(rig.rowCentre(1));
    QVERIFY(!rig.view->dropAcceptance());
    QCOMPARE(rig.view->viewport()->cursor().shape(), Qt::ClosedHandCursor); // no drag.ico here
    rig.release(rig.rowCentre(1));
    QVERIFY(rig.view->dropAcceptance());
    QVERIFY(!rig.view->viewport()->testAttribute(Qt::WA_SetCursor));

    // A press on empty space is no item click: drops stay accepted, and moving over the entries
    // afterwards does not move the entry dragged before.
    const QPoint empty(10, rig.view->viewport()->height() - 2);
    rig.press(empty);
    QVERIFY(rig.view->dropAcceptance());
    rig.moveHeld(rig.rowCentre(2));
    rig.moveHeld(rig.rowCentre(0));
    rig.release(rig.rowCentre(0));
    QCOMPARE(rig.rows(), kAbc);
    // Nor does a press with the other button on an entry.
    rig.mouse(QEvent::MouseButtonPress, rig.rowCentre(2), Qt::RightButton, Qt::RightButton);
    rig.mouse(QEvent::MouseMove, rig.rowCentre(0), Qt::NoButton, Qt::RightButton);
    rig.mouse(QEvent::MouseButtonRelease, rig.rowCentre(0), Qt::RightButton, Qt::NoButton);
    QCOMPARE(rig.rows(), kAbc);
}

void TestImageListEditing::menuKeysOpenTheMenuWithRemove_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

// The keyboard opens the list's menu too, once however often the key comes; its "Remove" takes the chosen rows as
// one step to undo, and is greyed out with nothing chosen or during a run.
void TestImageListEditing::menuKeysOpenTheMenuWithRemove()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ListRig rig;
    rig.show();
    rig.setRows(kAbcd);
    rig.list().select({1, 3});
    const auto press = [&] {
        QTest::keyClick(rig.view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        return rig.view->findChildren<QMenu*>("listMenu");
    };
    QList<QMenu*> menus = press();
    QCOMPARE(menus.size(), 1);
    QVERIFY(menus.first()->isVisible());
    QCOMPARE(press().size(), 1); // the one open already
    QAction* remove = menus.first()->findChild<QAction*>("removeAction");
    QVERIFY(remove && remove->isEnabled());
    QCOMPARE(remove->text(), QStringLiteral("Remove"));
    remove->trigger();
    menus.first()->close();
    QCOMPARE(rig.rows(), QStringList({"/p/A.png", "/p/C.png"}));
    QCOMPARE(rig.history().stack().count(), 1);
    rig.controller->undo();
    QCOMPARE(rig.rows(), kAbcd);
    QTRY_VERIFY(rig.view->findChildren<QMenu*>("listMenu").isEmpty());

    rig.list().clearSelection();
    std::unique_ptr<QMenu> menu = rig.controller->contextMenu().makeMenu();
    QVERIFY(!menu->findChild<QAction*>("removeAction")->isEnabled());
    rig.list().select({0});
    rig.host.running = true;
    menu = rig.controller->contextMenu().makeMenu();
    QVERIFY(!menu->findChild<QAction*>("removeAction")->isEnabled());
}

void TestImageListEditing::dragPointerPicture()
{
    ListRig rig([](const QString& programFolder) {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(programFolder + "/drag.ico", "ICO"));
    });
    rig.show();
    rig.setRows(kAbc);
    rig.press(rig.rowCentre(0));
    QCOMPARE(rig.view->viewport()->cursor().shape(), Qt::BitmapCursor);
    rig.release(rig.rowCentre(0));
    QVERIFY(!rig.view->viewport()->testAttribute(Qt::WA_SetCursor));
}

void TestImageListEditing::shippedPointersAreSharpAtEveryScale_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QPoint>("hotSpot");
    for (qreal scale : {1.0, 1.5, 2.0, 3.0, 4.0}) {
        QTest::addRow("hand at %g", scale) << "HAND-M.CUR" << scale << QPoint(11, 2);
        QTest::addRow("drag at %g", scale) << "drag.ico" << scale << QPoint(0, 0);
    }
}

// The pointer files beside the program hold each pointer at 32, 64 and 96 pixels: a screen at 200 % gets the
// 64-pixel picture shown at the size of the 32-pixel one, not the small one enlarged; past 300 % the
// largest is taken. The hot spot stays on the same point of the shape.
void TestImageListEditing::shippedPointersAreSharpAtEveryScale()
{
    QFETCH(QString, file);
    QFETCH(qreal, scale);
    QFETCH(QPoint, hotSpot);
    const QString path = qEnvironmentVariable("PICTOREEL_SOURCE_DIR") + "/resources/beside/" + file;
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const std::optional<QCursor> pointer = loadPointerFile(path, scale);
    QVERIFY(pointer);
    const int pixels = std::min(96, int(std::ceil(scale)) * 32);
    QCOMPARE(pointer->pixmap().size(), QSize(pixels, pixels));
    QCOMPARE(pointer->pixmap().deviceIndependentSize(), QSizeF(32, 32));
    QCOMPARE(pointer->hotSpot(), hotSpot);
}

void TestImageListEditing::longListOperationsKeepPositions()
{
    ListRig rig;
    QStringList rows;
    for (int i = 1; i <= 5; ++i)
        rows.append(QStringLiteral("/p/%1.png").arg(i));
    rig.setRows(rows);
    // Rows 2 and 4, and a run 1..2 with 5, removed from the bottom up.
    rig.list().remove({1, 3});
    QCOMPARE(rig.rows(), QStringList({"/p/1.png", "/p/3.png", "/p/5.png"}));
    rig.setRows(rows);
    rig.list().remove({0, 1, 4});
    QCOMPARE(rig.rows(), QStringList({"/p/3.png", "/p/4.png"}));
    rig.list().remove({});
    QCOMPARE(rig.list().count(), 2);
}

QTEST_MAIN(TestImageListEditing)
#include "tst_imagelistediting.moc"
