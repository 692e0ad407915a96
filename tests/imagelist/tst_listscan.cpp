// SPDX-License-Identifier: MIT
// Folders read for the list on a worker: the window's event loop goes on and the list grows while a read runs,
// Escape or closing ends it, failures are shown on the window's thread, and each read stays one step to undo.

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ExifFixtures.h"
#include "ListRig.h"
#include "core/AppError.h"
#include "imagelist/ListContextMenu.h"

#include <QBuffer>
#include <QImage>
#include <QMenu>

#include <atomic>

namespace {

// Holds the read before each folder until the test hands out a step, or the read is cancelled.
struct Gate
{
    QSemaphore steps;
    void pass(const std::atomic_bool& cancelled)
    {
        while (!cancelled && !steps.tryAcquire(1, 5)) {
        }
    }
    // Hands out one step whenever the read has taken the last one.
    void step()
    {
        if (steps.available() == 0)
            steps.release();
    }
};

// Ten folders of one picture each: f0/a.png ... f9/a.png, in that order.
QStringList makeTree(const QString& root)
{
    QStringList paths;
    for (int i = 0; i < 10; ++i)
        paths.append(makeFile(root, QStringLiteral("f%1/a.png").arg(i)));
    return paths;
}

} // namespace

class TestListScan : public QObject
{
    Q_OBJECT

private slots:
    void listGrowsWhileTheWindowRuns();
    void endedMidRead_data();
    void endedMidRead();
    void failureIsShownOnTheWindowsThread();
    void dropDuringAReadGoesAfterIt();
    void folderOfOtherPictures_data();
    void folderOfOtherPictures();
    void sortIsOneStep();
};

void TestListScan::listGrowsWhileTheWindowRuns()
{
    ListRig rig;
    const QString before = makeFile(rig.files(), "before.png");
    rig.setRows({before});
    const QString t = rig.files() + "/tree";
    const QStringList tree = makeTree(t);
    Gate gate;
    rig.controller->setScanBatchInterval(0);
    rig.controller->setScanGate([&](const std::atomic_bool& cancelled) { gate.pass(cancelled); });
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);

    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder(); // returns while the read waits at its first folder
    QVERIFY(rig.controller->scanning());
    QCOMPARE(rig.host.pointer(), MousePointer::Busy);
    QVERIFY(QTest::qWaitFor(
        [&] {
            gate.step();
            return rig.list().count() >= 4;
        },
        60000));
    // The window's loop turned and the first rows are listed, while the read still holds most of the tree.
    QVERIFY(ticks > 0);
    QVERIFY(rig.controller->scanning());
    QVERIFY2(rig.list().count() < 1 + 10, qPrintable(QString::number(rig.list().count())));
    QCOMPARE(rig.rows(), (QStringList{before} + tree).mid(0, rig.list().count()));
    // The list is the read's until it ends: edits wait.
    rig.list().selectOnly(1);
    rig.controller->moveUp();
    QCOMPARE(rig.rows().at(1), tree.first());

    gate.steps.release(1000);
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList{before} + tree);
    QCOMPARE(rig.host.pointer(), MousePointer::Normal);
    // However many batches it came in, the read is one step to undo.
    QCOMPARE(rig.history().stack().count(), 1);
    rig.controller->undo();
    QCOMPARE(rig.rows(), QStringList{before});
}

void TestListScan::endedMidRead_data()
{
    QTest::addColumn<bool>("closing"); // the window closes, or Escape
    QTest::newRow("Escape") << false;
    QTest::newRow("window closes") << true;
}

