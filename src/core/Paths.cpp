// SPDX-License-Identifier: MIT
#include "core/Paths.h"

#include <QDir>
#include <QFile>

#include "core/AppError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Paths {

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool folderExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString collapseSlashes(const QString& path)
{
    const QChar slash = QLatin1Char('/');
    QString result;
    qsizetype k = 0;
    if (path.startsWith(slash)) {
        while (k < path.size() && path.at(k) == slash)
            ++k;
        result = k >= 2 ? QStringLiteral("//") : QStringLiteral("/");
    }
    result.reserve(path.size());
    while (k < path.size()) {
        result.append(path.at(k));
        if (path.at(k) == slash && k + 1 < path.size() && path.at(k + 1) == slash)
            ++k; // the second of a pair goes
        ++k;
    }
    return result;
}

namespace {

// The home folder of a user named in a "~name" path; empty when there is no such user.
QString homeOfUser(const QString& user)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    while (::getpwnam_r(QFile::encodeName(user).constData(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? QFile::decodeName(found->pw_dir) : QString();
}

} // namespace

QString expandHome(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString home = user.isEmpty() ? QDir::homePath() : homeOfUser(user);
    if (home.isEmpty())
        return path;
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    // A home of "/" would otherwise give "//Videos".
    return home.endsWith(QLatin1Char('/')) && !rest.isEmpty() ? home.chopped(1) + rest : home + rest;
}

void writeResourceFile(const QByteArray& block, const QString& path)
{
    if (fileExists(path))
        return;
    // O_EXCL: whatever appeared at the path since the test above is left alone too. Written by the system's calls,
    // so that a failure says why in the system's words (a full disk is "No space left on device").
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        throw AppError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))), 75);
    }
    qsizetype done = 0;
    int error = 0;
    while (done < block.size() && error == 0) {
        const ssize_t n = ::write(fd, block.constData() + done, size_t(block.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    // A network file system may tell a failed write only at the close.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(path).constData());
        throw AppError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), 75);
    }
}

} // namespace Paths
