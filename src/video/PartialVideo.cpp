// SPDX-License-Identifier: MIT
#include "video/PartialVideo.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

bool PartialVideo::reserve(const QString& outputFolder, QString* error)
{
    MarkedFolder::removeStale(outputFolder);
    *error = m_folder.make(outputFolder, QLatin1String(kFolderPrefix));
    return error->isEmpty();
}

QString PartialVideo::encoderFolder() const
{
    const QString viaDescriptor = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(m_folder.fd());
    struct stat there
    {
    }, own{};
    if (::stat(QFile::encodeName(viaDescriptor).constData(), &there) == 0 && ::fstat(m_folder.fd(), &own) == 0 &&
        sameFile(there, own))
        return viaDescriptor;
    return m_folder.path();
}

qint64 PartialVideo::size() const
{
    struct stat st
    {
    };
    if (!m_folder.isMade() || ::fstatat(m_folder.fd(), kFileName, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

void PartialVideo::clear() const
{
    if (m_folder.isMade())
        ::unlinkat(m_folder.fd(), kFileName, 0);
}

int PartialVideo::place(const QString& videoFolder, const QString& name, bool replace)
{
    struct stat byPath
    {
    }, held{};
    if (!m_folder.isMade() || ::stat(QFile::encodeName(videoFolder).constData(), &byPath) != 0 ||
        ::fstat(m_folder.parentFd(), &held) != 0 || !sameFile(byPath, held))
        return ENOENT;
    if (::renameat2(m_folder.fd(), kFileName, m_folder.parentFd(), QFile::encodeName(name).constData(),
                    replace ? 0 : RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}
