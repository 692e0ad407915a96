// SPDX-License-Identifier: MIT
// thumb-bench: times the list's thumbnail look (run by bench/thumb-bench.sh, not a test).
//   thumb-bench FOLDER    lists FOLDER's pictures (name order) in the thumbnail look and prints, for the list at its
//                         designed size and at a tall size, the time until every row in view shows its thumbnail,
//                         first with an empty thumbnail cache, then with the cache it filled (warm); then the
//                         repaint after a page of scrolling in a list of 10,000 rows.
// XDG_CACHE_HOME is set to a fresh folder of its own; the user's cache is never read or written.
// Prints one line per figure.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

#include "FakeDialogs.h"
#include "ListTestSupport.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ListPresentation.h"
#include "platform/SettingsStore.h"
#include "thumbnails/ThumbnailProvider.h"

namespace {

QTextStream out(stdout);

struct Rig
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    RecordingReporter errors;
    FakeListHost host;
    SettingsStore settings{dir.path() + "/settings.ini"};
    ImageListView view;
    ImageListController controller{view, dialogs, settings, errors, host};
    Rig(const QStringList& rows, QSize size)
    {
        host.folder = dir.path();
        view.setUpColumn();
        view.appendMany(rows);
        view.resize(size);
        controller.presentation().setLook(ListPresentation::Look::Thumbnails);
    }
    ThumbnailProvider& provider() { return controller.presentation().provider(); }

    QList<int> rowsInView() const
    {
        QList<int> rows;
        for (int row = std::max(1, view.rowAt(QPoint(1, 0))); row <= view.count(); ++row) {
            if (view.visualItemRect(view.topLevelItem(row - 1)).top() >= view.viewport()->height())
                break;
            rows.append(row);
        }
        return rows;
    }
    bool screenShown()
    {
        for (int row : rowsInView()) {
            const QString path = view.textAt(row);
            if (provider().thumbnail(path, ThumbnailSize::Normal).isNull() &&
                !provider().failed(path, ThumbnailSize::Normal))
                return false;
        }
        return true;
    }
};

// From showing the list until every row in view has its thumbnail painted.
double firstScreen(const QStringList& rows, QSize size, int* shownRows)
{
    Rig rig(rows, size);
    QElapsedTimer t;
    t.start();
    rig.view.show();
    QApplication::processEvents();
    while (!rig.screenShown())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    rig.view.viewport()->repaint();
    *shownRows = int(rig.rowsInView().size());
    return t.nsecsElapsed() / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: thumb-bench FOLDER\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList rows;
    for (const QString& name : folder.entryList({"*.jpg", "*.png"}, QDir::Files, QDir::Name))
        rows.append(folder.filePath(name));
    out << rows.size() << " pictures in " << folder.path() << ", one maker thread per spare core ("
        << std::max(1, QThread::idealThreadCount() - 1) << ")" << Qt::endl;

    const QList<std::pair<const char*, QSize>> sizes{{"designed list 456x169", {456, 169}},
                                                     {"tall list 456x720", {456, 720}}};
    for (const auto& [name, size] : sizes) {
        // Each list size starts from an empty cache, then reads what that run wrote.
        QDir(cacheHome.path() + "/thumbnails").removeRecursively();
        int shown = 0;
        const double empty = firstScreen(rows, size, &shown);
        QList<double> warm;
        for (int run = 0; run < 5; ++run)
            warm.append(firstScreen(rows, size, &shown));
        out << QString::asprintf("%-24s %2d rows in view: empty cache %7.1f ms, warm cache %6.1f ms (median of 5)",
                                 name, shown, empty, median(warm))
            << Qt::endl;
    }

    // A list of 10,000 rows (the folder's pictures over and over), scrolled a page at a time with a warm cache.
    QStringList many;
    while (many.size() < 10000)
        many.append(rows.mid(0, std::min<qsizetype>(rows.size(), 10000 - many.size())));
    Rig rig(many, {456, 720});
    rig.view.show();
    QApplication::processEvents();
    QList<double> pageMs;
    QScrollBar* bar = rig.view.verticalScrollBar();
    for (int page = 0; page < 40; ++page) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + bar->pageStep());
        rig.view.viewport()->repaint();
        pageMs.append(t.nsecsElapsed() / 1e6);
    }
    std::sort(pageMs.begin(), pageMs.end());
    out << QString::asprintf("10,000 rows: a page scrolled and repainted %.2f ms (median of 40, max %.2f)",
                             median(pageMs), pageMs.last())
        << Qt::endl;
    return 0;
}
