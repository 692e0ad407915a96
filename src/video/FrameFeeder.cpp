// SPDX-License-Identifier: MIT
#include "video/FrameFeeder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "external/PipedProcess.h"
#include "platform/Descriptors.h"

namespace {

constexpr int kPipeBytes = 1 << 20;

} // namespace

FrameFeeder::FrameFeeder(const QString& pipePath, int capacity)
    : m_pipePath(pipePath), m_capacity(std::max(1, capacity))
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

FrameFeeder::Added FrameFeeder::add(const QByteArray& frame, int repeats, int waitMs)
{
    {
        std::unique_lock lock(m_mutex);
        const bool room = m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                             [this] { return m_closed || int(m_frames.size()) < m_capacity; });
        if (m_closed)
            return Added::Closed;
        if (!room)
            return Added::Full;
        m_frames.push_back({frame, std::max(1, repeats)});
    }
    m_changed.notify_all();
    return Added::Queued;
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
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
                // Held pictures pass the same frame many times: a larger pipe takes each in fewer writes. Where the
                // system refuses, the pipe keeps its size.
                ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
                return fd;
            }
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

void FrameFeeder::run()
{
    PipedProcess::blockBrokenPipeSignal();
    const int pipe = openPipe();
    for (; pipe >= 0;) {
        Held next;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_finished || !m_frames.empty(); });
            if (m_stopping || m_frames.empty())
                break;
            next = std::move(m_frames.front());
            m_frames.pop_front();
        }
        // Room for the next frame as soon as this one is on its way.
        m_changed.notify_all();
        // The encoder stopped reading (it ended): the frames fed so far tell. A held picture is the same bytes
        // again; a stop is seen between its frames.
        bool written = true;
        for (int i = 0; i < next.repeats && written && !m_stopping; ++i) {
            written = Descriptors::writeAll(pipe, next.frame) == 0;
            m_fed += written ? 1 : 0;
        }
        if (!written || m_stopping)
            break;
    }
    if (pipe >= 0)
        ::close(pipe);
    {
        const std::lock_guard lock(m_mutex);
        m_closed = !m_finished || !m_frames.empty();
        m_frames.clear();
    }
    m_changed.notify_all();
}
