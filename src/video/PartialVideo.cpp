// SPDX-License-Identifier: MIT
#include "video/PartialVideo.h"

#include <QFile>
#include <QFileInfo>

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

QString PartialVideo::nameProblem(const QString& videoPath, bool replace)
{
    const QFileInfo video(videoPath);
    const QByteArray folder = QFile::encodeName(video.absolutePath());
    const QByteArray name = QFile::encodeName(video.fileName());
    const long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax > 0 && name.size() > nameMax)
        return QStringLiteral("The name %1 is too long: the folder %2 takes names of at most %3 bytes.")
            .arg(video.fileName(), video.absolutePath())
            .arg(nameMax);
    struct stat parent
    {
    }, existing{};
    if (!replace || ::stat(folder.constData(), &parent) != 0 ||
        ::lstat(QFile::encodeName(videoPath).constData(), &existing) != 0)
        return {};
    // In a sticky folder (such as /tmp) only the file's owner, the folder's or the administrator may replace it.
    const uid_t self = ::geteuid();
    if ((parent.st_mode & S_ISVTX) && self != 0 && existing.st_uid != self && parent.st_uid != self)
        return QStringLiteral("%1 belongs to another user and cannot be replaced in this folder. Please choose "
                              "another name or folder.")
            .arg(videoPath);
    return {};
}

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

namespace {

int renameNoReplace(int fromFd, const char* from, int toFd, const char* to)
{
    return ::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE);
}

int hardLink(int fromFd, const char* from, int toFd, const char* to)
{
    return ::linkat(fromFd, from, toFd, to, 0);
}

PartialVideo::Steps g_steps = PartialVideo::systemSteps();

// The errors of a file system that has no such step, as against one that refused this name.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM ||
           error == EXDEV || error == EMLINK;
}

// "video.mp4" -> "video (n).mp4", as Keep Both names it.
QByteArray numbered(const QByteArray& name, int n)
{
    const qsizetype dot = name.lastIndexOf('.');
    const qsizetype stem = dot > 0 ? dot : name.size();
    return name.left(stem) + " (" + QByteArray::number(n) + ")" + name.mid(stem);
}

} // namespace

PartialVideo::Steps PartialVideo::systemSteps()
{
    return {renameNoReplace, hardLink};
}

void PartialVideo::setSteps(const Steps& steps)
{
    g_steps = steps;
}

int PartialVideo::place(const QString& videoFolder, const QString& name, bool replace, QString* placedAs)
{
    struct stat byPath
    {
    }, held{};
    if (!m_folder.isMade() || ::stat(QFile::encodeName(videoFolder).constData(), &byPath) != 0 ||
        ::fstat(m_folder.parentFd(), &held) != 0 || !sameFile(byPath, held))
        return ENOENT;
    const QByteArray wanted = QFile::encodeName(name);
    if (replace) {
        if (::renameat(m_folder.fd(), kFileName, m_folder.parentFd(), wanted.constData()) != 0)
            return errno;
        if (placedAs)
            *placedAs = name;
        return 0;
    }
    // A finished video is never thrown away for its name: the next free one takes it.
    int error = takeFreeName(wanted);
    for (int n = 2; error == EEXIST && n < 10000; ++n) {
        const QByteArray other = numbered(wanted, n);
        error = takeFreeName(other);
        if (error == 0 && placedAs)
            *placedAs = QFile::decodeName(other);
    }
    if (error == 0 && placedAs && placedAs->isEmpty())
        *placedAs = name;
    return error;
}

// Gives the finished file the name only while no file has it: 0, EEXIST when one has, or why it could not.
int PartialVideo::takeFreeName(const QByteArray& name)
{
    const int folder = m_folder.fd(), parent = m_folder.parentFd();
    if (g_steps.renameNoReplace(folder, kFileName, parent, name.constData()) == 0)
        return 0;
    if (!unsupported(errno))
        return errno;
    // A second name that refuses an existing file, then the first one goes.
    if (g_steps.link(folder, kFileName, parent, name.constData()) == 0) {
        ::unlinkat(folder, kFileName, 0);
        return 0;
    }
    if (!unsupported(errno))
        return errno;
    // Neither: the name is created, exclusively, as an empty file of ours, and the video renamed over it.
    const int claim = ::openat(parent, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno;
    struct stat claimed
    {
    };
    ::fstat(claim, &claimed);
    ::close(claim);
    if (::renameat(folder, kFileName, parent, name.constData()) == 0)
        return 0;
    const int error = errno;
    struct stat there
    {
    };
    if (::fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(there, claimed) &&
        there.st_size == 0)
        ::unlinkat(parent, name.constData(), 0);
    return error;
}
