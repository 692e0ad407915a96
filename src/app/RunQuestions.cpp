// SPDX-License-Identifier: MIT
#include "app/RunQuestions.h"

#include <QDir>
#include <QFileInfo>

#include "core/Paths.h"
#include "video/RunCommands.h"
#include "video/RunMessages.h"
#include "video/RunRequest.h"
#include "video/VideoRun.h"

namespace {

// Anything under the name, a link that leads nowhere too: renaming over it would take its place.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

QString RunQuestions::inputProblem(const RunRequest& request)
{
    const QString delay = request.slow ? request.secondsPerPicture : request.picturesPerSecond;
    if (!RunCommands::isPositiveNumber(delay))
        return QStringLiteral("You must enter a delay.");
    if (const QString range = RunCommands::delayRangeError(request.slow, RunCommands::numberValue(delay));
        !range.isEmpty())
        return range;
    if (request.pictures.isEmpty())
        return QStringLiteral("No files added.");
    const QString name = request.videoName.trimmed();
    if (name.isEmpty() || name == QLatin1String(".mp4"))
        return QStringLiteral("You must enter a name for the video.");
    if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("The video's name cannot hold a folder: %1").arg(name);
    return {};
}

bool RunQuestions::settlePlace(Dialogs& dialogs, RunRequest& request)
{
    // Without pictures the run says so itself; a folder made for nothing would only be in the way.
    if (request.pictures.isEmpty())
        return true;
    if (!settleFolder(dialogs, request))
        return false;
    const QString video = VideoRun::videoPathOf(request);
    if (video.isEmpty() || !taken(video) || QFileInfo(video).isDir())
        return true;
    switch (dialogs.ask(Dialogs::Question::ReplaceVideo, RunMessages::alreadyExists(video))) {
    case Dialogs::Answer::Replace:
        request.replaceExisting = true;
        return true;
    case Dialogs::Answer::KeepBoth:
        request.videoName = QFileInfo(video).absolutePath() + QLatin1Char('/') + nextFreeName(video);
        request.replaceExisting = false;
        return true;
    default:
        return false;
    }
}

// A chosen folder that is not there: made when the user wants it. One that cannot be made is left to the run, which
// names it in its refusal.
bool RunQuestions::settleFolder(Dialogs& dialogs, const RunRequest& request)
{
    if (!request.saveToChosenFolder || request.outputFolder.trimmed().isEmpty())
        return true;
    const QString folder = QFileInfo(VideoRun::videoPathOf(request)).absolutePath();
    if (Paths::folderExists(folder))
        return true;
    const QString text = QStringLiteral("Folder does not exist: %1\n\nMake it?").arg(folder);
    if (dialogs.ask(Dialogs::Question::MakeFolder, text) != Dialogs::Answer::MakeFolder)
        return false;
    QDir().mkpath(folder);
    return true;
}

bool RunQuestions::mayStop(Dialogs& dialogs, qint64 workedMs, qint64 askAfterMs)
{
    if (workedMs < askAfterMs)
        return true;
    return dialogs.ask(Dialogs::Question::StopRun, QStringLiteral("Stop making the video?")) == Dialogs::Answer::Stop;
}

QString RunQuestions::nextFreeName(const QString& videoPath)
{
    const QFileInfo video(videoPath);
    const QString folder = video.absolutePath() + QLatin1Char('/');
    const QString base = video.completeBaseName();
    const QString suffix = video.suffix().isEmpty() ? QString() : QLatin1Char('.') + video.suffix();
    for (int n = 2;; ++n) {
        const QString name = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!taken(folder + name))
            return name;
    }
}
