#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder::path()
{
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the kernel still knows where the executable lives.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void ProgramFolder::setOverride(const QString& folder)
{
    overrideFolder() = folder;
}
