// SPDX-License-Identifier: MIT
// Several rows at once, and every edit of the list taken back and made again: moves, removal, drags and drops of
// selections, the undo history over each way the list changes, files dropped where they land, and the list
// brought back at the next start.

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <functional>

#include "ListRig.h"
#include "imagelist/ListHistory.h"
#include "imagelist/ListOrder.h"

namespace {

QStringList letters(const QString& which)
{
    QStringList rows;
    for (QChar c : which)
        rows.append(QStringLiteral("/p/%1.png").arg(c));
    return rows;
}

QMimeData* urlData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

void dropAt(ListRig& rig, const QStringList& paths, QPoint at)
{
    std::unique_ptr<QMimeData> data(urlData(paths));
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
}

using Edit = std::function<void(ListRig&)>;

// Real pictures named by letters in the rig's folder ('+' is the one an edit adds, 'g' one that is not there), so
// the screening after an add keeps them.
QStringList pictures(ListRig& rig, const QString& which)
{
    QStringList paths;
    for (QChar c : which)
        paths.append(c == '+'   ? rig.files() + "/+.png"
                     : c == 'g' ? rig.files() + "/gone.png"
                                : makeFile(rig.files(), QStringLiteral("%1.png").arg(c)));
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestListUndo : public QObject
{
    Q_OBJECT

private slots:
    void stepSelection_data();
    void stepSelection();
    void moveButtonsMoveTheSelection();
    void removeSeveral();
    void dragSeveralLandsUnderThePointer();
    void dropLandsWhereDropped_data();
    void dropLandsWhereDropped();
    void addedRowsComeIntoView();
    void undoRedoEveryEdit_data();
    void undoRedoEveryEdit();
    void undoRedoInOrderAndNewEditDropsRedo();
    void noUndoDuringARun();
    void applyOrderKeepsTheSelection();
    void restoreListLeavesOutWhatIsGone();
};

void TestListUndo::stepSelection_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::newRow("one up") << "ABCD" << QList<int>{2} << -1 << "ACBD" << QList<int>{1};
    QTest::newRow("scattered up") << "ABCDE" << QList<int>{1, 3} << -1 << "BADCE" << QList<int>{0, 2};
    QTest::newRow("block at the top stays, the rest gathers")
        << "ABCDE" << QList<int>{0, 1, 3} << -1 << "ABDCE" << QList<int>{0, 1, 2};
    QTest::newRow("block down") << "ABCDE" << QList<int>{1, 2} << 1 << "ADBCE" << QList<int>{2, 3};
    QTest::newRow("block at the bottom stays") << "ABCDE" << QList<int>{2, 4} << 1 << "ABDCE" << QList<int>{3, 4};
    QTest::newRow("all: nothing") << "ABC" << QList<int>{0, 1, 2} << 1 << "ABC" << QList<int>{0, 1, 2};
    QTest::newRow("duplicates pass each other") << "AAB" << QList<int>{2} << -1 << "ABA" << QList<int>{1};
}

void TestListUndo::stepSelection()
{
    QFETCH(QString, rows);
    QFETCH(QList<int>, selected);
    QFETCH(int, step);
    QFETCH(QString, expected);
    QFETCH(QList<int>, selectedAfter);
    const ListOrder::Moved moved = ListOrder::stepSelection(PictureList::picturesOf(letters(rows)), selected, step);
    QCOMPARE(PictureList::pathsOf(moved.rows), letters(expected));
    QCOMPARE(moved.selected, selectedAfter);
}

// Through the buttons: the rows stay selected and a second press goes on; ten scattered pictures gather at the
// front with presses of one button.
void TestListUndo::moveButtonsMoveTheSelection()
{
    ListRig rig;
    rig.setRows(letters("ABCDEFGHIJKL"));
    rig.list().select({2, 6, 11});
    rig.controller->moveUp();
    QCOMPARE(rig.rows(), letters("ACBDEGFHIJLK"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({1, 5, 10}));
    for (int i = 0; i < 12; ++i)
        rig.controller->moveUp();
    QCOMPARE(rig.rows(), letters("CGLABDEFHIJK"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({0, 1, 2}));
    rig.controller->moveDown();
    QCOMPARE(rig.rows(), letters("ACGLBDEFHIJK"));
    QVERIFY(rig.errors.reports.isEmpty());
}

void TestListUndo::removeSeveral()
{
    ListRig rig;
    rig.show();
    rig.setRows(letters("ABCDEF"));
    rig.list().select({1, 2, 4});
    QTest::keyClick(rig.view.get(), Qt::Key_Delete);
    QCOMPARE(rig.rows(), letters("ADF"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({1})); // the row after the first removed one, for the next Delete
    // Shift with the arrow keys chooses rows as everywhere; Delete takes them all.
    rig.list().selectOnly(0);
    QTest::keyClick(rig.view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(rig.view.get(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(rig.list().selectedRows(), QList<int>({0, 1, 2}));
    QTest::keyClick(rig.view.get(), Qt::Key_Delete);
    QCOMPARE(rig.list().count(), 0);
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("ADF"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({0, 1, 2}));
}

// Pressed on one of several selected rows, a drag takes them all, in their order, to where they are let go; they
// stay selected, and the whole drag is one step to undo.
void TestListUndo::dragSeveralLandsUnderThePointer()
{
    ListRig rig;
    rig.show();
    rig.setRows(letters("ABCDEFG"));
    rig.list().select({1, 4});
    rig.press(rig.rowCentre(4));
    QCOMPARE(rig.list().selectedRows(), QList<int>({1, 4})); // a press on a chosen row keeps the choice
    rig.moveHeld(rig.rowCentre(3));
    QCOMPARE(rig.rows(), letters("ABCDEFG")); // nothing moves before the release
    rig.moveHeld(rig.rowCentre(6));
    rig.release(rig.rowCentre(6));
    QCOMPARE(rig.rows(), letters("ACDFGBE"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({5, 6}));
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("ABCDEFG"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({1, 4}));
    rig.controller->redo();
    QCOMPARE(rig.rows(), letters("ACDFGBE"));

    // A Ctrl press chooses and drags nothing; a plain click on one of the chosen rows leaves it alone chosen.
    rig.list().select({0, 1});
    rig.mouse(QEvent::MouseButtonPress, rig.rowCentre(3), Qt::LeftButton, Qt::LeftButton);
    rig.release(rig.rowCentre(3));
    QCOMPARE(rig.list().selectedRows(), QList<int>({3}));
    QTest::mouseClick(rig.view->viewport(), Qt::LeftButton, Qt::ControlModifier, rig.rowCentre(5));
    QCOMPARE(rig.list().selectedRows(), QList<int>({3, 5}));
    QCOMPARE(rig.rows(), letters("ACDFGBE"));
}

void TestListUndo::dropLandsWhereDropped_data()
{
    QTest::addColumn<int>("row");    // the row dropped on, -1: below the last row
    QTest::addColumn<int>("offset"); // from its centre
    QTest::addColumn<QString>("expected");
    QTest::newRow("upper half of row 1") << 1 << -3 << "AxyBC";
    QTest::newRow("lower half of row 1") << 1 << 3 << "ABxyC";
    QTest::newRow("upper half of the first") << 0 << -3 << "xyABC";
    QTest::newRow("below the rows") << -1 << 0 << "ABCxy";
}

// Files and folders dropped from outside go in where they are dropped, in the order of the drop, a folder with
// its files; one undo takes the whole drop back.
void TestListUndo::dropLandsWhereDropped()
{
    QFETCH(int, row);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    ListRig rig;
    rig.show();
    rig.setRows(letters("ABC"));
    const QString x = makeFile(rig.files(), "x.png");
    const QString folder = rig.files() + "/y";
    const QString y = makeFile(folder, "y.png");
    const QPoint at =
        row >= 0 ? rig.rowCentre(row) + QPoint(0, offset) : QPoint(20, rig.view->viewport()->height() - 3);
    dropAt(rig, {x, folder}, at);
    QStringList want;
    for (QChar c : expected)
        want.append(c == 'x' ? x : c == 'y' ? y : QStringLiteral("/p/%1.png").arg(c));
    QTRY_COMPARE(rig.rows(), want);
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("ABC"));
}

void TestListUndo::addedRowsComeIntoView()
{
    ListRig rig;
    rig.show();
    QStringList many;
    for (int i = 1; i <= 80; ++i)
        many.append(makeFile(rig.files(), QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0'))));
    rig.dialogs.fileAnswers.append(many);
    rig.controller->addImageFiles();
    QCOMPARE(rig.list().count(), 80);
    const QRect last = rig.view->rowRect(79);
    QVERIFY(rig.view->viewport()->rect().contains(last));
}

void TestListUndo::undoRedoEveryEdit_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QList<int>>("selected"); // before the edit
    QTest::addColumn<QString>("after");       // letters; '+' is a file the edit added
    QTest::newRow("Add Image Files") << Edit([](ListRig& r) {
        r.dialogs.fileAnswers.append({makeFile(r.files(), "+.png")});
        r.controller->addImageFiles();
    }) << QList<int>{1} << "ABCD+";
    QTest::newRow("Add All Image Files In Folder") << Edit([](ListRig& r) {
        makeFile(r.files(), "tree/+.png");
        r.dialogs.folderAnswers.append(r.files() + "/tree");
        r.controller->addFolder();
        QVERIFY(r.scansEnded());
    }) << QList<int>{1} << "ABCD*";
    QTest::newRow("drop before row 2") << Edit([](ListRig& r) {
        r.controller->dropPaths({makeFile(r.files(), "+.png")}, 2);
        QVERIFY(r.scansEnded());
    }) << QList<int>{1} << "AB+CD";
    QTest::newRow("Move Up") << Edit([](ListRig& r) { r.controller->moveUp(); }) << QList<int>{2, 3} << "ACDB";
    QTest::newRow("Move Down") << Edit([](ListRig& r) { r.controller->moveDown(); }) << QList<int>{0} << "BACD";
    QTest::newRow("Delete key") << Edit([](ListRig& r) { QTest::keyClick(r.view.get(), Qt::Key_Delete); })
                                << QList<int>{0, 3} << "BC";
    QTest::newRow("double-click") << Edit([](ListRig& r) { r.doubleClick(r.rowCentre(1)); }) << QList<int>{1} << "ACD";
    QTest::newRow("Clear List") << Edit([](ListRig& r) { r.controller->clearList(); }) << QList<int>{1} << "";
    QTest::newRow("a sort") << Edit([](ListRig& r) {
        r.controller->applyOrder(pictures(r, "DCBA"), QStringLiteral("Sort"));
    }) << QList<int>{1} << "DCBA";
    QTest::newRow("one row dragged") << Edit([](ListRig& r) {
        r.press(r.rowCentre(0));
        for (int row = 1; row <= 2; ++row)
            r.moveHeld(r.rowCentre(row));
        r.release(r.rowCentre(2));
    }) << QList<int>{0} << "BCAD";
    QTest::newRow("screening after a cancelled dialog")
        << Edit([](ListRig& r) { r.controller->addImageFiles(); }) << QList<int>{1} << "ABCD";
}

// Every way the list changes is one step back and one forward, rows and selection as they were.
void TestListUndo::undoRedoEveryEdit()
{
    QFETCH(Edit, edit);
    QFETCH(QList<int>, selected);
    QFETCH(QString, after);
    ListRig rig;
    rig.show();
    const bool screening = QString(QTest::currentDataTag()).startsWith("screening");
    const QStringList start = pictures(rig, screening ? "ABgCD" : "ABCD");
    rig.setRows(start);
    rig.list().select(selected);
    edit(rig);
    QStringList want = pictures(rig, QString(after).replace('*', '+'));
    if (after.endsWith('*'))
        want.last() = rig.files() + "/tree/+.png";
    QCOMPARE(rig.rows(), want);
    const ListState done = rig.history().state();
    QCOMPARE(rig.history().stack().count(), 1);
    rig.controller->undo();
    QCOMPARE(rig.rows(), start);
    QCOMPARE(rig.list().selectedRows(), selected);
    rig.controller->redo();
    QCOMPARE(rig.list().pictures(), done.rows);
    QCOMPARE(rig.list().selectedRows(), done.selected);
    QVERIFY(rig.errors.reports.isEmpty());
}

void TestListUndo::undoRedoInOrderAndNewEditDropsRedo()
{
    ListRig rig;
    rig.setRows(letters("ABC"));
    rig.list().selectOnly(2);
    rig.controller->moveUp();    // ACB
    rig.controller->moveUp();    // CAB
    rig.controller->clearList(); // -
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("CAB"));
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("ACB"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({1}));
    rig.controller->redo();
    QCOMPARE(rig.rows(), letters("CAB"));
    rig.controller->moveDown(); // a new edit: what was undone cannot come back
    QCOMPARE(rig.rows(), letters("ACB"));
    QVERIFY(!rig.history().canRedo());
    rig.controller->redo();
    QCOMPARE(rig.rows(), letters("ACB"));
    rig.list().selectOnly(0);
    rig.controller->moveUp(); // nothing moves: nothing to undo
    rig.controller->moveUp();
    QCOMPARE(rig.history().stack().count(), 3);
}

void TestListUndo::noUndoDuringARun()
{
    ListRig rig;
    rig.setRows(letters("AB"));
    rig.controller->clearList();
    rig.host.running = true;
    rig.controller->undo();
    QCOMPARE(rig.list().count(), 0);
    rig.controller->applyOrder(letters("BA"), QStringLiteral("Sort"));
    QCOMPARE(rig.list().count(), 0);
    rig.host.running = false;
    rig.controller->undo();
    QCOMPARE(rig.rows(), letters("AB"));
}

// A sort keeps the chosen pictures chosen, each copy of a listed twice picture on its own.
void TestListUndo::applyOrderKeepsTheSelection()
{
    ListRig rig;
    rig.setRows(letters("BAAC"));
    rig.list().select({1, 3});
    rig.controller->applyOrder(letters("AABC"), QStringLiteral("Sort by Name"));
    QCOMPARE(rig.list().selectedRows(), QList<int>({0, 3}));
    QCOMPARE(rig.history().stack().undoText(), QStringLiteral("Sort by Name"));
}

// The list comes back at the next start in its order, without the pictures gone since, which one message names;
// it is where the history starts, not an edit.
void TestListUndo::restoreListLeavesOutWhatIsGone()
{
    ListRig rig;
    const QString a = makeFile(rig.files(), "a b.png");
    const QString gone = makeFile(rig.files(), "gone.png");
    const QString c = makeFile(rig.files(), "sub/c\"quoted\".png");
    rig.setRows({c, gone, a, c});
    rig.controller->saveList();
    QVERIFY(QFile::remove(gone));

    ListRig next;
    next.settings = std::make_unique<SettingsStore>(rig.settings->fileName());
    next.controller =
        std::make_unique<ImageListController>(*next.view, next.dialogs, *next.settings, next.errors, next.host);
    next.controller->restoreList();
    QCOMPARE(next.rows(), QStringList({c, a, c}));
    QCOMPARE(next.dialogs.messageTexts().size(), 1);
    QVERIFY(next.dialogs.messageTexts().first().contains(gone));
    QVERIFY(!next.history().canUndo());

    // Many gone: still one message, naming some and counting the rest.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(rig.files() + QStringLiteral("/missing-%1.png").arg(i));
    const QString text = ImageListController::missingPicturesMessage(many);
    QVERIFY(text.startsWith("40 pictures"));
    QVERIFY(text.contains(many.at(9)) && !text.contains(many.at(10)));
    QVERIFY(text.endsWith("30 more"));

    // Nothing stored, or something unreadable: an empty list and no message.
    ListRig fresh;
    fresh.settings->save("ListFiles", "not a list");
    fresh.controller->restoreList();
    QCOMPARE(fresh.list().count(), 0);
    QVERIFY(fresh.dialogs.calls.isEmpty());
}

QTEST_MAIN(TestListUndo)
#include "tst_listundo.moc"
