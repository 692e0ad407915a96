// SPDX-License-Identifier: MIT
#include "video/RunMessages.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "external/Processes.h"
#include "video/RunCommands.h"
#include "video/RunTools.h"

namespace RunMessages {

QString done(const QString& videoPath)
{
    return QStringLiteral("Done.\n\nThe video is ready:\n") + videoPath;
}

QString takenName(const QString& wanted, const QString& placed)
{
    return QStringLiteral("Another file took the name %1 during the run; the video was kept as %2.")
        .arg(wanted, placed);
}

QString workFolderBusy(const QString& workRoot)
{
    return QStringLiteral("Another video is being made in the work folder %1. Please start again when it is "
                          "finished.")
        .arg(workRoot);
}

QString notMade(const QString& why)
{
    return QStringLiteral("The video could not be made.\n") + why;
}

QString stageStopped(const QString& why)
{
    return QStringLiteral("The video was not made: ") + why;
}

QString folderGone(const QString& folder)
{
    // This and cannotWrite wrap their text in notMade, so the message starts with "The video could
    // not be made." on its own line.
    return notMade(QStringLiteral("The folder %1 was removed or renamed during the run.").arg(folder));
}

QString cannotWrite(const QString& folder, const QString& why)
{
    return notMade(QStringLiteral("Cannot write into the folder %1: %2").arg(folder, why));
}

QString alreadyExists(const QString& videoPath)
{
    const QFileInfo video(videoPath);
    // The path is split into name and folder. For example, "/home/x/video.mp4" gives "video.mp4
    // already exists in /home/x."
    return QStringLiteral("%1 already exists in %2.").arg(video.fileName(), video.absolutePath());
}

QString folderMissing(const QString& folder)
{
    // An empty folder name would leave a dangling colon, so the sentence drops it.
    if (folder.isEmpty())
        return QStringLiteral("Folder does not exist. Please select another folder.");
    return QStringLiteral("Folder does not exist: %1\nPlease select another folder.").arg(folder);
}

QString outputIsFolder(const QString& videoPath)
{
    return QStringLiteral("%1 is a folder. Please remove or rename it, or choose another folder.").arg(videoPath);
}

QString skippedSection(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return {};
    constexpr int shown = 20;
    QString text = QStringLiteral("\n\nThese pictures could not be converted and were left out:");
    for (int i = 0; i < std::min<int>(shown, skipped.size()); ++i)
        text += QLatin1Char('\n') + skipped.at(i);
    if (skipped.size() > shown)
        text += QStringLiteral("\n... and %1 more.").arg(skipped.size() - shown);
    return text;
}

QString oneLine(const QString& name)
{
    QString shown;
    // Reserving the name's own size is only a lower bound: each escape adds characters.
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            shown += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

bool hasLineBreak(const QString& text)
{
    // Either a carriage return or a newline counts, so a lone "\r" is caught as well.
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Checks go in order: a code for a tool that never started comes first, then the converter's own
// reason, then a crash, then a non-zero status. A zero status with no reason means the converter
// exited normally but wrote no frame.
QString conversionFailure(qint32 code, const QString& reason)
{
    if (Processes::isNotStarted(code))
        return Processes::notStartedText(QLatin1String(RunTools::kConverterName), code);
    if (!reason.isEmpty())
        return oneLine(reason);
    if (code == Processes::kCrashed)
        return QStringLiteral("the converter ended abnormally");
    if (code != 0)
        return QStringLiteral("the converter ended with status %1").arg(code);
    return QStringLiteral("the converter wrote no frame");
}

QString encoderFailure(qint32 code, const QString& lastLine)
{
    constexpr int signalBase = 128; // sh's status for a program ended by a signal: 128 + its number
    // ffmpeg ends with 255 after a signal it caught (and logs that only above the error level).
    constexpr int caughtSignal = 255;
    if (Processes::isNotStarted(code))
        return notMade(
            QStringLiteral("The encoder could not be started (error %1).").arg(Processes::notStartedReason(code)));
    // Codes 129 to 192 are read as 128 plus a signal number. For example, 137 gives "stopped by
    // signal 9" with the system's name for that signal. This check runs before lastLine, so a
    // signal's report wins over whatever the log said last.
    if (code > signalBase && code <= signalBase + 64) {
        const int signal = code - signalBase;
        return notMade(QStringLiteral("ffmpeg was stopped by signal %1 (%2).")
                           .arg(signal)
                           .arg(QString::fromLocal8Bit(strsignal(signal))));
    }
    if (!lastLine.isEmpty())
        return notMade(QStringLiteral("ffmpeg: ") + lastLine);
    // A status of 255 is only worded as an interruption when the log left no last line to show
    // instead.
    if (code == caughtSignal)
        return notMade(QStringLiteral("ffmpeg was interrupted by a signal."));
    // A clean exit with no log line still means no video file came out of the encoder.
    if (code == 0)
        return notMade(QStringLiteral("ffmpeg wrote no video."));
    return notMade(QStringLiteral("ffmpeg ended with status %1.").arg(code));
}

} // namespace RunMessages
