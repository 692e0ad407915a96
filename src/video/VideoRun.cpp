#include "VideoRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

#include "AppError.h"
#include "FrameSizer.h"
#include "Main.h"
#include "ProgramFolder.h"
#include "RunCommands.h"
#include "RunLock.h"
#include "RunTools.h"
#include "WorkRoot.h"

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

QString notMade(const QString& why)
{
    return QStringLiteral("The video could not be made.") + kCrLf + why;
}

// Why the converter made no frame, in its own words when it gave any ("<picture>: " is said by the caller).
QString conversionFailure(qint32 code, const QString& errorOutput, const QString& picture)
{
    if (Shell32::isFailureCode(code))
        return QStringLiteral("the converter could not be started (error %1)")
            .arg(code - qint32(Shell32::kFailureBase));
    QString line = RunCommands::lastErrorLine(errorOutput);
    const QString tool = QLatin1String(RunTools::kConverterName) + QStringLiteral(": ");
    if (line.startsWith(tool))
        line.remove(0, tool.size());
    if (line.startsWith(picture + QStringLiteral(": ")))
        line.remove(0, picture.size() + 2);
    if (!line.isEmpty())
        return line;
    if (code == Shell32::kCrashed)
        return QStringLiteral("the converter ended abnormally");
    if (code != 0)
        return QStringLiteral("the converter ended with status %1").arg(code);
    return QStringLiteral("the converter wrote no frame");
}

// Creates an empty file of a new name in the folder for the encoder to fill. Unlike a temporary file it gets
// the permissions of an ordinary new file, which the finished video keeps.
QString reservePartial(const QString& folder, QString* error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + QStringLiteral("/.video-") +
                             QString::number(QRandomGenerator::global()->generate(), 16) + QStringLiteral(".mp4");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path)) {
            *error = file.errorString();
            return {};
        }
    }
    *error = QStringLiteral("no free file name");
    return {};
}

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
    if (m_inputs.option3Selected())
        path = Main::CollapseBackslashes(m_inputs.text3() + QStringLiteral("/video.mp4"));
    else if (m_inputs.option4Selected())
        path = Main::CollapseBackslashes(Main::FolderOf(firstPicture) + QStringLiteral("/video.mp4"));
    return path;
}

