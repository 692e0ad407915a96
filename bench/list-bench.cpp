// SPDX-License-Identifier: MIT
// list-bench: times the image list on a big tree (run by bench/list-bench.sh, not a test).
//   list-bench TREE    adds TREE through "Add All Image Files In Folder" and times the list operations
//                      on a list of 10,000 of its files.
// Prints one "name: milliseconds" line per figure.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>

#include "FakeDialogs.h"
#include "ListTestSupport.h"
#include "folders/FolderScan.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "platform/SettingsStore.h"

namespace {

QTextStream out(stdout);

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char* name, const QList<double>& ms, const QString& note = QString())
{
    out << QString::asprintf("%-34s %8.1f ms", name, median(ms));
    if (ms.size() > 1)
        out << QString::asprintf("  (median of %lld, max %.1f)", qlonglong(ms.size()),
                                 *std::max_element(ms.cbegin(), ms.cend()));
    if (!note.isEmpty())
        out << "  " << note;
    out << Qt::endl;
}

// Time of one step, including the window's repaint and layout afterwards.
template <class Step> double timed(Step&& step)
{
    QElapsedTimer t;
    t.start();
    step();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

struct Rig
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    RecordingReporter errors;
    FakeListHost host;
    SettingsStore settings{dir.path() + "/settings.ini"};
    ImageListView view;
    ImageListController controller{view, dialogs, settings, errors, host};
    PictureList& list = controller.list();
    Rig()
    {
        host.folder = dir.path();
        view.setUpColumn();
        view.resize(460, 170);
        view.show();
        QApplication::processEvents();
    }
};

// One run of "Add All Image Files In Folder" on the tree, timed until the scan is over. The read runs on a worker; a
// precise 1 ms timer on the window's thread shows how long its loop ever waited (the longest so far in maxGapMs).
double timeAddFolder(const QString& tree, int& rowsAdded, int& maxGapMs)
{
    Rig rig;
    rig.dialogs.folderAnswers.append(tree);
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            maxGapMs = std::max<int>(maxGapMs, int(sinceTick.elapsed()));
        sinceTick.start();
    });
    tick.start(1);
    const double ms = timed([&] {
        rig.controller.addFolder();
        while (rig.controller.scanning())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    rowsAdded = rig.list.count();
    if (!rig.dialogs.messageTexts().isEmpty())
        out << "unexpected message: " << rig.dialogs.messageTexts().first().left(200) << Qt::endl;
    return ms;
}

// Adding the whole tree, as the folder button does it (scan, rows, screening), and its parts: the rows going into
// the list, and the screening over them.
void benchAddFolder(const QString& tree)
{
    QList<double> addMs;
    QList<double> scanMs;
    int rowsAdded = 0;
    int maxGapMs = 0;
    for (int run = 0; run < 3; ++run) {
        scanMs.append(timed([&] { FolderScan::collectPngFiles(tree); }));
        addMs.append(timeAddFolder(tree, rowsAdded, maxGapMs));
    }
    QList<double> appendMs;
    QList<double> screenAllMs;
    const QStringList all = FolderScan::collectPngFiles(tree);
    for (int run = 0; run < 3; ++run) {
        Rig rig;
        appendMs.append(timed([&] { rig.list.append(all); }));
        screenAllMs.append(timed([&] { rig.controller.screenUnsupportedNames(); }));
    }
    report("scan only (FolderScan)", scanMs, QStringLiteral("%1 files").arg(all.size()));
    report("  rows into the list", appendMs);
    report("  screening them", screenAllMs);
    report("Add All Image Files In Folder", addMs,
           QStringLiteral("%1 rows, the window's longest wait %2 ms").arg(rowsAdded).arg(maxGapMs));
}

struct EditTimes
{
    QList<double> up, down, del, screenGood, drag;
};

// The edits on the long list, seven times each around its middle; the list keeps its 10,000 rows.
EditTimes timeEdits(Rig& rig, const QStringList& files)
{
    EditTimes t;
    for (int i = 0; i < 7; ++i) {
        rig.list.selectOnly(5000 + i);
        rig.view.scrollToRow(5000 + i);
        QApplication::processEvents();
        t.up.append(timed([&] { rig.controller.moveUp(); }));
        t.down.append(timed([&] { rig.controller.moveDown(); }));
        rig.list.selectOnly(100 + i);
        t.del.append(timed([&] { rig.controller.removeSelected(); }));
        rig.list.append({files.at(100 + i)}); // keep 10,000 rows
        t.screenGood.append(timed([&] { rig.controller.screenUnsupportedNames(); }));
        // The in-list drag's move, as its release makes it: one row let go two rows further down.
        rig.list.selectOnly(4999);
        t.drag.append(timed([&] { rig.controller.moveRows({4999}, 4999, 5002); }));
    }
    if (rig.list.count() != 10000)
        out << "row count drifted: " << rig.list.count() << Qt::endl;
    return t;
}

// Every tenth row names a missing file: 1,000 rows screened away and named; then the 9,000 left are cleared.
void timeScreenBad(Rig& rig, const QStringList& files, QList<double>& screenBad, QList<double>& clear)
{
    for (int i = 0; i < 3; ++i) {
        QStringList rows = files;
        for (int r = 0; r < rows.size(); r += 10)
            rows[r] += QStringLiteral(".missing");
        rig.list.clear();
        rig.list.append(rows);
        QApplication::processEvents();
        screenBad.append(timed([&] { rig.controller.screenUnsupportedNames(); }));
        if (rig.list.count() != 9000)
            out << "screening left " << rig.list.count() << " rows" << Qt::endl;
        clear.append(timed([&] { rig.controller.clearList(); }));
    }
}

// A list of 10,000 rows.
void benchLongList(const QString& tree)
{
    const QStringList files = FolderScan::collectPngFiles(tree).mid(0, 10000);
    Rig rig;
    rig.list.append(files);
    QApplication::processEvents();
    const EditTimes t = timeEdits(rig, files);
    QList<double> screenBad, clear;
    timeScreenBad(rig, files, screenBad, clear);
    out << "on a list of 10,000 rows:" << Qt::endl;
    report("  Move Up", t.up);
    report("  Move Down", t.down);
    report("  Delete", t.del);
    report("  in-list drag (its release)", t.drag);
    report("  screening, all good", t.screenGood);
    report("  screening, 1,000 bad", screenBad);
    report("  Clear List (9,000 rows)", clear);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: list-bench TREE\n";
        return 2;
    }
    const QString tree = QString::fromLocal8Bit(argv[1]);
    benchAddFolder(tree);
    benchLongList(tree);
    return 0;
}
