// SPDX-License-Identifier: MIT
#include "platform/ForeignLinks.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows on one path.
constexpr int kMaxLinks = 40;

// Whether anyone but us (and the administrator) can put an entry into the folder.
bool othersCanWrite(const struct stat& folder)
{
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

QStringList partsOf(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

namespace ForeignLinks {

QString firstOn(const QString& path)
{
    if (path.isEmpty())
        return {};
    // done: the folder reached so far, without links; left: what is still to walk, in order.
    QString done = QStringLiteral("/");
    QStringList left = partsOf(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
    int links = 0;
    while (!left.isEmpty()) {
        const QString part = left.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            done = done == QLatin1String("/") ? done : QFileInfo(done).path();
            continue;
        }
        const QString next = (done == QLatin1String("/") ? done : done + QLatin1Char('/')) + part;
        struct stat entry
        {
        }, folder{};
        if (::lstat(QFile::encodeName(next).constData(), &entry) != 0)
            return {};
        if (!S_ISLNK(entry.st_mode)) {
            done = next;
            continue;
        }
        if (entry.st_uid != ::geteuid() && entry.st_uid != 0 &&
            (::stat(QFile::encodeName(done).constData(), &folder) != 0 || othersCanWrite(folder)))
            return next;
        if (++links > kMaxLinks)
            return {};
        char target[PATH_MAX];
        const ssize_t length = ::readlink(QFile::encodeName(next).constData(), target, sizeof target - 1);
        if (length <= 0)
            return {};
        const QString to = QFile::decodeName(QByteArray(target, length));
        if (QDir::isAbsolutePath(to))
            done = QStringLiteral("/");
        left = partsOf(to) + left;
    }
    return {};
}

QString message(const QString& link)
{
    return QStringLiteral("%1 is a link placed by another user.").arg(link);
}

} // namespace ForeignLinks
