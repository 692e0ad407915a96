// SPDX-License-Identifier: MIT
#include "platform/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/Descriptors.h"
#include "platform/MarkedFolder.h"

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The path with every link resolved; "" when it cannot be resolved.
QString resolved(const QString& path)
{
    // realpath with a null buffer allocates the result, which is freed here after decoding. On
    // failure errno is left set, and the callers turn it into their message.
    char* real = ::realpath(native(path).constData(), nullptr);
    if (!real)
        return {};
    const QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

QString parentOf(const QString& path)
{
    // "/a/b" gives "/a"; "/a", "/" and a name without a slash all give "/", so the upward walks
    // below end at the root.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    // Device and inode together identify a file, whatever path reached it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

WorkFolder::~WorkFolder()
{
    close();
}

// exchange leaves other's descriptors at -1, so only the new owner ever closes them.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_markerFd(std::exchange(other.m_markerFd, -1)),
      m_path(std::move(other.m_path)), m_fresh(other.m_fresh)
{
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept
{
    // Without this check, close() would shut the very descriptors that are about to be taken over.
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_markerFd = std::exchange(other.m_markerFd, -1);
        m_path = std::move(other.m_path);
        m_fresh = other.m_fresh;
    }
    return *this;
}

void WorkFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_markerFd >= 0)
        ::close(m_markerFd);
    m_fd = m_markerFd = -1;
    m_path.clear();
    m_fresh = false;
}

QString WorkFolder::placeUnsafeReason(const QString& folder)
{
    QString path = resolved(folder);
    if (path.isEmpty())
        return systemError(errno);
    // The walk checks the folder and each folder above it by path. For /tmp/w that is /tmp/w, /tmp
    // and /; a /tmp with mode 1777 passes because its sticky bit is set.
    for (;;) {
        struct stat st
        {
        };
        if (::stat(native(path).constData(), &st) != 0)
            return systemError(errno);
        // Root-owned folders pass here, since root could change them in any case; unsafeReason
        // accepts only this user.
        if (st.st_uid != ::geteuid() && st.st_uid != 0)
            return QStringLiteral("%1 belongs to another user").arg(path);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return QStringLiteral("other users may rename what is in %1").arg(path);
        if (path == QLatin1String("/"))
            return {};
        path = parentOf(path);
    }
}

QString WorkFolder::unsafeReason(int fd, Check check)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        return systemError(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    // 077 covers every group and other bit, so even a folder the group can only read and enter,
    // mode 0750, fails Private.
    if (check == Check::Private && (st.st_mode & 077))
        return QStringLiteral("other users may open it");
    return {};
}

