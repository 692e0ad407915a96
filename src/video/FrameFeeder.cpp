// SPDX-License-Identifier: MIT
#include "video/FrameFeeder.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "external/PipedProcess.h"
#include "platform/Descriptors.h"

namespace {

// The size a JPEG's frame header gives, or an empty size.
QSize jpegSize(tjhandle decoder, const QByteArray& jpeg)
{
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const int failed =
        tjDecompressHeader3(decoder, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colourspace);
    return failed ? QSize() : QSize(width, height);
}

} // namespace

FrameFeeder::FrameFeeder(const QString& pipePath, QSize frameSize) : m_pipePath(pipePath), m_frameSize(frameSize)
{
    m_thread = std::thread([this] { run(); });
}

FrameFeeder::~FrameFeeder()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void FrameFeeder::add(const QString& framePath)
{
    {
        const std::lock_guard lock(m_mutex);
        m_frames.push_back(framePath);
    }
    m_changed.notify_all();
}

void FrameFeeder::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

// Opens the pipe once the encoder has opened it for reading; -1 when the feeder is stopped first. Opening a FIFO
// for writing blocks until a reader comes, which an encoder that failed at its start never does: the open is tried
// without blocking until it succeeds.
int FrameFeeder::openPipe()
{
    const QByteArray path = QFile::encodeName(m_pipePath);
    while (!m_stopping) {
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat info;
            const int flags = ::fcntl(fd, F_GETFL);
            if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && flags >= 0 &&
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
                return fd;
            ::close(fd);
            return -1;
        }
        if (errno != ENXIO && errno != EINTR)
            return -1;
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_stopping.load(); });
    }
    return -1;
}

bool FrameFeeder::feed(int pipe, const QString& framePath, void* decoder)
{
    QFile frame(framePath);
    if (!frame.open(QIODevice::ReadOnly))
        return false;
    const QByteArray jpeg = frame.readAll();
    if (jpegSize(decoder, jpeg) != m_frameSize) {
        m_mismatch = true;
        return false;
    }
    return Descriptors::writeAll(pipe, jpeg) == 0;
}

void FrameFeeder::run()
{
    PipedProcess::blockBrokenPipeSignal();
    const int pipe = openPipe();
    if (pipe < 0)
        return;
    // One decoder for every frame's header.
    const std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    for (;;) {
        QString next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_finished || !m_frames.empty(); });
            if (m_stopping || m_frames.empty())
                break;
            next = std::move(m_frames.front());
            m_frames.pop_front();
        }
        // The encoder stopped reading (it ended), or a frame could not be read: the frames fed so far tell.
        if (!decoder || !feed(pipe, next, decoder.get()))
            break;
        ++m_fed;
    }
    ::close(pipe);
}
