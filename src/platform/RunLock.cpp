// SPDX-License-Identifier: MIT
#include "platform/RunLock.h"

#include <QFile>

#include "platform/WorkFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

RunLock::RunLock(const QString& folder) : m_path(fileNameIn(folder)) {}

RunLock::RunLock(const WorkFolder& folder) : m_path(fileNameIn(folder.path())), m_folderFd(folder.fd()) {}

RunLock::~RunLock()
{
    unlock();
}

QString RunLock::fileNameIn(const QString& folder)
{
    return folder + QStringLiteral("/pictoreel.lock");
}

bool RunLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    m_error.clear();
    m_heldByAnother = false;
    // Close-on-exec: the converter and the encoder must not keep the lock alive after this program ends.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int fd = m_folderFd >= 0 ? ::openat(m_folderFd, "pictoreel.lock", flags, 0600)
                                   : ::open(QFile::encodeName(m_path).constData(), flags, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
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