void TestListScan::endedMidRead()
{
    QFETCH(bool, closing);
    ListRig rig;
    const QString t = rig.files() + "/tree";
    const QStringList tree = makeTree(t);
    // A row the screening takes away: it shows whether the list was screened after the read.
    const QString unusable = rig.files() + "/gone.png";
    rig.setRows({unusable});
    Gate gate;
    rig.controller->setScanBatchInterval(0);
    rig.controller->setScanGate([&](const std::atomic_bool& cancelled) { gate.pass(cancelled); });
    QSignalSpy ended(rig.controller.get(), &ImageListController::scanFinished);

    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder();
    QVERIFY(QTest::qWaitFor(
        [&] {
            gate.step();
            return rig.list().count() >= 1 + 3;
        },
        60000));
    if (closing)
        rig.controller->stopScans();
    else
        rig.controller->cancelScans();
    // The worker is gone at once and nothing more arrives: the rows found so far stay, in their order.
    QVERIFY(!rig.controller->scanning());
    const int listed = rig.list().count() - (closing ? 1 : 0);
    QTest::qWait(50);
    QCOMPARE(rig.list().count() - (closing ? 1 : 0), listed);
    QVERIFY(listed >= 3 && listed < 10);
    QCOMPARE(rig.rows(), (closing ? QStringList{unusable} : QStringList{}) + tree.mid(0, listed));
    QCOMPARE(rig.host.pointer(), MousePointer::Normal);
    // Escape screens what is listed (one message); a closing window shows nothing.
    QCOMPARE(rig.dialogs.messageTexts().size(), closing ? 0 : 1);
    QCOMPARE(ended.size(), closing ? 0 : 1);
    // The partial read is one step to undo.
    rig.controller->undo();
    QCOMPARE(rig.rows(), QStringList{unusable});
}

void TestListScan::failureIsShownOnTheWindowsThread()
{
    ListRig rig;
    const QString t = rig.files() + "/tree";
    const QStringList tree = makeTree(t);
    std::atomic_int calls = 0;
    rig.controller->setScanGate([&](const std::atomic_bool&) {
        if (++calls == 1)
            throw AppError(QStringLiteral("the disk went away"));
    });
    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder();
    QVERIFY(rig.scansEnded());
    // The report of the scan's first step, with its text and line, shown by the window's thread; the read went on.
    QCOMPARE(rig.errors.reports.size(), 1);
    QCOMPARE(rig.errors.reports.first().description, QStringLiteral("the disk went away"));
    QCOMPARE(rig.errors.reports.first().location,
             QStringLiteral("in Orvantis2021/08/31.AddFolder.GetSubDirectories2016 "));
    QCOMPARE(rig.errors.reports.first().line, 104);
    QCOMPARE(rig.errors.reports.first().thread, QThread::currentThread());
    QCOMPARE(rig.rows(), tree);
}

// A drop that comes while a folder is read waits for it and goes to the end, whatever row it was dropped on; each
// is one step to undo.
void TestListScan::dropDuringAReadGoesAfterIt()
{
    ListRig rig;
    const QString first = makeFile(rig.files(), "first.png");
    rig.setRows({first});
    const QString t = rig.files() + "/tree";
    const QStringList tree = makeTree(t);
    const QString dropped = makeFile(rig.files(), "dropped/x.png");
    Gate gate;
    rig.controller->setScanGate([&](const std::atomic_bool& cancelled) { gate.pass(cancelled); });
    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder();
    rig.controller->dropPaths({rig.files() + "/dropped"}, 0);
    gate.steps.release(1000);
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList{first} + tree + QStringList{dropped});
    QCOMPARE(rig.history().stack().count(), 2);
    rig.controller->undo();
    QCOMPARE(rig.rows(), QStringList{first} + tree);
}

void TestListScan::folderOfOtherPictures_data()
{
    QTest::addColumn<bool>("withPng");
    QTest::addColumn<bool>("yes");
    QTest::newRow("answered Yes") << false << true;
    QTest::newRow("answered No") << false << false;
    QTest::newRow("a PNG among them, answered Yes") << true << true;
    QTest::newRow("a PNG among them, answered No") << true << false;
}

