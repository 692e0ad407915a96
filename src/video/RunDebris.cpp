// SPDX-License-Identifier: MIT
#include "video/RunDebris.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/WorkFolder.h"
#include "video/RunCommands.h"

namespace {

using FileId = QPair<quint64, quint64>; // device, inode

FileId idOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// The files any process we may look at has open. A process of another user is hidden from us, but it cannot have
// opened a file of ours that only we created for writing without our leave.
QSet<FileId> openFiles()
{
    QSet<FileId> open;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QDir fds(proc.filePath(pid) + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st
            {
            };
            if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &st) == 0 && S_ISREG(st.st_mode))
                open.insert(idOf(st));
        }
    }
    return open;
}

} // namespace

namespace RunDebris {

bool isFrameFileName(const QString& name)
{
    // The converter writes OUT + ".XXXXXX" (or ".pcXXXXXX" when that is too long); the frame sizer writes
    // "." + frame + ".redrawn" through a save file that adds ".XXXXXX"; a converter running beside others writes
    // ".picture<N>.jpg" (ConverterPool), which becomes a frame once the pictures before it are settled.
    static const QRegularExpression pattern(QStringLiteral(
        "^(image([1-9][0-9]*|_1)\\.jpg(\\.[A-Za-z0-9]{6})?|\\.pc[A-Za-z0-9]{6}|\\.image[1-9][0-9]*\\.jpg\\.redrawn"
        "(\\.[A-Za-z0-9]{6})?|\\.picture[1-9][0-9]*\\.jpg(\\.[A-Za-z0-9]{6})?)$"));
    return pattern.match(name).hasMatch();
}

bool isPartialVideoName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.video-[0-9a-f]{1,8}\\.mp4$"));
    return pattern.match(name).hasMatch();
}

void removeFrames(const WorkFolder& frames, const std::function<void()>& yield)
{
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (const QString& name : frames.entries()) {
        if (!isFrameFileName(name))
            continue;
        frames.removeFile(name);
        // Removing many large frames takes long enough to be felt; the window gets its turn every 20 ms.
        if (yield && sinceYield.elapsed() >= 20) {
            yield();
            sinceYield.restart();
        }
    }
}

void removeWorkFiles(const WorkFolder& root)
{
    for (const char* name : {RunCommands::kMarker, RunCommands::kScript, RunCommands::kLog, RunCommands::kProgress,
                             RunCommands::kOutputLink, RunCommands::kFramePipe})
        root.removeFile(QLatin1String(name));
}

void removeStalePartialVideos(const QString& folder, int minimumAgeSeconds)
{
    const QDir dir(folder);
    QList<QPair<QString, FileId>> candidates;
    const std::time_t now = std::time(nullptr);
    // The folder may be the pictures' own, with thousands of files: only names like a partial video's are listed.
    const QStringList names =
        dir.entryList({QStringLiteral(".video-*.mp4")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString& name : names) {
        struct stat st
        {
        };
        const QString path = dir.filePath(name);
        if (isPartialVideoName(name) && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && now - st.st_mtime >= minimumAgeSeconds)
            candidates.append({path, idOf(st)});
    }
    if (candidates.isEmpty())
        return;
    const QSet<FileId> open = openFiles();
    for (const auto& [path, id] : candidates) {
        struct stat st
        {
        };
        const QByteArray native = QFile::encodeName(path);
        // Still the same file: a name taken over meanwhile is someone else's.
        if (!open.contains(id) && ::lstat(native.constData(), &st) == 0 && idOf(st) == id)
            ::unlink(native.constData());
    }
}

} // namespace RunDebris
