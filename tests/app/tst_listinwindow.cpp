// SPDX-License-Identifier: MIT
// The list through the real main window: its buttons and keys reach the list operations, start-up records the
// sample list, a run holds the editing buttons still, and pictures given on the command
// line or by a second launch join the list.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <memory>

#include "FakeDialogs.h"
#include "ListTestSupport.h"
#include "app/LaunchHandOver.h"
#include "app/ListTimes.h"
#include "app/MainWindow.h"
#include "app/StartUp.h"
#include "folders/SampleFiles.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "platform/SettingsStore.h"
#include "video/RunRequest.h"

namespace {

struct Window
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> form;
    QString programFolder;

    Window()
    {
        programFolder = dir.path() + "/program";
        makeFile(programFolder, "Samples/02-two.png");
        makeFile(programFolder, "Samples/01-one.png");
        store = std::make_unique<SettingsStore>(dir.path() + "/settings.ini");
        form = std::make_unique<MainWindow>(dialogs, *store, programFolder);
        form->restoreState();
        form->show();
        QApplication::processEvents();
    }

    void click(const char* button)
    {
        auto* b = form->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY2(b, button);
        b->click();
    }
    QStringList rows() const { return form->listController().list().paths(); }
    // Waits until the list's folder reads have ended.
    bool scansEnded()
    {
        return QTest::qWaitFor([this] { return !form->listController().scanning(); }, 60000);
    }

    // Starts a run whose converter never finishes, and returns once the run shows the busy pointer.
    bool startStalledRun()
    {
        const QString tools = dir.path() + "/tools";
        QDir().mkpath(tools);
        QFile converter(tools + "/pictoreel-convert");
        if (!converter.open(QIODevice::WriteOnly) || converter.write("#!/bin/sh\nexec sleep 60\n") < 0)
            return false;
        converter.close();
        converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        RunEnvironment env;
        env.programFolder = tools;
        env.workRoot = dir.path() + "/work";
        QDir().mkpath(env.workRoot);
        form->setRunEnvironment(env);
        form->findChild<QLineEdit*>("Text3")->setText(dir.path());
        form->startVideo();
        return QTest::qWaitFor([&] { return form->pointer() == MousePointer::Busy; }, 30000);
    }
    // Cancels the run and waits until it has ended.
    bool endRun()
    {
        form->cancelRun();
        return QTest::qWaitFor([&] { return !form->busy(); }, 30000);
    }
    void activate()
    {
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
};

} // namespace

class TestListInWindow : public QObject
{
    Q_OBJECT

private slots:
    void buttonsFillAndEditTheList();
    void aRunHoldsTheEditingButtons();
    void keysMoveTheSelectedEntry_data();
    void keysMoveTheSelectedEntry();
    void movedEntryStaysInView();
    void undoKeysOutsideTextBoxes();
    void commandLinePathsJoinTheList();
    void secondLaunchAddsToTheOpenWindow();
    void closingDuringAFolderRead();
    void totalBelowTheList_data();
    void totalBelowTheList();
    void durationsFollowTheModeIntoTheRun();
};

void TestListInWindow::buttonsFillAndEditTheList()
{
    Window w;
    const QString p = w.programFolder;
    // Start-up recorded the sample folder.
    QCOMPARE(SampleFiles::unscrambleText(w.store->value("Snapshot", QString()), SampleFiles::kScrambleKey),
             p + "/Samples/01-one.png|" + p + "/Samples/02-two.png");

    w.click("PushButton8"); // Load Sample/Example Files
    QCOMPARE(w.rows(), QStringList({p + "/Samples/01-one.png", p + "/Samples/02-two.png"}));
    QVERIFY(w.dialogs.messageTexts().last().startsWith("Would you like this software to open the folder"));

    const QString tree = w.dir.path() + "/tree";
    makeFile(tree, "a.png");
    makeFile(tree, "sub/b.png");
    w.dialogs.folderAnswers.append(tree);
    w.click("PushButton5"); // Add All Image Files In Folder
    QVERIFY(w.scansEnded());
    QCOMPARE(w.rows().size(), 4);
    QCOMPARE(w.rows().mid(2), QStringList({tree + "/a.png", tree + "/sub/b.png"}));
    QCOMPARE(w.form->pointer(), MousePointer::Normal);
    QCOMPARE(w.store->value("LastFolder", QString()), tree);

    w.dialogs.fileAnswers.append({tree + "/sub/b.png"});
    w.click("PushButton1"); // Add Image Files
    QCOMPARE(w.rows().size(), 5);

    w.form->listController().list().selectOnly(2);
    w.click("PushButton3"); // Move Up
    QCOMPARE(w.rows().at(1), tree + "/a.png");
    w.click("PushButton6"); // Move Down
    QCOMPARE(w.rows().at(2), tree + "/a.png");
    QCOMPARE(w.form->listController().list().firstSelected(), 2);

    QTest::keyClick(&w.form->listView(), Qt::Key_Delete);
    QCOMPARE(w.rows().size(), 4);
    QVERIFY(!w.rows().contains(tree + "/a.png"));

    w.click("PushButton7"); // Clear List
    QVERIFY(w.rows().isEmpty());
}

