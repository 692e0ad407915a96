// SPDX-License-Identifier: MIT
#include "video/VideoRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppError.h"
#include "video/FrameSizer.h"
#include "core/Paths.h"
#include "platform/ProgramFolder.h"
#include "video/RunCommands.h"
#include "platform/RunLock.h"
#include "video/RunTools.h"
#include "platform/WorkRoot.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The window's progress bar as the process waits see it.
class ReporterBar : public ProgressBar
{
public:
    explicit ReporterBar(RunReporter& reporter) : m_reporter(reporter) {}
    int value() const override { return m_reporter.progressValue(); }
    void setValue(int value) override { m_reporter.setProgressValue(std::clamp(value, 0, 100)); }
    QString text() const override { return m_reporter.progressText(); }
    void setText(const QString& text) override { m_reporter.setProgressText(text); }

private:
    RunReporter& m_reporter;
};

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

QString skippedSection(const QStringList& skipped)
{
    if (skipped.isEmpty())
        return {};
    constexpr int shown = 20;
    QString text = kCrLf + kCrLf + QStringLiteral("These pictures could not be converted and were left out:");
    for (int i = 0; i < std::min<int>(shown, skipped.size()); ++i)
        text += kCrLf + skipped.at(i);
    if (skipped.size() > shown)
        text += kCrLf + QStringLiteral("... and %1 more.").arg(skipped.size() - shown);
    return text;
}

// A name as one line of text: control characters are shown escaped, the way the converter shows them.
QString oneLine(const QString& name)
{
    QString shown;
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
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString notMade(const QString& why)
{
    return QStringLiteral("The video could not be made.") + kCrLf + why;
}

// Why the converter made no frame, in its own words when it gave any ("<picture>: " is said by the caller).
QString conversionFailure(qint32 code, const QString& errorOutput, const QString& picture)
{
    if (Processes::isFailureCode(code))
        return QStringLiteral("the converter could not be started (error %1)")
            .arg(code - qint32(Processes::kFailureBase));
    QString line = RunCommands::lastErrorLine(errorOutput);
    const QString tool = QLatin1String(RunTools::kConverterName) + QStringLiteral(": ");
    if (line.startsWith(tool))
        line.remove(0, tool.size());
    const QString shown = oneLine(picture) + QStringLiteral(": ");
    if (line.startsWith(shown))
        line.remove(0, shown.size());
    if (!line.isEmpty())
        return line;
    if (code == Processes::kCrashed)
        return QStringLiteral("the converter ended abnormally");
    if (code != 0)
        return QStringLiteral("the converter ended with status %1").arg(code);
    return QStringLiteral("the converter wrote no frame");
}

// The file the encoder fills, created empty under a new name in the video's folder. Unlike a temporary file it gets
// the permissions of an ordinary new file, which the finished video keeps. Unless kept, it is removed again, also
// when the folder was moved meanwhile: the open descriptor still leads to it.
class PartialFile
{
public:
    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile() { discard(); }

    bool reserve(const QString& folder, QString* error)
    {
        discard();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString path = folder + QStringLiteral("/.video-") +
                                 QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".mp4");
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_fd = fd;
                m_path = path;
                return true;
            }
            if (errno != EEXIST) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
        }
        *error = QStringLiteral("no free file name");
        return false;
    }
    QString path() const { return m_path; }
    // The file became the video: it stays.
    void keep()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }
    void discard()
    {
        if (m_fd < 0)
            return;
        struct stat own
        {
        };
        if (::fstat(m_fd, &own) == 0 && own.st_nlink > 0) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd);
            char current[PATH_MAX + 1];
            const ssize_t length = ::readlink(link, current, PATH_MAX);
            const QByteArray where = length > 0 ? QByteArray(current, length) : QFile::encodeName(m_path);
            struct stat there
            {
            };
            if (::lstat(where.constData(), &there) == 0 && there.st_dev == own.st_dev && there.st_ino == own.st_ino)
                ::unlink(where.constData());
        }
        ::close(m_fd);
        m_fd = -1;
        m_path.clear();
    }

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace

VideoRun::VideoRun(RunInputs& inputs, RunReporter& reporter, RunEnvironment environment)
    : m_inputs(inputs), m_reporter(reporter), m_env(std::move(environment))
{
}

QString VideoRun::doneMessage()
{
    return QStringLiteral("Done.") + kCrLf + kCrLf +
           QStringLiteral("Please open with 'Media Player Classic - Home Cinema'") + kCrLf +
           QStringLiteral("(https://github.com/clsid2/mpc-hc)");
}

