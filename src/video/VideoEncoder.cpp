// SPDX-License-Identifier: MIT
#include "video/VideoEncoder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Paths.h"
#include "external/Processes.h"
#include "platform/WorkFolder.h"
#include "video/EncoderProgress.h"
#include "video/FrameFeeder.h"
#include "video/FrameLimits.h"
#include "video/RunCommands.h"
#include "video/RunMessages.h"
#include "video/RunProgress.h"
#include "video/RunReportLines.h"
#include "video/VideoCheck.h"

using namespace RunMessages;

VideoEncoder::VideoEncoder(Processes& processes, RunProgress& progress, const WorkFolder& runFolder, Settings settings)
    : m_processes(processes), m_progress(progress), m_runFolder(runFolder), m_settings(std::move(settings)),
      m_videoFolder(QFileInfo(m_settings.videoPath).absolutePath())
{
}

VideoEncoder::~VideoEncoder()
{
    abandonStream();
    removeWorkFiles();
}

StageResult VideoEncoder::reserve()
{
    QString error;
    if (!m_partial.reserve(m_videoFolder, &error))
        return StageResult::stopped(cannotWrite(m_videoFolder, error));
    // Should the program be killed, its next start finds the partial video through this.
    const int record = m_runFolder.writeNewFile(QLatin1String(RunCommands::kVideoFolderRecord),
                                                QFile::encodeName(m_videoFolder), &error);
    if (record >= 0)
        ::close(record);
    return StageResult::ok();
}

// The script names the partial video through a link in the run's folder, so that no name the user chose appears
// in it: whatever the folder's name holds (a line break too), the script stays two plain lines. Where no link can
// be made, the path serves as well.
QString VideoEncoder::outputName()
{
    const QLatin1String link(RunCommands::kOutputLink);
    const QString folder = m_partial.encoderFolder();
    m_runFolder.removeFile(link);
    m_encoderOutput =
        ::symlinkat(QFile::encodeName(folder).constData(), m_runFolder.fd(), RunCommands::kOutputLink) == 0
            ? link + QLatin1Char('/') + QLatin1String(PartialVideo::kFileName)
            : folder + QLatin1Char('/') + QLatin1String(PartialVideo::kFileName);
    return m_encoderOutput;
}

// sh ends with the run's thread (Processes), and the encoder it starts ends with sh, through setpriv: a program
// killed mid-run leaves no encoder writing on for no one. Without setpriv the encoder runs as ever.
QString VideoEncoder::parentDeathGuard()
{
    static const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    return setpriv;
}

// Writes the marker and the script jpg2avi.sh, the record of what the encoder is asked to do; the script stays open
// in scriptFd, so that it can be checked to be the same file right before it runs. Without either the encoder
// cannot run: the run stops.
StageResult VideoEncoder::writeScript(QSize frameSize, int* scriptFd)
{
    const QStringList arguments = RunCommands::encoderArguments(m_settings.rate, m_settings.quality, outputName(),
                                                                FrameLimits::isLarge(frameSize), true, frameSize,
                                                                m_settings.keyframes);
    QString error;
    const int marker = m_runFolder.writeNewFile(QLatin1String(RunCommands::kMarker), "jpg2avi", &error);
    if (marker < 0)
        return StageResult::stoppedAt(
            RunReportLines::kWriteMarker,
            QStringLiteral("%1: %2").arg(m_runFolder.filePath(QLatin1String(RunCommands::kMarker)), error),
            stageStopped(QStringLiteral("the encoder's marker could not be written.")));
    ::close(marker);
    *scriptFd = m_runFolder.writeNewFile(
        QLatin1String(RunCommands::kScript),
        RunCommands::encoderScript(m_settings.encoder, arguments, parentDeathGuard()).toUtf8(), &error);
    if (*scriptFd < 0) {
        m_runFolder.removeFile(QLatin1String(RunCommands::kMarker));
        return StageResult::stoppedAt(
            RunReportLines::kWriteScript,
            QStringLiteral("%1: %2").arg(m_runFolder.filePath(QLatin1String(RunCommands::kScript)), error),
            stageStopped(QStringLiteral("the encoder script could not be written.")));
    }
    return StageResult::ok();
}

// sh reads the script by its name, in the run's folder. That is sound as long as nothing but this user can change
// what the name leads to: the folder was made for this run inside a checked work root, the script was made new
// through the folder's descriptor, and right before sh starts both are checked again (the path still leads to the
// folder held, the name to the file written). Giving sh the script on its standard input instead would hand the
// rest of it to the encoder as well, which reads commands from there.
std::unique_ptr<QProcess> VideoEncoder::startScript(int scriptFd, qint32* failure) const
{
    if (!m_runFolder.pathLeadsHere() || !m_runFolder.holds(QLatin1String(RunCommands::kScript), scriptFd)) {
        *failure = Processes::notStartedCode(Processes::kFileNotFound);
        return nullptr;
    }
    return m_processes.startScript(QLatin1String(RunCommands::kScript), m_runFolder.path(), failure);
}

