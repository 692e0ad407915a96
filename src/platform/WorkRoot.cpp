// SPDX-License-Identifier: MIT
#include "platform/WorkRoot.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString WorkRoot::tempUnsafeReason(const QString& folder)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return systemError(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("writable by other users");
    return {};
}

QString WorkRoot::privateUnsafeReason(const QString& folder)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return systemError(errno);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("owned by another user");
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("its permissions are not 0700");
    return {};
}

QString WorkRoot::privateFolderIn(const QString& tempFolder)
{
    return withoutTrailingSlash(tempFolder) + QStringLiteral("/pictoreel-") + QString::number(::geteuid());
}

WorkRoot::Location WorkRoot::locate()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty() && tempUnsafeReason(temp).isEmpty())
        return {withoutTrailingSlash(temp), {}};

    const QString folder = privateFolderIn(QDir::tempPath());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken bits away; the folder must be usable by its owner.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        return {{}, QStringLiteral("The work folder %1 cannot be created: %2").arg(folder, systemError(errno))};
    }
    const QString reason = privateUnsafeReason(folder);
    if (!reason.isEmpty())
        return {{}, QStringLiteral("The work folder %1 is not safe to use: %2.").arg(folder, reason)};
    return {folder, {}};
}