QString VideoRun::workFolderBusyMessage(const QString& workRoot)
{
    return QStringLiteral("Another video is being made in the work folder %1. Please start again when it is "
                          "finished.")
        .arg(workRoot);
}

void VideoRun::setProgress(double value)
{
    m_reporter.setProgressValue(std::clamp(int(value), 0, 100));
}

void VideoRun::finishWith(RunOutcome& outcome, RunOutcome::Status status, const QString& message)
{
    outcome.status = status;
    outcome.message = message;
    m_reporter.showMessage(message);
}

QString VideoRun::outputPathFor(const QString& firstPicture) const
{
    QString path;
    if (m_inputs.saveToChosenFolder())
        path = Paths::collapseSlashes(m_inputs.outputFolder() + QStringLiteral("/video.mp4"));
    else if (m_inputs.saveBesideFirstPicture())
        path = Paths::collapseSlashes(Paths::folderOf(firstPicture) + QStringLiteral("/video.mp4"));
    // A folder typed as a relative path is taken from the current folder, and every message names the real place.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

RunOutcome VideoRun::startVideo(bool& busyFlag)
{
    RunOutcome outcome;
    if (busyFlag)
        return outcome;
    busyFlag = true;
    struct ClearBusy
    {
        bool& flag;
        ~ClearBusy() { flag = false; }
    } clearBusy{busyFlag};

    // The delay of the selected mode goes to the encoder as its rate: it must be a number above zero.
    const bool slow = m_inputs.slowSelected();
    const QString secondsPerPicture = m_inputs.secondsPerPicture();
    const QString picturesPerSecond = m_inputs.picturesPerSecond();
    if (!RunCommands::isPositiveNumber(slow ? secondsPerPicture : picturesPerSecond)) {
        finishWith(outcome, RunOutcome::Status::Invalid, QStringLiteral("You must enter a delay."));
        return outcome;
    }
    m_reporter.yield();
    if (m_inputs.pictureCount() < 1) {
        finishWith(outcome, RunOutcome::Status::Invalid, QStringLiteral("No files added."));
        return outcome;
    }
    if (!Paths::folderExists(m_inputs.outputFolder()) && !m_inputs.saveBesideFirstPicture()) {
        finishWith(outcome, RunOutcome::Status::Invalid,
                   QStringLiteral("Folder does not exist. Please select another folder."));
        return outcome;
    }

    QString workRoot = m_env.workRoot;
    if (workRoot.isEmpty()) {
        const WorkRoot::Location location = WorkRoot::locate();
        if (!location.ok()) {
            finishWith(outcome, RunOutcome::Status::Refused, location.error);
            return outcome;
        }
        workRoot = location.path;
    }
    RunLock lock(workRoot);
    if (!lock.tryLock()) {
        finishWith(outcome, RunOutcome::Status::Refused,
                   lock.heldByAnother()
                       ? workFolderBusyMessage(workRoot)
                       : QStringLiteral("The work folder %1 cannot be used: %2").arg(workRoot, lock.errorString()));
        return outcome;
    }

    m_reporter.setPointer(WindowPointer::Busy);
    work(outcome, workRoot, slow, RunCommands::rateText(slow, secondsPerPicture, picturesPerSecond));
    // The work folder is free again while the user reads the message.
    lock.unlock();
    m_reporter.setPointer(WindowPointer::Default);
    m_reporter.setProgressValue(0);
    m_reporter.setProgressText(QStringLiteral("Progress Bar"));
    m_reporter.showMessage(outcome.message);
    return outcome;
}

void VideoRun::work(RunOutcome& outcome, const QString& workRoot, bool slow, const QString& rate)
{
    ErrorTrap trap(m_reporter, ErrorReport::formLocation(QStringLiteral("PushButton2_Click")));
    const Paths::YieldFunction yield = [this] { m_reporter.yield(); };
    Processes shell(yield, m_env.pollIntervalMs);
    ReporterBar bar(m_reporter);

    const QString frames = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kFrameFolder);
    const QString marker = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kMarker);
    const QString script = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kScript);
    const QString log = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kLog);
    const QString outputLink = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kOutputLink);
    const QString converter =
        RunTools::converterPath(m_env.programFolder.isEmpty() ? ProgramFolder::path() : m_env.programFolder);
    const QString encoder = RunTools::findEncoder(m_env.encoder);
    outcome.status = RunOutcome::Status::Failed;

    // Without its tools the run would convert every picture for nothing.
    if (encoder.isEmpty()) {
        outcome.message =
            notMade(QStringLiteral("The encoder \"%1\" was not found. Please install ffmpeg.").arg(m_env.encoder));
        return;
    }
    if (hasLineBreak(encoder)) {
        // The encoder script is two lines; a path that breaks a line cannot be part of it.
        outcome.message = notMade(QStringLiteral("The encoder's path %1 holds a line break.").arg(oneLine(encoder)));
        return;
    }
    const QFileInfo converterInfo(converter);
    if (!converterInfo.exists()) {
        outcome.message = notMade(QStringLiteral("The picture converter %1 is missing.").arg(converter));
        return;
    }
    if (!converterInfo.isFile() || !converterInfo.isExecutable()) {
        outcome.message = notMade(
            QStringLiteral("The picture converter %1 cannot be run: it is not an executable file.").arg(converter));
        return;
    }

    // The video's folder is known from the start: one that cannot take the video is refused before any picture
    // is converted. Nothing is left in it meanwhile, in case the program is closed during the conversions.
    QString outputPath;
    trap.line(116, [&] { outputPath = outputPathFor(m_inputs.picture(1)); });
    outcome.videoPath = outputPath;
    if (outputPath.isEmpty()) {
        outcome.message = notMade(QStringLiteral("No output folder was chosen."));
        return;
    }
    const QString outputFolder = QFileInfo(outputPath).absolutePath();
    QString reserveError;
    PartialFile partial;
    if (!partial.reserve(outputFolder, &reserveError)) {
        outcome.message =
            notMade(QStringLiteral("Cannot write into the folder %1: %2").arg(outputFolder, reserveError));
        return;
    }
    partial.discard();

    QString addressWidth;
    trap.line(100, [&] { addressWidth = RunTools::addressWidth(); });
    trap.line(102, [&] {
        if (!Paths::fileExists(frames) && !QDir().mkpath(frames))
            throw AppError(QStringLiteral("%1: cannot create the folder").arg(frames), 75);
    });
    // Anything left in the frame folder belongs to an earlier run.
    trap.line(104, [&] { Paths::deleteFiles(frames + QStringLiteral("/*.*"), yield); });

    const int count = m_inputs.pictureCount();
    int quality = 8;
    trap.line(106, [&] { quality = RunCommands::qualityNumber(m_inputs.quality(), m_inputs.qualityMaximum()); });

    // Frames are numbered over the pictures that converted: the encoder stops reading at the first gap.
    int made = 0;
    for (int i = 1; i <= count; ++i) {
        QString picture;
        trap.line(108, [&] { picture = m_inputs.picture(i); });
        trap.line(110, [&] { setProgress(double(i) / count * 100.0); });
        trap.line(112, [&] {
            m_reporter.setProgressText(QStringLiteral("Processing: ") + oneLine(Paths::fileNameOf(picture)));
        });
        trap.line(114, [&] { m_reporter.yield(); });
        trap.line(118, [&] {
            const QString frame = frames + QLatin1Char('/') + RunCommands::frameName(made + 1);
            const RunCommands::Command command = RunCommands::converterCommand(converter, frame, picture);
            QString errorOutput;
            const qint32 code = shell.runAndWait(command.program, command.arguments, &bar, m_reporter.progressText(),
                                                 m_reporter.progressValue(), count, &errorOutput);
            if (code == 0 && fileSize(frame) > 0) {
                ++made;
            } else {
                Paths::deleteFiles(frame);
                outcome.skipped.append(oneLine(picture) + QStringLiteral(": ") +
                                       conversionFailure(code, errorOutput, picture));
            }
        });
        trap.line(120, [&] { m_reporter.yield(); });
    }

    // SLOW videos close on a black frame, after the last picture that made it.
    if (slow && addressWidth == QLatin1String("64") && made > 0) {
        const QString black = frames + QStringLiteral("/image_1.jpg");
        const QString frame = frames + QLatin1Char('/') + RunCommands::frameName(made + 1);
        trap.line(122, [&] { Paths::writeResourceFile(RunTools::blackBitmap(), black, yield); });
        trap.line(124, [&] {
            const RunCommands::Command command = RunCommands::converterCommand(converter, frame, black);
            const qint32 code = shell.runAndWait(command.program, command.arguments, &bar, m_reporter.progressText(),
                                                 m_reporter.progressValue(), count);
            if (code == 0 && fileSize(frame) > 0)
                ++made;
            else
                Paths::deleteFiles(frame);
        });
        trap.line(126, [&] { Paths::deleteFiles(black, yield); });
    }

    trap.line(128, [&] { m_reporter.setProgressText(QStringLiteral("Processing: output video")); });
    int height = 0, width = 0;
    if (made > 0) {
        FrameSizer sizer(frames, m_reporter);
        trap.line(130, [&] { sizer.largestSize(made, height, width); });
        // yuv420p needs even sides.
        width -= width % 2;
        height -= height % 2;
        if (width > 0 || height > 0) {
            width = std::max(width, 2);
            height = std::max(height, 2);
            trap.line(132, [&] { sizer.resizeAll(made, height, width, count); });
        }
    }
    outcome.frames = made;

    const QString folderGone =
        notMade(QStringLiteral("The folder %1 was removed or renamed during the run.").arg(outputFolder));
    if (made == 0) {
        outcome.message = notMade(QStringLiteral("None of the pictures could be converted."));
    } else if (width == 0) {
        outcome.message = notMade(QStringLiteral("The frames could not be measured."));
    } else if (!Paths::folderExists(outputFolder)) {
        outcome.message = folderGone;
    } else if (!partial.reserve(outputFolder, &reserveError)) {
        outcome.message =
            notMade(QStringLiteral("Cannot write into the folder %1: %2").arg(outputFolder, reserveError));
    } else {
        // The script names the video's folder through a link in the work folder, so that no name the user chose
        // appears in it: whatever the folder's name holds (a line break too), the script stays two plain lines.
        // Where no link can be made, the quoted path serves as well.
        QString encoderOutput = partial.path();
        QFile::remove(outputLink);
        if (QFile::link(outputFolder, outputLink))
            encoderOutput =
                QLatin1String(RunCommands::kOutputLink) + QLatin1Char('/') + QFileInfo(partial.path()).fileName();
        const QStringList arguments = RunCommands::encoderArguments(rate, quality, encoderOutput);
        bool written = trap.line(134, [&] { Paths::writeTextFile(QStringLiteral("jpg2avi"), marker); });
        written = trap.line(136, [&] {
            Paths::writeTextFile(RunCommands::encoderScript(encoder, arguments), script);
        }) && written;
        qint32 code = Processes::failureCode(Processes::kFileNotFound);
        if (written)
            trap.line(138, [&] { code = shell.openAndWait(QLatin1Char('"') + script + QLatin1Char('"'), workRoot); });
        // The script removes the marker as its last step, and the wait above lasted until the script ended; a
        // marker that is still there will not go away by waiting.
        trap.line(140, [&] { Paths::deleteFiles(marker); });

        QString lastLine;
        {
            QFile logFile(log);
            if (logFile.open(QIODevice::ReadOnly))
                lastLine = RunCommands::lastErrorLine(QString::fromLocal8Bit(logFile.readAll()));
        }
        // The encoder names the file it was told to write; the user knows it as the video.
        lastLine.replace(encoderOutput, outputPath);
        constexpr int signalBase = 128; // sh's status for a program ended by a signal: 128 + its number
        if (Processes::isFailureCode(code)) {
            outcome.message = notMade(QStringLiteral("The encoder could not be started (error %1).")
                                          .arg(code - qint32(Processes::kFailureBase)));
        } else if (code > signalBase && code <= signalBase + 64) {
            const int signal = code - signalBase;
            outcome.message = notMade(QStringLiteral("ffmpeg was stopped by signal %1 (%2).")
                                          .arg(signal)
                                          .arg(QString::fromLocal8Bit(strsignal(signal))));
        } else if (code != 0 || fileSize(partial.path()) <= 0) {
            // ffmpeg ends with 255 after a signal it caught (and logs that only above the error level).
            constexpr int caughtSignal = 255;
            if (!Paths::folderExists(outputFolder))
                outcome.message = folderGone;
            else if (!lastLine.isEmpty())
                outcome.message = notMade(QStringLiteral("ffmpeg: ") + lastLine);
            else if (code == caughtSignal)
                outcome.message = notMade(QStringLiteral("ffmpeg was interrupted by a signal."));
            else
                outcome.message = notMade(QStringLiteral("ffmpeg ended with status %1.").arg(code));
        } else if (std::rename(QFile::encodeName(partial.path()).constData(),
                               QFile::encodeName(outputPath).constData()) != 0) {
            const int error = errno;
            outcome.message = Paths::folderExists(outputFolder)
                                  ? notMade(QStringLiteral("The finished video could not be renamed to %1: %2.")
                                                .arg(outputPath, QString::fromLocal8Bit(std::strerror(error))))
                                  : folderGone;
        } else {
            partial.keep();
            outcome.status = RunOutcome::Status::Succeeded;
            outcome.message = doneMessage();
        }
    }
    outcome.message += skippedSection(outcome.skipped);

    trap.line(142, [&] { Paths::deleteFiles(frames + QStringLiteral("/*.*"), yield); });
    trap.line(144, [&] { Paths::deleteFiles(script, yield); });
    trap.line(146, [&] { Paths::deleteFiles(log, yield); });
    QFile::remove(outputLink);
}
