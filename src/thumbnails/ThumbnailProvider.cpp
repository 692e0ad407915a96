// SPDX-License-Identifier: MIT
#include "thumbnails/ThumbnailProvider.h"

#include "external/CancelToken.h"
#include "platform/MarkedFolder.h"
#include "platform/ProgramFolder.h"
#include "thumbnails/ThumbnailMaker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QThread>

namespace {

// About 600 thumbnails of 128 x 96, or 150 large ones: several screens of rows.
constexpr qsizetype kMemoryBudgetBytes = 48 << 20;

QSize bounds(ThumbnailSize size)
{
    const int edge = static_cast<int>(size);
    return {edge, edge};
}

} // namespace

ThumbnailProvider::ThumbnailProvider(const ThumbnailCache& cache, QObject* parent)
    : QObject(parent), m_cache(cache), m_converter(ProgramFolder::path() + QStringLiteral("/pictoreel-convert")),
      m_cancel(std::make_shared<CancelToken>()), m_images(kMemoryBudgetBytes)
{
    m_readers.setMaxThreadCount(1);
    // Leave a core to the window and to a run that may be going on.
    setMakerCount(qBound(1, QThread::idealThreadCount() - 1, 4));
}

ThumbnailProvider::~ThumbnailProvider()
{
    m_cancel->cancel();
    dropTasks();
    m_readers.waitForDone();
    m_makers.waitForDone();
}

void ThumbnailProvider::setMakerCount(int count)
{
    m_makers.setMaxThreadCount(qMax(1, count));
}

QString ThumbnailProvider::key(const QString& path, ThumbnailSize size)
{
    return QString::number(static_cast<int>(size)) + QLatin1Char(':') + path;
}

QImage ThumbnailProvider::thumbnail(const QString& path, ThumbnailSize size)
{
    const QString id = key(path, size);
    if (const QImage* image = m_images.object(id))
        return *image;
    if (m_pending.contains(id) || m_failed.contains(id))
        return {};
    m_pending.insert(id);
    const ThumbnailCache cache = m_cache;
    startOn(m_readers, m_readerTasks, [this, cache, path, size] {
        std::optional<ThumbnailCache::Found> found;
        if (const auto source = ThumbnailCache::describe(path))
            found = cache.find(*source, size);
        handBack([this, path, size, found] {
            if (found)
                deliver(path, size, found->image, found->pictureSize);
            else
                startMaking(path, size);
        });
    });
    return {};
}

bool ThumbnailProvider::failed(const QString& path, ThumbnailSize size) const
{
    return m_failed.contains(key(path, size));
}

void ThumbnailProvider::startMaking(const QString& path, ThumbnailSize size)
{
    if (!m_pending.contains(key(path, size)))
        return; // dropped while it was looked up
    const ThumbnailMaker maker(m_converter, scratchFolder());
    const ThumbnailCache cache = m_cache;
    const std::shared_ptr<CancelToken> cancel = m_cancel;
    startOn(m_makers, m_makerTasks, [this, maker, cache, cancel, path, size] {
        if (cancel->isCancelled())
            return;
        const auto source = ThumbnailCache::describe(path);
        ThumbnailMaker::Result made;
        if (source) {
            made = maker.make(path, bounds(size), cancel.get());
            if (!made.image.isNull())
                cache.store(*source, size, made.image, made.pictureSize);
        }
        if (cancel->isCancelled())
            return;
        handBack([this, path, size, made] { deliver(path, size, made.image, made.pictureSize); });
    });
}

void ThumbnailProvider::handBack(std::function<void()> answer)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_answersMutex);
        // One wake-up is on its way while the queue holds answers.
        wake = m_answers.empty();
        m_answers.push_back(std::move(answer));
    }
    if (wake)
        QMetaObject::invokeMethod(this, "takeAnswers", Qt::QueuedConnection);
}

void ThumbnailProvider::takeAnswers()
{
    std::vector<std::function<void()>> answers;
    {
        const std::lock_guard lock(m_answersMutex);
        answers.swap(m_answers);
    }
    for (const std::function<void()>& answer : answers)
        answer();
}

void ThumbnailProvider::deliver(const QString& path, ThumbnailSize size, const QImage& image, QSize pictureSize)
{
    const QString id = key(path, size);
    m_pending.remove(id);
    if (image.isNull()) {
        m_failed.insert(id);
    } else {
        m_images.insert(id, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
        if (pictureSize.isValid())
            m_pictureSizes.insert(path, pictureSize);
    }
    emit thumbnailReady(path);
}

void ThumbnailProvider::requestPicture(const QString& path, QSize bounds)
{
    const QString id = QStringLiteral("picture:%1:").arg(++m_picturesAsked) + path;
    m_pending.insert(id);
    const ThumbnailMaker maker(m_converter, scratchFolder());
    const std::shared_ptr<CancelToken> cancel = m_cancel;
    // Ahead of the thumbnails waiting: the user is looking at this one.
    startOn(
        m_makers, m_makerTasks,
        [this, maker, cancel, path, bounds, id] {
            const ThumbnailMaker::Result made = maker.make(path, bounds, cancel.get());
            if (cancel->isCancelled())
                return;
            handBack([this, path, made, id] {
                m_pending.remove(id);
                if (made.pictureSize.isValid())
                    m_pictureSizes.insert(path, made.pictureSize);
                emit pictureReady(path, made.image, made.pictureSize);
            });
        },
        true);
}

void ThumbnailProvider::startOn(QThreadPool& pool, std::deque<std::function<void()>>& tasks, std::function<void()> task,
                                bool first)
{
    {
        const std::lock_guard lock(m_tasksMutex);
        if (first)
            tasks.push_front(std::move(task));
        else
            tasks.push_back(std::move(task));
    }
    std::deque<std::function<void()>>* queue = &tasks;
    pool.start(
        [this, queue] {
            std::function<void()> next;
            {
                const std::lock_guard lock(m_tasksMutex);
                if (queue->empty())
                    return; // dropped, or taken by a runner that started earlier
                next = std::move(queue->front());
                queue->pop_front();
            }
            next();
        },
        first ? 1 : 0);
}

// Every runner not started yet goes, and every task waiting; a runner already on its way finds none or a later one.
void ThumbnailProvider::dropTasks()
{
    m_readers.clear();
    m_makers.clear();
    const std::lock_guard lock(m_tasksMutex);
    m_readerTasks.clear();
    m_makerTasks.clear();
}

void ThumbnailProvider::dropPending()
{
    dropTasks();
    // A request already under way still delivers; one asked again meanwhile may then be made twice, which costs
    // time only (the cache file is replaced in one step).
    m_pending.clear();
}

bool ThumbnailProvider::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!m_pending.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_pending.isEmpty();
}

QString ThumbnailProvider::scratchFolder()
{
    if (!m_scratch) {
        // Made 0700 and marked as ours; removed with everything in it when the provider goes. Those of windows that
        // were killed (their marker unlocked) go first.
        removeKilledScratch();
        m_scratch = std::make_unique<MarkedFolder>();
        m_scratch->make(QDir::tempPath(), QLatin1String(kScratchPrefix));
    }
    // Without a folder of our own the converter is not used: a shared folder is no place for its output.
    return m_scratch->path();
}

void ThumbnailProvider::removeKilledScratch()
{
    MarkedFolder::removeStale(QDir::tempPath(), {}, kScratchPrefix);
}
