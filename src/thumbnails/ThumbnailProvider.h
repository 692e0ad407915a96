// SPDX-License-Identifier: MIT
#pragma once

#include "thumbnails/ThumbnailCache.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CancelToken;
class MarkedFolder;

// Thumbnails for the list, asked for by the rows being drawn and delivered later: the caller's thread never reads or
// decodes a file. A request is first looked up in the shared thumbnail cache (one reader thread: a small PNG each);
// a missing or stale thumbnail is made on a small pool of workers and written back to the cache. Finished
// thumbnails stay in memory within a budget, the least recently used going first.
//
// Queued requests can be dropped (dropPending: the rows that asked are no longer in view, the ones in view ask
// again when drawn); the destructor drops them too, cancels a conversion under way and waits for the workers.
// Every member is called on the thread the provider lives on (the window's).
class ThumbnailProvider : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailProvider(const ThumbnailCache& cache = ThumbnailCache(), QObject* parent = nullptr);
    ~ThumbnailProvider() override;

    // pictoreel-convert, for the kinds Qt cannot read; the program folder's by default.
    void setConverter(const QString& program) { m_converter = program; }
    // How many pictures are made at once (at least 1).
    void setMakerCount(int count);

    // The thumbnail when it is at hand; otherwise a null image, and thumbnailReady follows once it is.
    QImage thumbnail(const QString& path, ThumbnailSize size);
    // True once making the thumbnail failed (not a picture we read); the row then shows its name only.
    bool failed(const QString& path, ThumbnailSize size) const;
    // The picture's own size once a thumbnail of it was found or made and recorded it; otherwise invalid.
    QSize pictureSize(const QString& path) const { return m_pictureSizes.value(path); }

    // The picture decoded to fit within bounds, for a large view; pictureReady follows (with a null image when the
    // picture cannot be read). Not cached: a newer request does not cancel an older one.
    void requestPicture(const QString& path, QSize bounds);

    // The converter's folders ("pictoreel-thumbs-XXXXXX" in the temporary folder) of windows that were killed.
    static constexpr const char* kScratchPrefix = "pictoreel-thumbs-";
    static void removeKilledScratch();

    // Forgets the requests not started yet.
    void dropPending();
    // Waits until every request made so far is answered (tests, measurements); runs the caller's event loop.
    bool waitForIdle(int timeoutMs);
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

signals:
    void thumbnailReady(const QString& path);
    void pictureReady(const QString& path, const QImage& image, QSize pictureSize);

private:
    // A worker's answer goes into a queue under a mutex of ours and the window's thread is woken by a queued call that
    // carries nothing: the hand-over is then one the thread checker can see, which it cannot through Qt's own lock.
    void handBack(std::function<void()> answer);
    // The same way in: a task goes into the pool's queue under our mutex and the pool is handed a runner that carries
    // nothing but where to look; first puts it ahead of the tasks waiting.
    void startOn(QThreadPool& pool, std::deque<std::function<void()>>& tasks, std::function<void()> task,
                 bool first = false);
    void dropTasks();
    Q_INVOKABLE void takeAnswers();
    static QString key(const QString& path, ThumbnailSize size);
    void startMaking(const QString& path, ThumbnailSize size);
    void deliver(const QString& path, ThumbnailSize size, const QImage& image, QSize pictureSize);
    QString scratchFolder();

    ThumbnailCache m_cache;
    QString m_converter;
    QThreadPool m_readers;
    QThreadPool m_makers;
    std::shared_ptr<CancelToken> m_cancel;
    std::unique_ptr<MarkedFolder> m_scratch;
    QCache<QString, QImage> m_images; // cost: bytes
    QHash<QString, QSize> m_pictureSizes;
    QSet<QString> m_pending;
    QSet<QString> m_failed;
    int m_picturesAsked = 0;
    std::mutex m_answersMutex;
    std::vector<std::function<void()>> m_answers; // guarded by m_answersMutex
    std::mutex m_tasksMutex;
    std::deque<std::function<void()>> m_readerTasks; // guarded by m_tasksMutex
    std::deque<std::function<void()>> m_makerTasks;  // guarded by m_tasksMutex
};
