// SPDX-License-Identifier: MIT
#include "core/Paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "core/AppError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Paths {

namespace {

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The files a pattern names: every regular file (or link, or other non-folder entry) of the pattern's
// folder whose name matches its last part, case-sensitively.
QStringList matchingFiles(const QString& pattern)
{
    const QString name = fileNameOf(pattern);
    QString folder = folderOf(pattern);
    if (name.isEmpty())
        return {};
    if (!hasWildcard(name)) {
        QFileInfo info(pattern);
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            return {pattern};
        return {};
    }
    if (folder.isEmpty())
        folder = QStringLiteral("./");
    // "*.*" is the habit of naming every file, also those without a dot.
    const QString filter = name == QLatin1String("*.*") ? QStringLiteral("*") : name;
    const QDir dir(folder);
    const QStringList names = dir.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& n : names)
        paths.append(dir.filePath(n));
    return paths;
}

} // namespace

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

void deleteFiles(const QString& pattern, const YieldFunction& yield)
{
    if (yield)
        yield();
    const QStringList files = matchingFiles(pattern);
    bool allGone = !files.isEmpty();
    // Removing many large files (a run's frames) takes long enough to be felt; the window gets its turn between
    // them when it has waited a while.
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (const QString& file : files) {
        allGone = QFile::remove(file) && allGone;
        if (yield && sinceYield.elapsed() >= 20) {
            yield();
            sinceYield.restart();
        }
    }
    if (!allGone)
        deleteFilesForced(pattern);
}

void deleteFilesForced(const QString& pattern)
{
    for (const QString& file : matchingFiles(pattern)) {
        if (!QFile::remove(file)) {
            QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteOwner);
            QFile::remove(file);
        }
    }
}

void writeResourceFile(const QByteArray& block, const QString& path, const YieldFunction& yield)
{
    if (yield)
        yield();
    if (fileExists(path))
        return;
    QFile file(path);
    // NewOnly: whatever appeared at the path since the test above is left alone too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (fileExists(path))
            return;
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()), 75);
    }
    if (file.write(block) != block.size() || !file.flush())
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()), 75);
}

void writeTextFile(const QString& text, const QString& path)
{
    // Not through a link, and never into a pipe or a device that happens to bear the name: O_NONBLOCK keeps a pipe
    // without a reader from holding the run, and only a regular file is emptied.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const auto fail = [&path](int error) {
        throw AppError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))), 75);
    };
    if (fd < 0)
        fail(errno);
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        fail(error);
    }
    QFile file;
    if (::ftruncate(fd, 0) != 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const int error = errno;
        ::close(fd);
        fail(error);
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("%1: %2").arg(path, file.errorString()), 75);
}

} // namespace Paths
