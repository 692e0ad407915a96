// SPDX-License-Identifier: MIT
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}

QString executableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the kernel still knows where the executable lives.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}
} // namespace

QString ProgramFolder::path()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    return resolve(executableFolder());
}

QString ProgramFolder::resolve(const QString& executableFolder)
{
    // The converter beside the executable marks a build folder or a copy kept together in one folder.
    if (QFileInfo(executableFolder + QStringLiteral("/pictoreel-convert")).isFile())
        return executableFolder;
    const QString installed = QDir::cleanPath(executableFolder + QLatin1Char('/') + QLatin1String(kInstalledRelative));
    if (QFileInfo(installed).isDir())
        return installed;
    return executableFolder;
}

void ProgramFolder::setOverride(const QString& folder)
{
    overrideFolder() = folder;
}