// A folder of phone photos, with no PNG or with one among them: the window asks once, naming how many and their kinds
// in a fixed order; Yes lists them in the walk's order and screening, in the folder's place among the paths given
// (after its PNG pictures); all of it stays one step to undo.
void TestListScan::folderOfOtherPictures()
{
    QFETCH(bool, withPng);
    QFETCH(bool, yes);
    ListRig rig;
    const QString first = makeFile(rig.files(), "first.png");
    rig.setRows({first});
    QImage photo(8, 6, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && photo.save(&buffer, "JPEG"));
    const QString t = rig.files() + "/phone";
    // The read judges by names; the HEIC's content is the converter's business.
    const QStringList photos{makeFile(t, "IMG_0002.heic", "HEIC bytes"), makeFile(t, "IMG_0010.HEIC", "HEIC bytes"),
                             makeFile(t, "camera/DSC_0001.JPG", jpeg)};
    makeFile(t, "notes.txt", "not a picture");
    makeFile(t, "~IMG_0003.heic", "HEIC bytes"); // left out as the folder read leaves it out
    const QString png = withPng ? makeFile(t, "camera/deeper/one.png") : QString();
    const QString other = makeFile(rig.files(), "other/b.png");
    rig.dialogs.answers.append(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);

    rig.controller->openPaths({t, rig.files() + "/other"});
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.dialogs.messageTexts(),
             QStringList{withPng ? "The folder also has 3 other pictures (JPEG, HEIC). Add those too?"
                                 : "This folder has no PNG pictures, but 3 other pictures (JPEG, HEIC). Add those?"});
    QCOMPARE(rig.dialogs.calls.first().buttons, Dialogs::Buttons::YesNo);
    const QStringList found = withPng ? QStringList{png} : QStringList();
    QCOMPARE(rig.rows(), QStringList{first} + found + (yes ? photos : QStringList()) + QStringList{other});
    QCOMPARE(rig.history().stack().count(), 1);
    rig.controller->undo();
    QCOMPARE(rig.rows(), QStringList{first});
}

// The context menu's sorts: read on a worker, put in as one step that keeps the selection with its pictures, and the
// pictures without a time taken named in a note.
void TestListScan::sortIsOneStep()
{
    ListRig rig;
    const auto sortItems = [&rig] {
        std::unique_ptr<QMenu> menu = rig.controller->contextMenu().makeMenu();
        QList<QAction*> items;
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith("Sort by "))
                items.append(action);
        }
        return std::pair{std::move(menu), items};
    };
    {
        const auto [menu, items] = sortItems();
        QStringList texts;
        for (const QAction* action : items) {
            texts.append(action->text());
            QVERIFY(!action->isEnabled()); // nothing to sort yet
        }
        QCOMPARE(texts, QStringList({"Sort by Name", "Sort by Date Taken", "Sort by Date Modified"}));
    }

    const QString b = makeFile(rig.files(), "IMG_0002.jpg", jpegWithExif(exifBlock("2026:08:12 10:00:00", "+02:00")));
    const QString a = makeFile(rig.files(), "DSC_0001.jpg", jpegWithExif(exifBlock("2026:08:12 09:00:00", "+02:00")));
    const QString c = makeFile(rig.files(), "PXL_0003.jpg", plainJpeg()); // no time taken: written just now
    rig.setRows({c, b, a});
    rig.list().selectOnly(0);
    {
        const auto [menu, items] = sortItems();
        QVERIFY(items.at(1)->isEnabled());
        items.at(1)->trigger();
    }
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList({a, b, c}));
    QCOMPARE(rig.list().selectedRows(), QList<int>{2});
    QCOMPARE(rig.dialogs.messageTexts(),
             QStringList{"1 picture has no time taken in it; it was placed by the time its file was last changed."});
    QCOMPARE(rig.history().stack().undoText(), QStringLiteral("Sort by Date Taken"));
    rig.controller->sortList(PictureOrder::Key::Name);
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList({a, b, c})); // the same order: no step
    QCOMPARE(rig.history().stack().count(), 1);
    rig.controller->undo();
    QCOMPARE(rig.rows(), QStringList({c, b, a}));
}

QTEST_MAIN(TestListScan)
#include "tst_listscan.moc"
