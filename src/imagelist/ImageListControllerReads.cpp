// SPDX-License-Identifier: MIT
// The list controller's reads on workers: folders read for the list (ListScan) and the sorts, with the context menu
// items that offer them. The rest of the controller is in ImageListController.cpp.
#include "imagelist/ImageListController.h"

#include <QMenu>
#include <QThread>

#include "core/ErrorReport.h"
#include "folders/PictureKinds.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ListHost.h"
#include "imagelist/ListScan.h"
#include "imagelist/PictureList.h"
#include "platform/Dialogs.h"

void ImageListController::startScan(ScanJob job)
{
    if (m_scan) {
        job.insertAt = -1; // a read that waits for another one goes to the end
        m_queued.append(job);
        return;
    }
    m_job = std::move(job);
    beginScan();
}

// The read's edit opens now, when the list is as the read will find it, and closes when the read ends.
void ImageListController::beginScan()
{
    ErrorTrap trap(m_errors, m_job.location);
    m_scanEdit = std::make_unique<ListHistory::Edit>(*m_history, m_job.what);
    m_insertAt = m_job.insertAt;
    m_jobStart = m_insertAt >= 0 ? qMin(m_insertAt, m_list->count()) : m_list->count();
    if (m_job.settles)
        trap.line(m_job.readLine - 2, [&] { setScanning(true); });
    ListScan::Request request{m_job.paths, {m_job.pattern}, m_job.pattern == QLatin1String("*.png")};
    m_scan = std::make_unique<ListScan>(request);
    m_scan->setBatchInterval(m_batchInterval);
    m_scan->setGate(m_scanGate);
    // What a read sent before it was stopped may still be on its way: only the read going on is listened to.
    const int run = ++m_scanRun;
    connect(m_scan.get(), &ListScan::found, this, [this, run](const QStringList& paths) {
        if (run == m_scanRun && m_scan)
            addRows(paths);
    });
    connect(m_scan.get(), &ListScan::reported, this,
            [this, run](const QString& description, const QString& location, int line) {
                if (run == m_scanRun && m_scan)
                    m_errors.reportError(description, location, line);
            });
    connect(m_scan.get(), &ListScan::finished, this, [this, run] {
        if (run == m_scanRun && m_scan)
            endScan();
    });
    trap.line(m_job.readLine, [&] { m_scan->start(); });
}

void ImageListController::endScan()
{
    ErrorTrap trap(m_errors, m_job.location);
    // The question and the screening's message are modal boxes: Escape or a close meanwhile must not take the read
    // away under them.
    m_settling = true;
    if (m_job.settles)
        trap.line(m_job.readLine + 2, [&] { setScanning(false); });
    offerOtherPictures();
    if (m_job.settles)
        trap.line(m_job.readLine + 4, [&] { screenUnsupportedNames(m_scan->seenByScan()); });
    m_settling = false;
    closeScan();
}

void ImageListController::offerOtherPictures()
{
    QList<ListScan::Offer> accepted;
    for (const ListScan::Offer& offer : m_scan->offers()) {
        const Dialogs::Answer answer =
            m_dialogs.messageBox(PictureKinds::otherPicturesQuestion(offer.paths, offer.besidePng), QString(),
                                 Dialogs::Buttons::YesNo, Dialogs::Icon::None);
        if (answer == Dialogs::Answer::Yes)
            accepted.prepend(offer);
    }
    // From the last place to the first, so each place still counts the rows before it.
    for (const ListScan::Offer& offer : std::as_const(accepted)) {
        const int at = qMin(m_jobStart + offer.at, m_list->count());
        m_list->insert(at, offer.paths);
        m_view.scrollToRow(at + int(offer.paths.size()) - 1);
    }
}

// The read is over: its worker goes (it may still be returning from its last signal), its edit is recorded, and
// the next read waiting, if any, begins.
void ImageListController::closeScan()
{
    m_scan.release()->deleteLater();
    m_scanEdit.reset();
    m_insertAt = -1;
    emit scanFinished();
    if (!m_scan && !m_queued.isEmpty()) {
        m_job = m_queued.takeFirst();
        beginScan();
    }
}

void ImageListController::cancelScans()
{
    if (m_sortThread) {
        stopSort();
        emit scanFinished();
        return;
    }
    if (!m_scan || m_settling)
        return;
    m_queued.clear();
    m_scan->stop();
    if (m_job.settles) {
        setScanning(false);
        screenUnsupportedNames(m_scan->seenByScan());
    }
    // Deleted now: rows it found that have not reached the list yet never will.
    m_scan.reset();
    m_scanEdit.reset();
    m_insertAt = -1;
    emit scanFinished();
}

void ImageListController::stopScans()
{
    stopSort();
    if (!m_scan || m_settling)
        return;
    m_queued.clear();
    m_scan.reset();
    if (m_job.settles)
        setScanning(false);
    m_scanEdit.reset();
    m_insertAt = -1;
}

QString ImageListController::sortName(PictureOrder::Key key)
{
    switch (key) {
    case PictureOrder::Key::Name:
        return QStringLiteral("Sort by Name");
    case PictureOrder::Key::Taken:
        return QStringLiteral("Sort by Date Taken");
    case PictureOrder::Key::Modified:
        break;
    }
    return QStringLiteral("Sort by Date Modified");
}

void ImageListController::addSortActions(QMenu& menu)
{
    for (const PictureOrder::Key key :
         {PictureOrder::Key::Name, PictureOrder::Key::Taken, PictureOrder::Key::Modified}) {
        QAction* action = menu.addAction(sortName(key), this, [this, key] { sortList(key); });
        action->setEnabled(!busy() && m_list->count() > 1);
    }
}

void ImageListController::sortList(PictureOrder::Key key)
{
    if (busy() || m_list->count() < 2)
        return;
    const QStringList rows = m_list->paths();
    m_sortCancel = false;
    m_sortThread = QThread::create(
        [this, rows, key] { m_sorted = PictureOrder::sort(rows, key, [this] { return m_sortCancel.load(); }); });
    // The end of a sort stopped meanwhile (and perhaps followed by another) is not this one's.
    const int run = ++m_sortRun;
    connect(m_sortThread, &QThread::finished, this, [this, rows, key, run] {
        if (run == m_sortRun)
            finishSort(rows, key);
    });
    setScanning(true);
    m_sortThread->start();
}

void ImageListController::finishSort(const QStringList& rows, PictureOrder::Key key)
{
    if (!m_sortThread)
        return; // stopped meanwhile
    stopSort();
    // Nothing could change the rows while the sort ran (the list was busy).
    if (m_list->paths() == rows)
        applyOrder(m_sorted.paths, sortName(key));
    const QString note = PictureOrder::untimedNote(m_sorted.untimed);
    m_sorted = {};
    emit scanFinished();
    if (!note.isEmpty())
        m_dialogs.messageBox(note, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

void ImageListController::stopSort()
{
    if (!m_sortThread)
        return;
    m_sortCancel = true;
    m_sortThread->wait();
    delete m_sortThread;
    m_sortThread = nullptr;
    setScanning(false);
}
