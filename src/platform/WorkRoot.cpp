// SPDX-License-Identifier: MIT
#include "platform/WorkRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Makes the private folder when it is missing. Its mode is set through the descriptor once the folder proved to
// be this user's: the umask may have taken bits away that its owner needs.
void makePrivateFolder(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0)
        return;
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0700);
    if (fd >= 0)
        ::close(fd);
}

WorkRoot::Location opened(WorkFolder folder)
{
    WorkRoot::Location location;
    location.path = folder.path();
    location.folder = std::move(folder);
    return location;
}

} // namespace

QString WorkRoot::privateFolderIn(const QString& tempFolder)
{
    return withoutTrailingSlash(tempFolder) + QStringLiteral("/pictoreel-") + QString::number(::geteuid());
}

WorkRoot::Location WorkRoot::locate()
{
    WorkFolder folder;
    const QString temp = qEnvironmentVariable("TEMP");
    // A relative TEMP is taken from the current folder, once: the run hands the path to the programs it starts.
    if (!temp.isEmpty() && folder.open(QFileInfo(temp).absoluteFilePath()).isEmpty())
        return opened(std::move(folder));

    const QString systemTemp = withoutTrailingSlash(QFileInfo(QDir::tempPath()).absoluteFilePath());
    const QString shared = privateFolderIn(systemTemp);
    makePrivateFolder(shared);
    const QString reason = folder.open(shared);
    if (reason.isEmpty())
        return opened(std::move(folder));
    // Someone else's folder, or a link, at our name must not keep this user from making videos.
    const QString parent = WorkFolder::placeUnsafeReason(systemTemp).isEmpty() ? systemTemp : QStringLiteral("/tmp");
    const QString freshReason = folder.makeFresh(parent);
    if (freshReason.isEmpty())
        return opened(std::move(folder));
    Location failed;
    failed.error = QStringLiteral("The work folder %1 is not safe to use (%2), and no other could be made in %3: %4.")
                       .arg(shared, reason, parent, freshReason);
    return failed;
}
