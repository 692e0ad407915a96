// SPDX-License-Identifier: MIT
#include "platform/RunLock.h"

#include "platform/WorkFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Only the folder's descriptor number is kept; tryLock opens the lock file relative to it, so the
// WorkFolder must still be open when tryLock runs.
RunLock::RunLock(const WorkFolder& folder) : m_folderFd(folder.fd()) {}

RunLock::~RunLock()
{
    unlock();
}

bool RunLock::tryLock()
{
    // Calling again while the lock is held returns true without reopening anything, and the error
    // fields keep what they held.
    if (m_fd >= 0)
        return true;
    m_error.clear();
    m_heldByAnother = false;
    if (m_folderFd < 0) {
        m_error = QStringLiteral("the work folder is not open");
        return false;
    }
    // Close-on-exec: the converter and the encoder must not keep the lock alive after this program ends.
    const int fd = ::openat(m_folderFd, kFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved first because close() may change it. Only EWOULDBLOCK, which is flock's
        // answer when another open file holds the lock, counts as held by another.
        const int error = errno;
        ::close(fd);
        m_heldByAnother = error == EWOULDBLOCK;
        m_error = m_heldByAnother ? QStringLiteral("another run holds the lock")
                                  : QString::fromLocal8Bit(std::strerror(error));
        return false;
    }
    m_fd = fd;
    return true;
}

void RunLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}
