// SPDX-License-Identifier: MIT
#include "imagelist/ListScan.h"

#include <QElapsedTimer>
#include <QThread>

#include "core/ErrorReport.h"
#include "core/Paths.h"
#include "folders/FolderScan.h"
#include "folders/NameScreening.h"
#include "folders/PictureKinds.h"

namespace {

// The walk's reports, handed to the list's thread: only it may show a message box.
class ForwardingReporter : public ErrorReporter
{
public:
    // The callback is called on the worker thread. readFolder's callback emits a signal there, so
    // the report reaches receivers on the list's thread through Qt's cross-thread signal delivery.
    explicit ForwardingReporter(std::function<void(const QString&, const QString&, int)> forward)
        : m_forward(std::move(forward))
    {
    }
    void reportError(const QString& description, const QString& location, int line) override
    {
        m_forward(description, location, line);
    }

private:
    std::function<void(const QString&, const QString&, int)> m_forward;
};

qint64 monotonicMs()
{
    // The clock starts on the first call and is shared by every scan. A function-local static is
    // initialised only once, even when threads race. Its values are only subtracted from each
    // other, so its zero point does not matter.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

ListScan::ListScan(Request request, QObject* parent) : QObject(parent), m_request(std::move(request)) {}

ListScan::~ListScan()
{
    stop();
}

void ListScan::start()
{
    // There is only one worker per object, so a second start() does nothing while the worker
    // exists.
    if (m_thread)
        return;
    m_thread = QThread::create([this] { work(); });
    m_thread->start();
}

void ListScan::stop()
{
    if (!m_thread)
        return;
    // The flag is raised before the wait, so the worker leaves at its next check: the loop head or
    // the stopRequested hook. The thread object is deleted only after it has ended.
    m_cancel = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void ListScan::flush(bool always)
{
    if (m_pending.isEmpty())
        return;
    const qint64 now = monotonicMs();
    // Example with an interval of 30: the last flush was at 1000 ms and now is 1020 ms, so the
    // batch is held back. At 1031 ms everything pending goes out in one found. With an interval of
    // 0, every call flushes.
    if (!always && now - m_lastFlush < m_batchInterval)
        return;
    m_lastFlush = now;
    // Counts the rows already handed over. Offer::at is built from this count.
    m_rowsFound += int(m_pending.size());
    emit found(m_pending);
    m_pending.clear();
}

void ListScan::readFolder(const QString& folder)
{
    ForwardingReporter reporter([this](const QString& description, const QString& location, int line) {
        emit reported(description, location, line);
    });
    Folders::ScanHooks hooks;
    hooks.reporter = &reporter;
    // The walk calls this while it scans. It also hands over batches that are due and runs the
    // gate, which blocks the worker until the gate returns.
    hooks.stopRequested = [this] {
        flush(false);
        if (m_gate && !m_cancel)
            m_gate(m_cancel);
        return m_cancel.load();
    };
    bool any = false;
    const auto sink = [&](const QStringList& paths) {
        // Records that the patterns matched at least one file. This becomes the offer's besidePng.
        any = true;
        m_pending.append(paths);
        m_seen.unite(NameScreening::seenByScan(paths));
    };
    FolderScan::collectFiles(folder, m_request.patterns, hooks, sink);
    // The other kinds are offered too, whether or not the folder had PNG pictures: a phone's folder of JPEGs with
    // one PNG among them must not look like a folder of one picture.
    if (!m_request.offerOtherPictures || m_cancel)
        return;
    // The second walk is given only a cancel check: no reporter, no batch flushing and no gate.
    Folders::ScanHooks quiet;
    quiet.stopRequested = [this] { return m_cancel.load(); };
    const QStringList others = FolderScan::collectFiles(folder, PictureKinds::otherPatterns(), quiet);
    if (!others.isEmpty() && !m_cancel) {
        // Example: 40 rows already handed over and 5 still pending give at = 45. That is the row
        // right after this folder's pattern matches.
        m_offers.append({m_rowsFound + int(m_pending.size()), others, any});
        m_seen.unite(NameScreening::seenByScan(others));
    }
}

void ListScan::work()
{
    // The first batch also waits a full interval, counted from the start of the read.
    m_lastFlush = monotonicMs();
    for (const QString& path : std::as_const(m_request.paths)) {
        if (m_cancel)
            return;
        if (Paths::folderExists(path))
            readFolder(path);
        else
            m_pending.append(path);
        flush(false);
    }
    // A cancelled read emits neither its last batch nor finished.
    if (m_cancel)
        return;
    flush(true);
    emit finished();
}