RunOutcome VideoRun::PushButton2_Click(bool& busyFlag)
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
    const QString text1 = m_inputs.text1();
    const QString text2 = m_inputs.text2();
    if (!RunCommands::isPositiveNumber(slow ? text1 : text2)) {
        finishWith(outcome, RunOutcome::Status::Invalid, QStringLiteral("You must enter a delay."));
        return outcome;
    }
    m_reporter.yield();
    if (m_inputs.listCount() < 1) {
        finishWith(outcome, RunOutcome::Status::Invalid, QStringLiteral("No files added."));
        return outcome;
    }
    if (!Main::FolderExists(m_inputs.text3()) && !m_inputs.option4Selected()) {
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
    work(outcome, workRoot, slow, RunCommands::rateText(slow, text1, text2));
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
    const Main::YieldFunction yield = [this] { m_reporter.yield(); };
    Shell32 shell(yield, m_env.pollIntervalMs);
    ReporterBar bar(m_reporter);

    const QString frames = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kFrameFolder);
    const QString marker = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kMarker);
    const QString script = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kScript);
    const QString log = workRoot + QLatin1Char('/') + QLatin1String(RunCommands::kLog);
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
    if (!QFileInfo(converter).isExecutable()) {
        outcome.message = notMade(QStringLiteral("The picture converter %1 is missing.").arg(converter));
        return;
    }

    QString addressWidth;
    trap.line(100, [&] { addressWidth = RunTools::GetAddressWidth(); });
    trap.line(102, [&] {
        if (!Main::FileExists(frames) && !QDir().mkpath(frames))
            throw AppError(QStringLiteral("%1: cannot create the folder").arg(frames), 75);
    });
    // Anything left in the frame folder belongs to an earlier run.
    trap.line(104, [&] { Main::DeleteFiles(frames + QStringLiteral("/*.*"), yield); });

    const int count = m_inputs.listCount();
    int quality = 8;
    trap.line(106, [&] { quality = RunCommands::qualityNumber(m_inputs.sliderValue(), m_inputs.sliderMaximum()); });

    // Frames are numbered over the pictures that converted: the encoder stops reading at the first gap.
    int made = 0;
    QString outputPath;
    for (int i = 1; i <= count; ++i) {
        QString picture;
        trap.line(108, [&] { picture = m_inputs.listText(i); });
        trap.line(110, [&] { setProgress(double(i) / count * 100.0); });
        trap.line(112, [&] { m_reporter.setProgressText(QStringLiteral("Processing: ") + Main::FileNameOf(picture)); });
        trap.line(114, [&] { m_reporter.yield(); });
        if (i == 1)
            trap.line(116, [&] { outputPath = outputPathFor(picture); });
        trap.line(118, [&] {
            const QString frame = frames + QLatin1Char('/') + RunCommands::frameName(made + 1);
            const RunCommands::Command command = RunCommands::converterCommand(converter, frame, picture);
            QString errorOutput;
            const qint32 code = shell.RunAndWait(command.program, command.arguments, &bar, m_reporter.progressText(),
                                                 m_reporter.progressValue(), count, &errorOutput);
            if (code == 0 && fileSize(frame) > 0) {
                ++made;
            } else {
                Main::DeleteFiles(frame);
                outcome.skipped.append(picture + QStringLiteral(": ") + conversionFailure(code, errorOutput, picture));
            }
        });
        trap.line(120, [&] { m_reporter.yield(); });
    }

    // SLOW videos close on a black frame, after the last picture that made it.
    if (slow && addressWidth == QLatin1String("64") && made > 0) {
        const QString black = frames + QStringLiteral("/image_1.jpg");
        const QString frame = frames + QLatin1Char('/') + RunCommands::frameName(made + 1);
        trap.line(122, [&] { Main::WriteResourceFile(RunTools::blackBitmap(), black, yield); });
        trap.line(124, [&] {
            const RunCommands::Command command = RunCommands::converterCommand(converter, frame, black);
            const qint32 code = shell.RunAndWait(command.program, command.arguments, &bar, m_reporter.progressText(),
                                                 m_reporter.progressValue(), count);
            if (code == 0 && fileSize(frame) > 0)
                ++made;
            else
                Main::DeleteFiles(frame);
        });
        trap.line(126, [&] { Main::DeleteFiles(black, yield); });
    }

    trap.line(128, [&] { m_reporter.setProgressText(QStringLiteral("Processing: output video")); });
    int height = 0, width = 0;
    if (made > 0) {
        FrameSizer sizer(frames, m_reporter);
        trap.line(130, [&] { sizer.GetImagesSizes(made, height, width); });
        // yuv420p needs even sides.
        width -= width % 2;
        height -= height % 2;
        if (width > 0 || height > 0) {
            width = std::max(width, 2);
            height = std::max(height, 2);
            trap.line(132, [&] { sizer.MakeSameSizeFrames(made, height, width, count); });
        }
    }
    outcome.frames = made;
    outcome.videoPath = outputPath;

    if (made == 0) {
        outcome.message = notMade(QStringLiteral("None of the pictures could be converted."));
    } else if (width == 0) {
        outcome.message = notMade(QStringLiteral("The frames could not be measured."));
    } else if (outputPath.isEmpty()) {
        outcome.message = notMade(QStringLiteral("No output folder was chosen."));
    } else {
        // The encoder writes beside the video under a name of its own; video.mp4 is replaced only by a complete
        // video. The script runs in the work folder, so the path must not depend on this program's folder.
        const QString absoluteOutput = QFileInfo(outputPath).absoluteFilePath();
        const QString outputFolder = QFileInfo(absoluteOutput).absolutePath();
        QString reserveError;
        const QString partialPath = reservePartial(outputFolder, &reserveError);
        if (partialPath.isEmpty()) {
            outcome.message =
                notMade(QStringLiteral("Cannot write into the folder %1: %2").arg(outputFolder, reserveError));
        } else {
            const QStringList arguments = RunCommands::encoderArguments(rate, quality, partialPath);
            bool written = trap.line(134, [&] { Main::WriteTextFile(QStringLiteral("jpg2avi"), marker); });
            written = trap.line(136, [&] {
                Main::WriteTextFile(RunCommands::encoderScript(encoder, arguments), script);
            }) && written;
            qint32 code = Shell32::failureCode(Shell32::kFileNotFound);
            if (written)
                trap.line(138,
                          [&] { code = shell.OpenAndWait(QLatin1Char('"') + script + QLatin1Char('"'), workRoot); });
            // The script removes the marker as its last step, and the wait above lasted until the script ended; a
            // marker that is still there will not go away by waiting.
            trap.line(140, [&] { Main::DeleteFiles(marker); });

            QString lastLine;
            {
                QFile logFile(log);
                if (logFile.open(QIODevice::ReadOnly))
                    lastLine = RunCommands::lastErrorLine(QString::fromLocal8Bit(logFile.readAll()));
            }
            if (Shell32::isFailureCode(code)) {
                outcome.message = notMade(QStringLiteral("The encoder could not be started (error %1).")
                                              .arg(code - qint32(Shell32::kFailureBase)));
            } else if (code != 0 || fileSize(partialPath) <= 0) {
                QString why = lastLine.isEmpty() ? QStringLiteral("ffmpeg ended with status %1.").arg(code)
                                                 : QStringLiteral("ffmpeg: ") + lastLine;
                outcome.message = notMade(why);
            } else if (std::rename(QFile::encodeName(partialPath).constData(),
                                   QFile::encodeName(absoluteOutput).constData()) != 0) {
                outcome.message =
                    notMade(QStringLiteral("The finished video could not be renamed to %1.").arg(absoluteOutput));
            } else {
                outcome.status = RunOutcome::Status::Succeeded;
                outcome.message = doneMessage();
            }
            QFile::remove(partialPath);
        }
    }
    outcome.message += skippedSection(outcome.skipped);

    trap.line(142, [&] { Main::DeleteFiles(frames + QStringLiteral("/*.*"), yield); });
    trap.line(144, [&] { Main::DeleteFiles(script, yield); });
    trap.line(146, [&] { Main::DeleteFiles(log, yield); });
}
