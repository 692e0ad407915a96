// SPDX-License-Identifier: MIT
#include "app/DesktopFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/AppError.h"

namespace {
QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

QString desktopFolder()
{
    // Qt names $HOME/Desktop even when no such folder exists; a video cannot go there.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return withTrailingSlash(desktop);
    const QString home = QDir::homePath();
    if (!home.isEmpty() && QFileInfo(home).isDir())
        return withTrailingSlash(home);
    throw AppError(QStringLiteral("The desktop folder cannot be found."));
}
