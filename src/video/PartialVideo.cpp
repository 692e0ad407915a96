// SPDX-License-Identifier: MIT
#include "video/PartialVideo.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

bool PartialVideo::reserve(const QString& folder, QString* error)
{
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + QStringLiteral("/.video-") +
                             QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".mp4");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_path = path;
            return true;
        }
        if (errno != EEXIST) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
    *error = QStringLiteral("no free file name");
    return false;
}

void PartialVideo::keep()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

void PartialVideo::discard()
{
    if (m_fd < 0)
        return;
    struct stat own
    {
    };
    if (::fstat(m_fd, &own) == 0 && own.st_nlink > 0) {
        // Where the file is now, which differs from m_path when its folder was moved.
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd);
        char current[PATH_MAX + 1];
        const ssize_t length = ::readlink(link, current, PATH_MAX);
        const QByteArray where = length > 0 ? QByteArray(current, length) : QFile::encodeName(m_path);
        struct stat there
        {
        };
        if (::lstat(where.constData(), &there) == 0 && there.st_dev == own.st_dev && there.st_ino == own.st_ino)
            ::unlink(where.constData());
    }
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
