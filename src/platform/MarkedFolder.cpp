// SPDX-License-Identifier: MIT
#include "platform/MarkedFolder.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// What the marker holds: a file of that name with other contents is not ours.
constexpr char kMarkerText[] = "pictoreel: a folder of a run; removed when that run has ended\n";
constexpr const char* kPassingName = ".pictoreel-owner.new";
// Our folders hold a frame folder at most: anything deeper is not ours and is left where it is.
constexpr int kMaxDepth = 4;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool removeTreeAt(int parentFd, const char* name, int depth);

// Removes everything in the folder open at fd but the entry keep; the folder itself stays.
void removeContents(int fd, int depth, const char* keep = nullptr)
{
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            (!keep || std::strcmp(entry->d_name, keep) != 0))
            removeTreeAt(fd, entry->d_name, depth + 1);
    }
    ::closedir(dir);
}

bool removeTreeAt(int parentFd, const char* name, int depth)
{
    if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
        return true;
    if ((errno != EISDIR && errno != EPERM) || depth >= kMaxDepth)
        return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    removeContents(fd, depth);
    ::close(fd);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Removes the empty folder name from the parent, only while that name still leads to the folder open at fd: in a
// folder others may write, the name may have been given to another folder meanwhile.
void removeEmptyFolder(int parentFd, const char* name, int fd)
{
    struct stat own
    {
    }, there{};
    if (::fstat(fd, &own) == 0 && ::fstatat(parentFd, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        own.st_dev == there.st_dev && own.st_ino == there.st_ino)
        ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// True when the folder open at fd carries our marker and no live owner holds it; the marker is then locked by
// the caller through *lockFd until it closes it.
bool isStale(int fd, int* lockFd)
{
    const int marker = ::openat(fd, MarkedFolder::kMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (marker < 0)
        return false;
    struct stat st
    {
    };
    char text[sizeof kMarkerText] = {};
    const bool ours = ::fstat(marker, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      st.st_size == qint64(sizeof kMarkerText - 1) &&
                      ::read(marker, text, sizeof text) == ssize_t(sizeof kMarkerText - 1) &&
                      std::memcmp(text, kMarkerText, sizeof kMarkerText - 1) == 0;
    if (!ours || ::flock(marker, LOCK_EX | LOCK_NB) != 0) {
        ::close(marker);
        return false;
    }
    *lockFd = marker;
    return true;
}

} // namespace

MarkedFolder::MarkedFolder(MarkedFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_markerFd(std::exchange(other.m_markerFd, -1)),
      m_parentFd(std::exchange(other.m_parentFd, -1)), m_name(std::move(other.m_name)), m_path(std::move(other.m_path))
{
}

MarkedFolder& MarkedFolder::operator=(MarkedFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_fd = std::exchange(other.m_fd, -1);
        m_markerFd = std::exchange(other.m_markerFd, -1);
        m_parentFd = std::exchange(other.m_parentFd, -1);
        m_name = std::move(other.m_name);
        m_path = std::move(other.m_path);
    }
    return *this;
}

QString MarkedFolder::make(const QString& parent, const QString& prefix)
{
    remove();
    const QByteArray parentName = QFile::encodeName(parent);
    const int parentFd = ::open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return systemError(errno);
    QByteArray pattern = parentName + '/' + QFile::encodeName(prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        const int error = errno;
        ::close(parentFd);
        return systemError(error);
    }
    const QByteArray name = pattern.mid(pattern.lastIndexOf('/') + 1);
    // The folder is opened through the parent held, without following a link: what was made is what is kept.
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    QString error;
    const int markerFd = fd >= 0 ? markInside(fd, &error) : -1;
    if (fd < 0 || markerFd < 0) {
        if (fd < 0)
            error = systemError(errno);
        else
            ::close(fd);
        ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
        ::close(parentFd);
        return error;
    }
    m_fd = fd;
    m_markerFd = markerFd;
    m_parentFd = parentFd;
    m_name = name;
    m_path = QFile::decodeName(pattern);
    return {};
}

int MarkedFolder::markInside(int folderFd, QString* error)
{
    ::unlinkat(folderFd, kPassingName, 0);
    const int fd = ::openat(folderFd, kPassingName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !writeAll(fd, kMarkerText, sizeof kMarkerText - 1) ||
        ::renameat(folderFd, kPassingName, folderFd, kMarkerName) != 0) {
        *error = systemError(errno);
        ::unlinkat(folderFd, kPassingName, 0);
        ::close(fd);
        return -1;
    }
    return fd;
}

void MarkedFolder::remove()
{
    if (m_fd < 0)
        return;
    // Whatever is inside goes first, through the folder's own descriptor; the marker goes last, once closed: a
    // network or FUSE file system keeps a file removed while open under a hidden name, and the folder with it. (A
    // run that finds it unlocked meanwhile takes it for a killed run's and removes the same.)
    removeContents(m_fd, 0, kMarkerName);
    ::close(m_markerFd);
    ::unlinkat(m_fd, kMarkerName, 0);
    removeEmptyFolder(m_parentFd, m_name.constData(), m_fd);
    ::close(m_fd);
    ::close(m_parentFd);
    m_fd = m_markerFd = m_parentFd = -1;
    m_name.clear();
    m_path.clear();
}

int MarkedFolder::removeStale(const QString& parent, const std::function<void(int folderFd)>& beforeRemoval,
                              const char* namePrefix)
{
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return 0;
    DIR* dir = ::fdopendir(::dup(parentFd));
    int removed = 0;
    while (dir) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // The parent may be the pictures' own folder with thousands of files: only folders are looked into.
        if ((entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) || std::strcmp(entry->d_name, ".") == 0 ||
            std::strcmp(entry->d_name, "..") == 0 ||
            (namePrefix && std::strncmp(entry->d_name, namePrefix, std::strlen(namePrefix)) != 0))
            continue;
        const int fd = ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st
        {
        };
        int lockFd = -1;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && isStale(fd, &lockFd)) {
            if (beforeRemoval)
                beforeRemoval(fd);
            // Through the descriptor checked, not the name: the name may lead elsewhere by now. The marker goes
            // last, once closed (see remove()).
            removeContents(fd, 0, kMarkerName);
            ::close(std::exchange(lockFd, -1));
            ::unlinkat(fd, kMarkerName, 0);
            removeEmptyFolder(parentFd, entry->d_name, fd);
            ++removed;
        }
        if (lockFd >= 0)
            ::close(lockFd);
        if (fd >= 0)
            ::close(fd);
    }
    if (dir)
        ::closedir(dir);
    ::close(parentFd);
    return removed;
}