// A run holds the editing keys and buttons still; the pointer only shows it: a busy pointer without a run holds
// nothing.
void TestListInWindow::aRunHoldsTheEditingButtons()
{
    Window w;
    w.form->listController().list().append({"/p/A.png", "/p/B.png"});
    w.form->setPointer(MousePointer::Busy);
    w.form->listController().list().selectOnly(1);
    w.form->moveUp();
    QCOMPARE(w.rows(), QStringList({"/p/B.png", "/p/A.png"}));
    w.form->setPointer(MousePointer::Normal);

    QVERIFY(w.startStalledRun());
    w.form->listController().list().selectOnly(1);
    w.form->moveUp(); // the buttons are greyed out during a run; their slots hold still too
    w.form->clearList();
    QTest::keyClick(&w.form->listView(), Qt::Key_Delete);
    QCOMPARE(w.rows(), QStringList({"/p/B.png", "/p/A.png"}));
    QVERIFY(w.endRun());
    w.form->listController().list().selectOnly(1);
    w.click("PushButton3");
    QCOMPARE(w.rows(), QStringList({"/p/A.png", "/p/B.png"}));
}

void TestListInWindow::keysMoveTheSelectedEntry_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("thumbnails");
    QTest::newRow("focus in the list") << "ListView1" << false;
    QTest::newRow("focus on a button") << "PushButton2" << false;
    QTest::newRow("thumbnails, focus in the list") << "ListView1" << true;
    QTest::newRow("thumbnails, focus on a button") << "PushButton2" << true;
}

// Ctrl or Alt with Up/Down moves the selected entry one place; it stays selected, so the next press moves
// it again, and the list has the focus afterwards; the same in the thumbnail look, which Ctrl+T shows.
void TestListInWindow::keysMoveTheSelectedEntry()
{
    QFETCH(QString, focus);
    QFETCH(bool, thumbnails);
    Window w;
    w.activate();
    w.form->listController().list().append({"/p/A.png", "/p/B.png", "/p/C.png", "/p/D.png"});
    w.form->listController().list().selectOnly(2);
    w.form->findChild<QWidget*>(focus)->setFocus();
    if (thumbnails) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w.form->findChild<QAction*>("thumbnailsAction")->isChecked());
    }
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        QStringList rows;
        int selected;
    } steps[] = {
        {Qt::Key_Up, Qt::ControlModifier, {"/p/A.png", "/p/C.png", "/p/B.png", "/p/D.png"}, 1},
        {Qt::Key_Up, Qt::AltModifier, {"/p/C.png", "/p/A.png", "/p/B.png", "/p/D.png"}, 0},
        {Qt::Key_Up, Qt::ControlModifier, {"/p/C.png", "/p/A.png", "/p/B.png", "/p/D.png"}, 0}, // already first
        {Qt::Key_Down, Qt::ControlModifier, {"/p/A.png", "/p/C.png", "/p/B.png", "/p/D.png"}, 1},
        {Qt::Key_Down, Qt::AltModifier, {"/p/A.png", "/p/B.png", "/p/C.png", "/p/D.png"}, 2},
        {Qt::Key_Down, Qt::AltModifier, {"/p/A.png", "/p/B.png", "/p/D.png", "/p/C.png"}, 3},
        {Qt::Key_Down, Qt::ControlModifier, {"/p/A.png", "/p/B.png", "/p/D.png", "/p/C.png"}, 3}, // already last
    };
    for (const auto& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifier);
        QCOMPARE(w.rows(), step.rows);
        QCOMPARE(w.form->listController().list().firstSelected(), step.selected);
        QCOMPARE(QApplication::focusWidget(), &w.form->listView());
    }
}

// Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) take list edits back and make them again wherever the focus is, except in a
// text box, where they are the box's own.
void TestListInWindow::undoKeysOutsideTextBoxes()
{
    Window w;
    w.activate();
    const QStringList rows{"/p/A.png", "/p/B.png"};
    w.form->listController().list().append(rows);
    w.click("PushButton7"); // Clear List
    auto* start = w.form->findChild<QWidget*>("PushButton2");
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w.rows(), rows);
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w.rows().isEmpty());
    QTest::keyClick(start, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(start, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(w.rows().isEmpty());

    auto* seconds = w.form->findChild<QLineEdit*>("Text1");
    seconds->setFocus();
    seconds->selectAll();
    QTest::keyClicks(seconds, "7");
    QTest::keyClick(seconds, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(seconds->text(), QStringLiteral("3"));
    QVERIFY(w.rows().isEmpty());
}

void TestListInWindow::movedEntryStaysInView()
{
    Window w;
    w.activate();
    ImageListView& view = w.form->listView();
    PictureList& list = w.form->listController().list();
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many.append(QStringLiteral("/p/%1.png").arg(i, 2, 10, QLatin1Char('0')));
    list.append(many);
    list.selectOnly(0);
    view.setFocus();
    for (int i = 0; i < 45; ++i)
        QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(list.path(45), QStringLiteral("/p/00.png"));
    QCOMPARE(list.firstSelected(), 45);
    QVERIFY(view.viewport()->rect().contains(view.rowRect(45)));
}

// `pictoreel B.png FOLDER A.png`: the files in their order, the folder as the folder button takes it (its
// PNG pictures, breadth-first); a name that is not there is screened out and named as the buttons do.
void TestListInWindow::commandLinePathsJoinTheList()
{
    Window w;
    const QString files = w.dir.path() + "/files";
    makeFile(files, "B.png");
    makeFile(files, "A.png");
    makeFile(files, "tree/b.png");
    makeFile(files, "tree/sub/a.png");
    makeFile(files, "tree/notes.txt");
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(files));
    const QStringList paths = StartUp::pathsFromArguments({"pictoreel", "B.png", files + "/tree", "A.png"});
    QDir::setCurrent(before);
    w.form->openPaths(paths);
    QVERIFY(w.scansEnded());
    const QString here = QDir(files).canonicalPath();
    QCOMPARE(w.rows(),
             QStringList({here + "/B.png", files + "/tree/b.png", files + "/tree/sub/a.png", here + "/A.png"}));
    QCOMPARE(w.form->pointer(), MousePointer::Normal);
    QVERIFY(w.dialogs.messageTexts().isEmpty());

    w.form->openPaths({files + "/gone.png"});
    QVERIFY(w.scansEnded());
    QCOMPARE(w.rows().size(), 4);
    QCOMPARE(w.dialogs.messageTexts().size(), 1);
    QVERIFY(w.dialogs.messageTexts().first().contains("gone.png"));

    // During a run the paths are only appended: the run keeps its pointer, and no row is screened away.
    QVERIFY(w.startStalledRun());
    w.form->openPaths({files + "/gone.png", files + "/tree/sub"});
    QVERIFY(w.scansEnded());
    QCOMPARE(w.rows().mid(4), QStringList({files + "/gone.png", files + "/tree/sub/a.png"}));
    QCOMPARE(w.form->pointer(), MousePointer::Busy);
    QCOMPARE(w.dialogs.messageTexts().size(), 1);
    QVERIFY(w.endRun());
}

// A second `pictoreel` while the window is open hands its paths over; they join the list after what is there.
void TestListInWindow::secondLaunchAddsToTheOpenWindow()
{
    Window w;
    const QString files = w.dir.path() + "/files";
    makeFile(files, "C.png");
    makeFile(files, "A.png");
    makeFile(files, "B.png");
    w.form->listController().list().append({files + "/C.png"});
    const QString name = QStringLiteral("pictoreel-test-window-%1").arg(QCoreApplication::applicationPid());
    LaunchHandOver first(name);
    QVERIFY(first.listen());
    StartUp::takeHandedPaths(first, *w.form);
    std::atomic<bool> taken{false};
    std::thread second([&] { taken = LaunchHandOver(name).handToRunningWindow({files + "/B.png", files + "/A.png"}); });
    QTRY_COMPARE_WITH_TIMEOUT(w.rows().size(), 3, 10000);
    second.join();
    QVERIFY(taken);
    QCOMPARE(w.rows(), QStringList({files + "/C.png", files + "/B.png", files + "/A.png"}));
}

// The window closes while "Add All Image Files In Folder" still reads a tree: the read ends (its worker is joined
// before the window is gone) and the rows found so far are the list kept for the next start.
void TestListInWindow::closingDuringAFolderRead()
{
    Window w;
    const QString tree = w.dir.path() + "/tree";
    for (int i = 0; i < 10; ++i)
        makeFile(tree, QStringLiteral("f%1/a.png").arg(i));
    QSemaphore steps;
    ImageListController& list = w.form->listController();
    list.setScanBatchInterval(0);
    list.setScanGate([&](const std::atomic_bool& cancelled) {
        while (!cancelled && !steps.tryAcquire(1, 5)) {
        }
    });
    w.dialogs.folderAnswers.append(tree);
    w.click("PushButton5");
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (steps.available() == 0)
                steps.release();
            return w.rows().size() >= 2;
        },
        60000));
    QVERIFY(list.scanning());
    const QStringList shown = w.rows();
    QVERIFY(w.form->close());
    QVERIFY(!list.scanning());
    QCOMPARE(w.form->pointer(), MousePointer::Normal);
    const QStringList kept = w.rows();
    QVERIFY(kept.size() >= shown.size() && kept.size() < 10);
    QCOMPARE(kept.first(), tree + "/f0/a.png");
    QVERIFY(w.store->value("ListFiles", QString()).contains("/f0/a.png"));
    QVERIFY(w.dialogs.messageTexts().isEmpty());
}