// The frame size is known before the first picture is converted: the encoder starts at once and takes each frame
// as soon as it is made, while the converters go on with the pictures after it.
StageResult VideoEncoder::startStream(QSize frameSize, int capacity)
{
    if (::mkfifoat(m_runFolder.fd(), RunCommands::kFramePipe, 0600) != 0)
        return StageResult::stopped(stageStopped(QStringLiteral("the encoder's frame pipe could not be made (%1).")
                                                     .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const StageResult written = writeScript(frameSize, &m_scriptFd);
    if (!written.done()) {
        removeWorkFiles();
        return written;
    }
    qint32 failure = 0;
    m_script = startScript(m_scriptFd, &failure);
    if (!m_script) {
        abandonStream();
        return failure == Processes::kCancelled ? StageResult::cancelled()
                                                : StageResult::stopped(encoderFailure(failure, QString()));
    }
    m_feeder = std::make_unique<FrameFeeder>(m_runFolder.filePath(QLatin1String(RunCommands::kFramePipe)), capacity);
    m_written = std::make_unique<EncoderProgress>(m_runFolder.filePath(QLatin1String(RunCommands::kProgress)),
                                                  VideoCheck::framesPerSecond(m_settings.rate), partialPath());
    return StageResult::ok();
}

qint64 VideoEncoder::framesWritten(qint64 frames)
{
    return m_written ? m_written->written(frames) : 0;
}

bool VideoEncoder::feed(const QByteArray& frame, int repeats)
{
    if (!m_feeder)
        return false;
    FrameFeeder::Added added = FrameFeeder::Added::Full;
    // An encoder that ended without reading (it failed at its start) would leave the frames waiting for ever.
    const bool ended = !m_processes.waitUntil([&](int slice) {
        added = m_feeder->add(frame, repeats, slice);
        return added != FrameFeeder::Added::Full || m_script->waitForFinished(0);
    });
    return !ended && added == FrameFeeder::Added::Queued;
}

void VideoEncoder::abandonStream()
{
    // The encoder goes first: a feeder that ended first would end the encoder's input, and the encoder would
    // finish a video of the frames so far.
    if (m_script)
        Processes::end(*m_script);
    m_script.reset();
    m_feeder.reset();
    m_written.reset();
    if (m_scriptFd >= 0)
        ::close(m_scriptFd);
    m_scriptFd = -1;
    // The script that was ended could not remove its marker; the pipe goes with the encoder that read it.
    m_runFolder.removeFile(QLatin1String(RunCommands::kMarker));
    m_runFolder.removeFile(QLatin1String(RunCommands::kFramePipe));
    m_partial.clear();
}

StageResult VideoEncoder::finishStream(int frames)
{
    m_feeder->finish();
    m_progress.beginFinishing(frames);
    const Processes::TickFunction ticks = m_progress.finishingTicks([this, frames] { return framesWritten(frames); });
    const qint32 code = m_processes.wait(*m_script, ticks);
    m_script.reset();
    const int fed = m_feeder->fed();
    m_feeder.reset();
    ::close(m_scriptFd);
    m_scriptFd = -1;
    if (code == 0)
        ticks(0);
    StageResult result = ended(code);
    // The encoder's own failure says more than the frames it did not take.
    if (result.done() && fed != frames)
        result = StageResult::stopped(
            encoderFailure(code, QStringLiteral("it took %1 of the %2 frames").arg(fed).arg(frames)));
    return result;
}

// The encoder has ended (or could not start): what it said, and whether it made the video.
StageResult VideoEncoder::ended(qint32 code)
{
    // The script removes the marker as its last step, and the wait lasted until the script ended; a marker that is
    // still there will not go away by waiting.
    m_runFolder.removeFile(QLatin1String(RunCommands::kMarker));
    if (code == Processes::kCancelled)
        return StageResult::cancelled();
    QString lastLine;
    QFile log;
    const int logFd = m_runFolder.openFile(QLatin1String(RunCommands::kLog), O_RDONLY | O_NONBLOCK);
    if (logFd >= 0 && !log.open(logFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        ::close(logFd);
    if (log.isOpen())
        lastLine = RunCommands::lastErrorLine(QString::fromLocal8Bit(log.readAll()));
    // The encoder names the file it was told to write; the user knows it as the video.
    lastLine.replace(m_encoderOutput, m_settings.videoPath);
    const bool signalled = code > 128 && code <= 128 + 64;
    if (Processes::isNotStarted(code) || signalled)
        return StageResult::stopped(encoderFailure(code, lastLine));
    if (code != 0 || m_partial.size() <= 0)
        return StageResult::stopped(Paths::folderExists(m_videoFolder) ? encoderFailure(code, lastLine)
                                                                       : folderGone(m_videoFolder));
    return StageResult::ok();
}

StageResult VideoEncoder::place()
{
    QString placedAs;
    const int error =
        m_partial.place(m_videoFolder, QFileInfo(m_settings.videoPath).fileName(), m_settings.replace, &placedAs);
    if (error == 0) {
        m_placedPath = QFileInfo(m_settings.videoPath).absolutePath() + QLatin1Char('/') + placedAs;
        return StageResult::ok();
    }
    if (error == EEXIST && !m_settings.replace)
        return StageResult::stopped(notMade(alreadyExists(m_settings.videoPath)));
    if (error == ENOENT || !Paths::folderExists(m_videoFolder))
        return StageResult::stopped(folderGone(m_videoFolder));
    return StageResult::stopped(notMade(QStringLiteral("The finished video could not be renamed to %1: %2.")
                                            .arg(m_settings.videoPath, QString::fromLocal8Bit(std::strerror(error)))));
}

// The script, log, progress and link are the encoder's; they go with it (and with the run's folder at the latest).
void VideoEncoder::removeWorkFiles() const
{
    for (const char* name : {RunCommands::kMarker, RunCommands::kScript, RunCommands::kLog, RunCommands::kProgress,
                             RunCommands::kOutputLink, RunCommands::kFramePipe})
        m_runFolder.removeFile(QLatin1String(name));
}
