// SPDX-License-Identifier: MIT
// Editing the list: Move Up/Down, the Delete key, the double-click, Clear List, the in-list drag, and the
// guards that keep them still while a video is being made.

#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "ListRig.h"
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
    void slowDragMovesOnePlaceAtATime();
    void jumpingDragSwapsWithTheLandingEntry();
    void dragOverTheSamePathChangesNothing();
    void dragStopsTakingDropsUntilRelease();
    void dragScrollsByScreenPosition_data();
    void dragScrollsByScreenPosition();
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

void TestImageListEditing::slowDragMovesOnePlaceAtATime()
{
    ListRig rig;
    rig.show();
    rig.setRows(kAbcd);
    rig.press(rig.rowCentre(0));
    QVERIFY(rig.view->isDragging());
    for (int row = 0; row < 4; ++row)
        rig.moveHeld(rig.rowCentre(row) + QPoint(0, 2));
    rig.release(rig.rowCentre(3));
    QCOMPARE(rig.rows(), QStringList({"/p/B.png", "/p/C.png", "/p/D.png", "/p/A.png"}));
    QCOMPARE(rig.list().firstSelected(), 3);
    QVERIFY(!rig.view->isDragging());
}

void TestImageListEditing::jumpingDragSwapsWithTheLandingEntry()
{
    ListRig rig;
    rig.show();
    rig.setRows(kAbcd);
    rig.press(rig.rowCentre(0));
    rig.moveHeld(rig.rowCentre(3));
    rig.release(rig.rowCentre(3));
    QCOMPARE(rig.rows(), QStringList({"/p/D.png", "/p/B.png", "/p/C.png", "/p/A.png"}));

    // Moving without a pressed button afterwards changes nothing.
    rig.mouse(QEvent::MouseMove, rig.rowCentre(0), Qt::NoButton, Qt::NoButton);
    QCOMPARE(rig.rows(), QStringList({"/p/D.png", "/p/B.png", "/p/C.png", "/p/A.png"}));
}

void TestImageListEditing::dragOverTheSamePathChangesNothing()
{
    ListRig rig;
    rig.show();
    rig.setRows({"/p/A.png", "/p/A.png", "/p/B.png"});
    rig.press(rig.rowCentre(0));
    rig.moveHeld(rig.rowCentre(1));
    rig.moveHeld(QPoint(10, rig.view->viewport()->height() - 2)); // below the last row: no entry there
    rig.release(rig.rowCentre(1));
    QCOMPARE(rig.rows(), QStringList({"/p/A.png", "/p/A.png", "/p/B.png"}));
    QCOMPARE(rig.list().firstSelected(), 0);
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

void TestImageListEditing::dragScrollsByScreenPosition_data()
{
    QTest::addColumn<int>("screenY");
    QTest::addColumn<bool>("upOntoTopRow");
    QTest::addColumn<bool>("downOntoBottomRow");
    QTest::newRow("304 scrolls up") << 304 << true << false;
    QTest::newRow("305 stays") << 305 << false << false;
    QTest::newRow("364 stays") << 364 << false << false;
    QTest::newRow("365 scrolls down") << 365 << false << true;
}

namespace {
// Drags the bottom (or top) whole row of a scrolled 60-row list onto the top (or bottom) one with the
// pointer at the given screen row; returns how far the list scrolled.
int scrollAfterDrag(int screenY, bool ontoTop)
{
    ListRig rig;
    rig.show();
    QStringList rows;
    for (int i = 1; i <= 60; ++i)
        rows.append(QStringLiteral("/p/%1.png").arg(i, 2, 10, QLatin1Char('0')));
    rig.setRows(rows);
    rig.view->setScreenPointerSource([screenY] { return QPoint(100, screenY); });
    rig.view->scrollToRow(29);
    QApplication::processEvents();
    int top = -1;
    int bottom = -1;
    const QRect visible = rig.view->viewport()->rect();
    for (int i = 0; i < 60; ++i) {
        if (visible.contains(rig.view->rowRect(i))) {
            if (top < 0)
                top = i;
            bottom = i;
        }
    }
    if (top <= 0 || bottom >= 59)
        qFatal("the list did not scroll to its middle");
    const int before = rig.view->verticalScrollBar()->value();
    const int from = ontoTop ? bottom : top;
    const int to = ontoTop ? top : bottom;
    rig.press(rig.rowCentre(from));
    rig.moveHeld(rig.rowCentre(to));
    rig.release(rig.rowCentre(to));
    if (rig.list().path(to) != rows.at(from))
        qFatal("the drag did not move the row");
    return rig.view->verticalScrollBar()->value() - before;
}
} // namespace

void TestImageListEditing::dragScrollsByScreenPosition()
{
    QFETCH(int, screenY);
    QFETCH(bool, upOntoTopRow);
    QFETCH(bool, downOntoBottomRow);
    // Onto the top whole row, only scrolling up can show: the row above it is hidden.
    const int ontoTop = scrollAfterDrag(screenY, true);
    QCOMPARE(ontoTop < 0, upOntoTopRow);
    QVERIFY(ontoTop <= 0);
    const int ontoBottom = scrollAfterDrag(screenY, false);
    QCOMPARE(ontoBottom > 0, downOntoBottomRow);
    QVERIFY(ontoBottom >= 0);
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