// The pictures and the video's length: each picture's frames at 25 a second, a SLOW video's black end frame held
// for the delay.
void TestListInWindow::totalBelowTheList_data()
{
    QTest::addColumn<QList<double>>("durations");
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QList<double>{} << true << "3"
                           << "0 pictures";
    QTest::newRow("one, no delay") << QList<double>{0} << true << ""
                                   << "1 picture";
    QTest::newRow("delay with the end frame") << QList<double>{0, 0, 0} << true << "3"
                                              << "3 pictures · 12 s";
    QTest::newRow("own times, decimals") << QList<double>{2.5, 0, 0.1} << true << "1"
                                         << "3 pictures · 4.6 s";
    QTest::newRow("over a minute") << QList<double>(23, 3.0) << true << "3"
                                   << "23 pictures · 1 min 12 s";
    QTest::newRow("over an hour") << QList<double>{3600, 0} << true << "4.5"
                                  << "2 pictures · 1 h 0 min 9 s";
    QTest::newRow("FAST ignores them") << QList<double>{30, 30, 30, 30, 30} << false << "2"
                                       << "5 pictures · 2.5 s";
}

void TestListInWindow::totalBelowTheList()
{
    QFETCH(QList<double>, durations);
    QFETCH(bool, slow);
    QFETCH(QString, delay);
    QFETCH(QString, text);
    QList<Picture> pictures;
    for (const double seconds : durations)
        pictures.append({QStringLiteral("/p.png"), seconds});
    QCOMPARE(ListTimes::totalText(pictures, slow, delay, delay), text);
}

// SLOW shows the durations and FAST hides them, the line below the list following; the run gets them by row.
void TestListInWindow::durationsFollowTheModeIntoTheRun()
{
    Window w;
    auto* slow = w.form->findChild<QRadioButton*>(QStringLiteral("Option1"));
    auto* fast = w.form->findChild<QRadioButton*>(QStringLiteral("Option2"));
    auto* total = w.form->findChild<QLabel*>(QStringLiteral("listTotal"));
    QVERIFY(slow && fast && total);
    slow->setChecked(true);
    w.form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("2"));
    PictureList& list = w.form->listController().list();
    list.append({makeFile(w.dir.path(), "a.png"), makeFile(w.dir.path(), "b.png")});
    list.select({1});
    w.dialogs.textAnswers = {QStringLiteral("0.5")};
    w.form->listController().setDurationOfSelected();
    QCOMPARE(total->text(), QStringLiteral("2 pictures · 4.5 s"));
    QVERIFY(!w.form->listView().isColumnHidden(PictureList::DurationColumn));
    QCOMPARE(w.form->runRequest().durations, QList<double>({0, 0.5}));
    fast->setChecked(true);
    QVERIFY(w.form->listView().isColumnHidden(PictureList::DurationColumn));
    QVERIFY(!w.form->listController().durationsShown());
    slow->setChecked(true);
    QVERIFY(!w.form->listView().isColumnHidden(PictureList::DurationColumn));
}

QTEST_MAIN(TestListInWindow)
#include "tst_listinwindow.moc"
