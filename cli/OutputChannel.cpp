// SPDX-License-Identifier: MIT
#include "cli/OutputChannel.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

// Each piece is at most PIPE_BUF bytes: once poll says a pipe takes more, such a write is taken whole without
// waiting. Files and terminals always take it.
bool OutputChannel::write(const QByteArray& bytes, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (closed())
            return false;
        pollfd ready{m_fd, POLLOUT, 0};
        const int left = int(std::max<qint64>(0, waitMs - clock.elapsed()));
        const int polled = ::poll(&ready, 1, left);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false; // full: dropped
        if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            m_closed.store(true, std::memory_order_relaxed);
            return false;
        }
        const size_t piece = size_t(std::min<qsizetype>(bytes.size() - done, PIPE_BUF));
        const ssize_t written = ::write(m_fd, bytes.constData() + done, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            return false;
        if (written < 0) {
            m_closed.store(true, std::memory_order_relaxed); // EPIPE, or a stream that takes nothing any more
            return false;
        }
        done += written;
    }
    return true;
}