QString WorkFolder::open(const QString& path, Check check)
{
    close();
    // The folders above must be safe before the name is worth opening; the name is then opened in the resolved
    // parent, so that the path kept is the one that was checked.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Only the parent is resolved, so a link in the last place is refused by O_NOFOLLOW below. For
    // "/tmp/../tmp/w", cleaning gives "/tmp/w", with parent "/tmp" and name "w".
    const QString parent = resolved(parentOf(absolute));
    if (parent.isEmpty())
        return systemError(errno);
    if (check == Check::Private) {
        if (const QString reason = placeUnsafeReason(parent); !reason.isEmpty())
            return reason;
    }
    const QString name = absolute == QLatin1String("/") ? QString() : absolute.mid(absolute.lastIndexOf('/') + 1);
    const QString where = parent == QLatin1String("/") ? QLatin1Char('/') + name : parent + QLatin1Char('/') + name;
    const int fd = ::open(native(where).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes a link in the last place fail with ELOOP, and O_DIRECTORY makes a
    // non-folder fail with ENOTDIR; both get the same message.
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("a symbolic link or not a folder")
                                                  : systemError(errno);
    if (const QString reason = unsafeReason(fd, check); !reason.isEmpty()) {
        ::close(fd);
        return reason;
    }
    m_fd = fd;
    m_path = where;
    return {};
}

QString WorkFolder::makeFresh(const QString& parent)
{
    close();
    if (const QString reason = placeUnsafeReason(parent); !reason.isEmpty())
        return reason;
    // Fresh folders of runs that were killed carry our marker and no longer its lock.
    MarkedFolder::removeStale(resolved(parent));
    QByteArray name = native(resolved(parent) + QStringLiteral("/pictoreel-%1-XXXXXX").arg(::geteuid()));
    // mkdtemp replaces the trailing XXXXXX in the buffer itself and makes the folder with mode
    // 0700, so name then holds the path it made.
    if (!::mkdtemp(name.data()))
        return systemError(errno);
    const QString made = QFile::decodeName(name);
    // open() checks the new folder once more, through its descriptor, with Check::Private.
    QString reason = open(made);
    // The marker is made only after the folder is open and checked. On either failure the folder
    // is closed and the still-empty folder is removed by name, and reason holds the error that
    // came first.
    const int marker = reason.isEmpty() ? MarkedFolder::markInside(m_fd, &reason) : -1;
    if (marker < 0) {
        close();
        ::rmdir(name.constData());
        return reason;
    }
    m_markerFd = marker;
    m_fresh = true;
    return {};
}

QString WorkFolder::openSub(const WorkFolder& parent, const QString& name)
{
    close();
    const QByteArray n = native(name);
    // EEXIST is accepted so that an existing subfolder is reused; whatever stands at the name is
    // then judged through the opened descriptor.
    if (::mkdirat(parent.fd(), n.constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    const int fd = ::openat(parent.fd(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR ? QStringLiteral("a symbolic link or not a folder")
                                                  : systemError(errno);
    // Inside a private folder only this user can have made it; its own mode does not matter.
    if (const QString reason = unsafeReason(fd, Check::Owned); !reason.isEmpty()) {
        ::close(fd);
        return reason;
    }
    m_fd = fd;
    m_path = parent.filePath(name);
    return {};
}

int WorkFolder::openFile(const QString& name, int flags, mode_t mode) const
{
    return ::openat(m_fd, native(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int WorkFolder::writeNewFile(const QString& name, const QByteArray& text, QString* error) const
{
    removeFile(name);
    // O_EXCL: whatever took the name since (or could not be removed: a folder) is left alone and not written.
    const int fd = openFile(name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    // A nonzero result from writeAll is taken as an error number and turned into the message.
    if (const int failed = Descriptors::writeAll(fd, text + '\n')) {
        *error = systemError(failed);
        ::close(fd);
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    // The descriptor stays open and now belongs to the caller, who must close it.
    return fd;
}

bool WorkFolder::removeFile(const QString& name) const
{
    // ENOENT counts as success because the file is already gone. Without AT_REMOVEDIR, unlinkat
    // refuses to remove a folder.
    return ::unlinkat(m_fd, native(name).constData(), 0) == 0 || errno == ENOENT;
}

bool WorkFolder::holds(const QString& name, int fd) const
{
    struct stat entry
    {
    }, open{};
    // AT_SYMLINK_NOFOLLOW makes a link at name describe the link itself, which then fails S_ISREG
    // even when it points at the open file.
    return ::fstatat(m_fd, native(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           S_ISREG(entry.st_mode) && sameFile(entry, open);
}

bool WorkFolder::pathLeadsHere() const
{
    struct stat byPath
    {
    }, held{};
    // lstat likewise refuses a link standing at the path, even one that leads to the held folder.
    return ::lstat(native(m_path).constData(), &byPath) == 0 && ::fstat(m_fd, &held) == 0 && sameFile(byPath, held);
}

bool WorkFolder::contains(const QString& folder) const
{
    struct stat held
    {
    };
    QString path = resolved(folder);
    // The walk compares the resolved folder, and each folder above it, with the held one by device
    // and inode. When /w is held, the folder /w/a/b is found at its third step. A level that
    // cannot be examined is passed over.
    if (path.isEmpty() || ::fstat(m_fd, &held) != 0)
        return false;
    for (;;) {
        struct stat st
        {
        };
        if (::stat(native(path).constData(), &st) == 0 && sameFile(st, held))
            return true;
        if (path == QLatin1String("/"))
            return false;
        path = parentOf(path);
    }
}

QStringList WorkFolder::entries() const
{
    QStringList names;
    // fdopendir takes over the descriptor it is given; the folder's own one stays with us.
    const int copy = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

void WorkFolder::removeIfFresh(const QStringList& ownNames)
{
    // Only a folder made by makeFresh() is removed; one handed to open() or openSub() never is.
    if (!m_fresh)
        return;
    for (const QString& name : ownNames) {
        // Each name is unlinked as a file. When unlinkat reports EISDIR, the name is removed as a
        // folder instead, which works only when that folder is empty. The marker is removed after
        // the listed names.
        if (::unlinkat(m_fd, native(name).constData(), 0) != 0 && errno == EISDIR)
            ::unlinkat(m_fd, native(name).constData(), AT_REMOVEDIR);
    }
    ::unlinkat(m_fd, MarkedFolder::kMarkerName, 0);
    // Only an empty folder goes; the path was checked to be safe when the folder was made.
    if (pathLeadsHere())
        ::rmdir(native(m_path).constData());
}
