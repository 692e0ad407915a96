// SPDX-License-Identifier: MIT
#include "app/ListPictureSizes.h"

#include <QImageReader>
#include <QSet>
#include <QThread>

namespace {

// Sizes go back to the window's thread this many at a time.
constexpr int kBatch = 64;

} // namespace

ListPictureSizes::ListPictureSizes(QObject* parent) : QObject(parent) {}

// The stop flag is raised before the wait; the worker checks it before each picture, so the wait
// lasts at most through the header being read.
ListPictureSizes::~ListPictureSizes()
{
    if (m_worker) {
        *m_stop = true;
        m_worker->wait();
        delete m_worker;
    }
}

// changed() is emitted here even before any size arrives, so known() and largest() drop removed
// pictures at once.
void ListPictureSizes::setPictures(const QStringList& paths)
{
    m_paths = paths;
    readAhead();
    emit changed();
}

// One worker at a time reads what is not known yet; when it ends, the next reads what the list gained meanwhile.
void ListPictureSizes::readAhead()
{
    if (m_worker)
        return;
    // The asked set keeps a path that appears twice in the list from being read twice by the same
    // worker.
    QStringList unread;
    QSet<QString> asked;
    for (const QString& path : std::as_const(m_paths)) {
        if (!m_sizes.contains(path) && !asked.contains(path)) {
            unread.append(path);
            asked.insert(path);
        }
    }
    if (unread.isEmpty())
        return;
    // Each worker gets a new flag and holds its own shared copy, so replacing m_stop for a later
    // worker never touches a worker that is ending.
    m_stop = std::make_shared<std::atomic_bool>(false);
    m_worker = QThread::create([this, unread, stop = m_stop] {
        QStringList paths;
        QList<QSize> sizes;
        for (const QString& path : unread) {
            if (*stop)
                return;
            QImageReader reader(path);
            reader.setAutoTransform(true);
            // Only the header is read; a picture that cannot be read gets an invalid size and is
            // still stored, so it is not read again and complete() stays false.
            QSize size = reader.size();
            // A picture turned by its EXIF orientation shows, and converts, on its side.
            if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
                size.transpose();
            paths.append(path);
            sizes.append(size);
            // With 150 unread paths, two batches of 64 go back here and the last 22 go back after
            // the loop.
            if (paths.size() == kBatch) {
                QMetaObject::invokeMethod(
                    this, [this, paths, sizes] { arrived(paths, sizes); }, Qt::QueuedConnection);
                paths.clear();
                sizes.clear();
            }
        }
        // When the count is a multiple of the batch, this last batch is empty; arrived() then
        // emits nothing.
        QMetaObject::invokeMethod(
            this, [this, paths, sizes] { arrived(paths, sizes); }, Qt::QueuedConnection);
    });
    // deleteLater is used because this runs inside the thread's own signal; readAhead() then reads
    // whatever setPictures added meanwhile.
    connect(m_worker, &QThread::finished, this, [this] {
        m_worker->deleteLater();
        m_worker = nullptr;
        readAhead();
    });
    m_worker->start();
}

void ListPictureSizes::arrived(const QStringList& paths, const QList<QSize>& sizes)
{
    for (qsizetype i = 0; i < paths.size(); ++i)
        m_sizes.insert(paths.at(i), sizes.at(i));
    if (!paths.isEmpty())
        emit changed();
}

QList<QSize> ListPictureSizes::known() const
{
    QList<QSize> sizes;
    for (const QString& path : m_paths) {
        const auto found = m_sizes.constFind(path);
        if (found != m_sizes.cend())
            sizes.append(*found);
    }
    return sizes;
}

QSize ListPictureSizes::largest() const
{
    QSize largest;
    // Areas are taken as 64-bit so large pictures cannot overflow, and the strict comparison keeps
    // the earlier of two sizes such as 4000x3000 and 3000x4000.
    for (QSize size : known()) {
        if (size.isValid() && qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
    return largest;
}

bool ListPictureSizes::complete() const
{
    // An empty list counts as complete.
    for (const QString& path : m_paths) {
        const auto found = m_sizes.constFind(path);
        if (found == m_sizes.cend() || !found->isValid())
            return false;
    }
    return true;
}
