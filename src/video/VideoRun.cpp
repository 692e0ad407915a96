// SPDX-License-Identifier: MIT
#include "video/VideoRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppError.h"
#include "core/Paths.h"
#include "external/CancelToken.h"
#include "platform/ProgramFolder.h"
#include "platform/RunLock.h"
#include "platform/WorkFolder.h"
#include "platform/WorkRoot.h"
#include "video/ConverterPool.h"
#include "video/FrameFeeder.h"
#include "video/FrameLimits.h"
#include "video/FrameSizer.h"
#include "video/PartialVideo.h"
#include "video/PictureHeaders.h"
#include "video/RunCommands.h"
#include "video/RunDebris.h"
#include "video/RunMessages.h"
#include "video/RunTools.h"
#include "video/VideoCheck.h"
#include "video/VideoFormat.h"

using namespace RunMessages;

namespace {

// The line numbers of the run's error reports. Users see them ("... at line 118"), so each step keeps its number;
// the output path was added to the run later and has the next free number.
enum TrapLine : int {
    kAddressWidth = 100,
    kMakeFrameFolder = 102,
    kClearOldFrames = 104,
    kQuality = 106,
    kReadPicture = 108, // no longer reached: the pictures come with the request
    kItemValue = 110,
    kItemText = 112,
    kYieldBeforeConvert = 114,
    kOutputPath = 116,
    kConvert = 118,
    kYieldAfterConvert = 120,
    kWriteBlackPicture = 122,
    kConvertEndFrame = 124,
    kRemoveBlackPicture = 126,
    kSizingText = 128,
    kMeasureFrames = 130,
    kResizeFrames = 132,
    kWriteMarker = 134,
    kWriteScript = 136,
    kRunScript = 138,
    kRemoveMarker = 140,
    kRemoveFrames = 142,
    kRemoveScript = 144,
    kRemoveLog = 146,
    kRemoveProgress = 148,
};

// pictoreel-convert's status when its output's disk is full: no later picture could be converted either.
constexpr qint32 kConverterDiskFull = 3;

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

QString folderGone(const QString& folder)
{
    return notMade(QStringLiteral("The folder %1 was removed or renamed during the run.").arg(folder));
}

QString cannotWrite(const QString& folder, const QString& why)
{
    return notMade(QStringLiteral("Cannot write into the folder %1: %2").arg(folder, why));
}

} // namespace

// An encoder started before the pictures are converted: it reads the frames from the frame pipe as the run settles
// them (FrameFeeder) and writes its own partial video.
struct VideoRun::EarlyEncoder
{
    PartialVideo partial;
    std::unique_ptr<QProcess> script;
    std::unique_ptr<FrameFeeder> feeder;
    QString encoderOutput;
    int scriptFd = -1;

    // The encoder goes first: a feeder that ended first would end the encoder's input, and the encoder would
    // finish a video of the frames so far.
    ~EarlyEncoder()
    {
        if (script)
            Processes::end(*script);
        feeder.reset();
        if (scriptFd >= 0)
            ::close(scriptFd);
    }
};

VideoRun::VideoRun(RunRequest request, RunReporter& reporter, RunEnvironment environment)
    : m_request(std::move(request)), m_reporter(reporter), m_env(std::move(environment)),
      m_trap(reporter, ErrorReport::windowLocation(QStringLiteral("PushButton2_Click"))), m_progress(reporter),
      m_processes([&reporter] { reporter.yield(); }, m_env.pollIntervalMs, m_env.cancel)
{
}

QString VideoRun::cancelledMessage()
{
    return QStringLiteral("The video was not made: the run was cancelled.");
}

bool VideoRun::cancelled() const
{
    return m_env.cancel && m_env.cancel->isCancelled();
}

QString VideoRun::doneMessage(const QString& videoPath)
{
    return done(videoPath);
}

QString VideoRun::workFolderBusyMessage(const QString& workRoot)
{
    return workFolderBusy(workRoot);
}

RunOutcome VideoRun::run(bool& busyFlag)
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

    if (const QString refusal = checkInput(); !refusal.isEmpty()) {
        outcome.status = RunOutcome::Status::Invalid;
        outcome.message = refusal;
        m_reporter.showMessage(refusal);
        return outcome;
    }
    WorkFolder root = takeWorkRoot(outcome);
    if (!root.isOpen()) {
        m_reporter.showMessage(outcome.message);
        return outcome;
    }
    const QString workRoot = root.path();
    RunLock lock(root);
    if (!lock.tryLock()) {
        outcome.status = RunOutcome::Status::Refused;
        outcome.message =
            lock.heldByAnother()
                ? workFolderBusy(workRoot)
                : QStringLiteral("The work folder %1 cannot be used: %2").arg(workRoot, lock.errorString());
        m_reporter.showMessage(outcome.message);
        return outcome;
    }

    m_reporter.setBusy(true);
    WorkFolder frames;
    WorkFiles files = workFilesIn(workRoot);
    files.rootFolder = &root;
    files.frameFolder = &frames;
    work(outcome, files);
    // The work folder is free again while the user reads the message.
    lock.unlock();
    root.removeIfFresh({QLatin1String(RunLock::kFileName), QLatin1String(RunCommands::kFrameFolder)});
    m_reporter.setBusy(false);
    m_progress.reset();
    m_reporter.showOutcome(outcome);
    return outcome;
}

// The delay of the selected mode goes to the encoder as its rate: it must be a number above zero, in the range the
// encoder handles. Returns why the input is refused, or "".
QString VideoRun::checkInput()
{
    m_slow = m_request.slow;
    const QString seconds = m_request.secondsPerPicture;
    const QString perSecond = m_request.picturesPerSecond;
    const QString delay = m_slow ? seconds : perSecond;
    if (!RunCommands::isPositiveNumber(delay))
        return QStringLiteral("You must enter a delay.");
    if (const QString range = RunCommands::delayRangeError(m_slow, RunCommands::numberValue(delay)); !range.isEmpty())
        return range;
    m_rate = RunCommands::rateText(m_slow, seconds, perSecond);
    m_reporter.yield();
    if (int(m_request.pictures.size()) < 1)
        return QStringLiteral("No files added.");
    if (!Paths::folderExists(Paths::expandHome(m_request.outputFolder)) && !m_request.saveBesideFirstPicture)
        return QStringLiteral("Folder does not exist. Please select another folder.");
    return {};
}

WorkFolder VideoRun::takeWorkRoot(RunOutcome& outcome) const
{
    WorkFolder folder;
    QString error;
    if (!m_env.workRoot.isEmpty()) {
        // A folder the caller chose (tests do): it must still be this user's folder, and no link.
        if (const QString reason = folder.open(m_env.workRoot, WorkFolder::Check::Owned); !reason.isEmpty())
            error = QStringLiteral("The work folder %1 cannot be used: %2").arg(m_env.workRoot, reason);
    } else {
        WorkRoot::Location location = WorkRoot::locate();
        folder = std::move(location.folder);
        error = location.error;
    }
    if (!folder.isOpen()) {
        outcome.status = RunOutcome::Status::Refused;
        outcome.message = error;
    }
    return folder;
}

VideoRun::WorkFiles VideoRun::workFilesIn(const QString& workRoot)
{
    const auto in = [&workRoot](const char* name) { return workRoot + QLatin1Char('/') + QLatin1String(name); };
    return {workRoot,
            in(RunCommands::kFrameFolder),
            in(RunCommands::kMarker),
            in(RunCommands::kScript),
            in(RunCommands::kLog),
            in(RunCommands::kOutputLink),
            in(RunCommands::kProgress)};
}

// Everything between taking the work folder and the final message.
void VideoRun::work(RunOutcome& outcome, const WorkFiles& files)
{
    outcome.status = RunOutcome::Status::Failed;
    Tools tools;
    if (const QString missing = checkTools(tools); !missing.isEmpty()) {
        outcome.message = missing;
        return;
    }
    PartialVideo partial;
    if (const QString refusal = reserveOutput(outcome, partial, *files.rootFolder); !refusal.isEmpty()) {
        outcome.message = refusal;
        return;
    }
    QString addressWidth;
    prepareFrameFolder(files, addressWidth);
    chooseConverterFrame();
    std::unique_ptr<EarlyEncoder> early = startEarlyEncoder(tools, files);
    Conversion conversion = convertPictures(tools, files, early);
    if (!cancelled())
        addEndFrame(conversion, tools, files, addressWidth);
    m_trap.line(kSizingText, [&] { m_progress.setText(QStringLiteral("Processing: output video")); });
    const bool sizing = conversion.made > 0 && m_workDiskFull.isEmpty() && !cancelled();
    Encoding earlyEncoding;
    const bool streamed = early && sizing && finishEarlyEncoder(*early, files, conversion.made, earlyEncoding);
    if (!streamed)
        abandonEarlyEncoder(early, files);
    const QSize size = streamed ? early->feeder->frameSize() : sizing ? sizeFrames(files, conversion.made) : QSize();
    outcome.frames = conversion.made;
    outcome.skipped = conversion.skipped;

    if (cancelled())
        outcome.message = cancelledMessage();
    // A full work folder would cost every later frame: the run stops there, whatever it had made.
    else if (!m_workDiskFull.isEmpty())
        outcome.message = notMade(workFolderFull(files.root, m_workDiskFull));
    else if (conversion.made == 0)
        outcome.message = notMade(QStringLiteral("None of the pictures could be converted."));
    else if (!size.isValid())
        outcome.message = notMade(QStringLiteral("The frames could not be measured."));
    else if (!Paths::folderExists(m_outputFolder))
        outcome.message = folderGone(m_outputFolder);
    else if (streamed)
        finishVideo(outcome, earlyEncoding, early->partial, size);
    else if (QString error; !partial.reserve(m_outputFolder, &error))
        outcome.message = cannotWrite(m_outputFolder, error);
    else
        finishVideo(outcome, encode(tools, files, partial, size, conversion.made), partial, size);
    early.reset();
    outcome.message += skippedSection(outcome.skipped);
    // A cancel that came after the video was in place came too late to stop anything.
    if (cancelled() && !outcome.succeeded()) {
        outcome.status = RunOutcome::Status::Cancelled;
        outcome.message = cancelledMessage();
    }
    cleanUp(files);
}

// Without its tools the run would convert every picture for nothing. Returns why the run cannot go on, or "".
QString VideoRun::checkTools(Tools& tools) const
{
    tools.converter =
        RunTools::converterPath(m_env.programFolder.isEmpty() ? ProgramFolder::path() : m_env.programFolder);
    tools.encoder = RunTools::findEncoder(m_env.encoder);
    if (tools.encoder.isEmpty())
        return notMade(QStringLiteral("The encoder \"%1\" was not found. Please install ffmpeg.").arg(m_env.encoder));
    // The encoder script is two lines; a path that breaks a line cannot be part of it.
    if (hasLineBreak(tools.encoder))
        return notMade(QStringLiteral("The encoder's path %1 holds a line break.").arg(oneLine(tools.encoder)));
    const QFileInfo converter(tools.converter);
    if (!converter.exists())
        return notMade(QStringLiteral("The picture converter %1 is missing.").arg(tools.converter));
    if (!converter.isFile() || !converter.isExecutable())
        return notMade(QStringLiteral("The picture converter %1 cannot be run: it is not an executable file.")
                           .arg(tools.converter));
    return {};
}

// The video's folder is known from the start: one that cannot take the video is refused before any picture is
// converted. Nothing is left in it meanwhile, in case the program is closed during the conversions.
QString VideoRun::reserveOutput(RunOutcome& outcome, PartialVideo& partial, const WorkFolder& root)
{
    m_trap.line(kOutputPath, [&] { m_outputPath = outputPathFor(picture(1)); });
    outcome.videoPath = m_outputPath;
    if (m_outputPath.isEmpty())
        return notMade(QStringLiteral("No output folder was chosen."));
    m_outputFolder = QFileInfo(m_outputPath).absolutePath();
    // The run clears its frames and work files away: a video saved among them would be lost, or clash with them.
    if (root.contains(m_outputFolder))
        return notMade(QStringLiteral("The video cannot be saved inside the work folder %1. Please choose another "
                                      "folder.")
                           .arg(root.path()));
    // The finished video is renamed over video.mp4, which a folder of that name would refuse after the whole
    // encoding. (A link to a folder is replaced, as the rename does not follow it.)
    if (const QFileInfo existing(m_outputPath); existing.isDir() && !existing.isSymLink())
        return notMade(outputIsFolder(m_outputPath));
    RunDebris::removeStalePartialVideos(m_outputFolder);
    QString error;
    if (!partial.reserve(m_outputFolder, &error))
        return cannotWrite(m_outputFolder, error);
    partial.discard();
    return {};
}

QString VideoRun::outputPathFor(const QString& firstPicture) const
{
    QString path;
    if (m_request.saveToChosenFolder)
        path = Paths::collapseSlashes(Paths::expandHome(m_request.outputFolder) + QStringLiteral("/video.mp4"));
    else if (m_request.saveBesideFirstPicture)
        path = Paths::collapseSlashes(Paths::folderOf(firstPicture) + QStringLiteral("/video.mp4"));
    // A folder typed as a relative path is taken from the current folder, and every message names the real place.
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

void VideoRun::prepareFrameFolder(const WorkFiles& files, QString& addressWidth)
{
    const Paths::YieldFunction yield = [this] { m_reporter.yield(); };
    m_trap.line(kAddressWidth, [&] { addressWidth = RunTools::addressWidth(); });
    m_trap.line(kMakeFrameFolder, [&] {
        const QString reason = files.frameFolder->openSub(*files.rootFolder, QLatin1String(RunCommands::kFrameFolder));
        if (!reason.isEmpty())
            throw AppError(QStringLiteral("%1: cannot create the folder (%2)").arg(files.frames, reason), 75);
    });
    // An earlier run that did not end (killed, power lost) left its frames and work files; they go, and nothing
    // else: the folders may hold the user's own files.
    m_trap.line(kClearOldFrames, [&] {
        RunDebris::removeFrames(*files.frameFolder, yield);
        RunDebris::removeWorkFiles(*files.rootFolder);
    });
    m_trap.line(kQuality, [&] { m_quality = RunCommands::qualityNumber(m_request.quality, m_request.qualityMaximum); });
}

// The picture of an item (from 1).
const QString& VideoRun::picture(int item) const
{
    return m_request.pictures.at(item - 1);
}

// The one size of every picture whose header tells it, when a FAST video can take its frames as they are: even
// sides within what H.264 takes, nothing to redraw. Otherwise (or when the user cancels) an empty size. Pictures
// whose headers cannot be read do not count; should one of them convert all the same, its frame is checked anyway.
QSize VideoRun::commonFrameSize()
{
    if (m_slow)
        return {};
    if (m_converterFrame.isValid())
        return m_converterFrame;
    QSize common;
    QElapsedTimer sinceYield;
    sinceYield.start();
    for (int i = 1; i <= int(m_request.pictures.size()); ++i) {
        const QSize size = PictureHeaders::frameSizeOf(picture(i));
        if (size.isValid() && common.isValid() && size != common)
            return {};
        if (size.isValid())
            common = size;
        if (sinceYield.elapsed() >= 10) {
            m_reporter.yield();
            sinceYield.restart();
            if (cancelled())
                return {};
        }
    }
    const bool even = common.width() % 2 == 0 && common.height() % 2 == 0;
    return common.isValid() && even && FrameLimits::fitted(common) == common ? common : QSize();
}

// FAST pictures of one size need no redrawing: the encoder can start at once and take each frame as soon as it is
// made, while the converters go on with the pictures after it. Returns null when the run cannot do so, or when
// anything on the way fails (the frames are then encoded after the conversion, as for any other run).
std::unique_ptr<VideoRun::EarlyEncoder> VideoRun::startEarlyEncoder(const Tools& tools, const WorkFiles& files)
{
    if (!m_env.encodeWhileConverting)
        return nullptr;
    const QSize frameSize = commonFrameSize();
    if (!frameSize.isValid() || cancelled())
        return nullptr;
    auto early = std::make_unique<EarlyEncoder>();
    const WorkFolder& root = *files.rootFolder;
    QString error;
    if (!early->partial.reserve(m_outputFolder, &error))
        return nullptr;
    // prepareFrameFolder cleared the work files of earlier runs, an earlier pipe and progress file among them.
    if (::mkfifoat(root.fd(), RunCommands::kFramePipe, 0600) != 0)
        return nullptr;
    early->encoderOutput = scriptOutputFor(files, early->partial.path(), m_outputFolder);
    const QStringList arguments = RunCommands::encoderArguments(m_rate, m_quality, early->encoderOutput,
                                                                FrameLimits::isLarge(frameSize), true, frameSize);
    qint32 failure = 0;
    if (writeEncoderScript(tools, files, arguments, early->scriptFd))
        early->script = startScript(files, early->scriptFd, &failure);
    if (!early->script) {
        root.removeFile(QLatin1String(RunCommands::kMarker));
        return nullptr;
    }
    early->feeder = std::make_unique<FrameFeeder>(root.filePath(QLatin1String(RunCommands::kFramePipe)), frameSize);
    return early;
}

// Ends the early encoder and removes what it wrote; the frame files are encoded after the conversion instead.
void VideoRun::abandonEarlyEncoder(std::unique_ptr<EarlyEncoder>& early, const WorkFiles& files)
{
    if (!early)
        return;
    early.reset();
    // The script that was ended could not remove its marker; the pipe goes with the encoder that read it.
    files.rootFolder->removeFile(QLatin1String(RunCommands::kMarker));
    files.rootFolder->removeFile(QLatin1String(RunCommands::kFramePipe));
}

// The frames are all made: the encoder gets the end of its input and the bar follows it to its end. False, with the
// encoder ended, when it did not take every frame whole; a failure of the encoder's own is its result.
bool VideoRun::finishEarlyEncoder(EarlyEncoder& early, const WorkFiles& files, int frames, Encoding& encoding)
{
    early.feeder->finish();
    m_progress.showEncoded(0, frames);
    const Processes::TickFunction ticks = m_progress.encodingTicks(files.progress, frames);
    // The frames encoded so far were encoded beside the conversion: the time left counts from here.
    ticks(0);
    m_progress.beginStageHere();
    qint32 code = Processes::notStartedCode(Processes::kFileNotFound);
    m_trap.line(kRunScript, [&] { code = m_processes.wait(*early.script, ticks); });
    early.script.reset();
    const bool whole = early.feeder->fed() == frames && !early.feeder->mismatch();
    if (code == 0 && !whole)
        return false;
    if (code == 0)
        ticks(0);
    encoding = encoderResult(files, code, early.encoderOutput);
    return true;
}

// Frames are numbered over the pictures that converted: the encoder stops reading at the first gap. Converters run
// side by side (ConverterPool), but the run takes their results, numbers the frames and moves the bar in list order.
VideoRun::Conversion VideoRun::convertPictures(const Tools& tools, const WorkFiles& files,
                                               std::unique_ptr<EarlyEncoder>& early)
{
    Conversion conversion;
    const int count = int(m_request.pictures.size());
    m_progress.beginStage();
    ConverterPool::Settings settings;
    settings.converter = tools.converter;
    settings.jobs = m_env.converterJobs > 0 ? m_env.converterJobs : ConverterPool::defaultJobs();
    settings.picturesPerConverter = m_env.picturesPerConverter;
    settings.frameOptions = m_frameOptions;
    ConverterPool pool(m_processes, *files.frameFolder, count, std::move(settings),
                       [this](int item) { return picture(item); });
    for (int i = 1; i <= count && !cancelled(); ++i) {
        m_trap.line(kItemValue, [&] { m_progress.setValue(double(i) / count * 100.0); });
        m_trap.line(kItemText, [&] {
            m_progress.setText(QStringLiteral("Processing: ") + oneLine(Paths::fileNameOf(picture(i))));
        });
        m_trap.line(kYieldBeforeConvert, [&] { m_reporter.yield(); });
        m_trap.line(kConvert, [&] {
            const ConverterPool::Result result = pool.take(i, m_progress.waitTicks(count));
            m_progress.endWait();
            const int made = conversion.made;
            settleConversion(conversion, result, picture(i), files);
            if (early && conversion.made > made)
                early->feeder->add(files.frames + QLatin1Char('/') + RunCommands::frameName(conversion.made));
        });
        // A frame of another size: the video is made from the frame files, after the conversion. (An encoder that
        // stopped reading is waited for at the end: its own failure is the run's.)
        if (early && early->feeder->mismatch())
            abandonEarlyEncoder(early, files);
        m_trap.line(kYieldAfterConvert, [&] { m_reporter.yield(); });
        if (!m_workDiskFull.isEmpty())
            break;
    }
    return conversion;
}

// One picture's converter has ended: its output becomes the next frame, or the picture is skipped.
void VideoRun::settleConversion(Conversion& conversion, const ConverterPool::Result& result, const QString& picture,
                                const WorkFiles& files)
{
    const WorkFolder& folder = *files.frameFolder;
    const QByteArray from = result.outputName.toLocal8Bit();
    const QByteArray to = RunCommands::frameName(conversion.made + 1).toLocal8Bit();
    if (result.code == 0 && fileSize(folder.filePath(result.outputName)) > 0 &&
        ::renameat(folder.fd(), from.constData(), folder.fd(), to.constData()) == 0) {
        ++conversion.made;
        return;
    }
    folder.removeFile(result.outputName);
    if (result.code == Processes::kCancelled)
        return;
    // The converter's reason names the file it wrote; the user knows the frame it was meant to become.
    QString errorOutput = result.errorOutput;
    errorOutput.replace(folder.filePath(result.outputName), folder.filePath(QString::fromLocal8Bit(to)));
    if (result.code == kConverterDiskFull)
        m_workDiskFull = diskFullReason(errorOutput);
    else
        conversion.skipped.append(oneLine(picture) + QStringLiteral(": ") +
                                  conversionFailure(result.code, errorOutput, picture));
}

// SLOW videos close on a black frame, after the last picture that made it.
void VideoRun::addEndFrame(Conversion& conversion, const Tools& tools, const WorkFiles& files,
                           const QString& addressWidth)
{
    if (!m_slow || addressWidth != QLatin1String("64") || conversion.made == 0 || !m_workDiskFull.isEmpty())
        return;
    const Paths::YieldFunction yield = [this] { m_reporter.yield(); };
    const QString black = files.frames + QStringLiteral("/image_1.jpg");
    const QString frame = files.frames + QLatin1Char('/') + RunCommands::frameName(conversion.made + 1);
    m_trap.line(kWriteBlackPicture, [&] { Paths::writeResourceFile(RunTools::blackBitmap(), black, yield); });
    m_trap.line(kConvertEndFrame, [&] {
        const RunCommands::Command command =
            RunCommands::converterCommand(tools.converter, frame, black, m_frameOptions);
        QString errorOutput;
        const qint32 code = m_processes.runAndWait(command.program, command.arguments,
                                                   m_progress.waitTicks(int(m_request.pictures.size())), &errorOutput);
        m_progress.endWait();
        if (code == 0 && fileSize(frame) > 0)
            ++conversion.made;
        else
            files.frameFolder->removeFile(Paths::fileNameOf(frame));
        if (code == kConverterDiskFull)
            m_workDiskFull = diskFullReason(errorOutput);
    });
    m_trap.line(kRemoveBlackPicture, [&] {
        yield();
        files.frameFolder->removeFile(Paths::fileNameOf(black));
    });
}

// The largest frame sets the size, made even for yuv420p and brought within what H.264 takes (FrameLimits); every
// frame is brought to it. An empty size means the frames could not be measured.
QSize VideoRun::sizeFrames(const WorkFiles& files, int made)
{
    int height = 0, width = 0;
    FrameSizer sizer(files.frames, m_reporter, m_progress);
    m_trap.line(kMeasureFrames, [&] { sizer.largestSize(made, height, width); });
    // Frames the converters brought to a frame of their own all have its size already.
    const QSize size =
        m_converterFrame.isValid() && width > 0 ? m_converterFrame : FrameLimits::fitted(QSize(width, height));
    if (!size.isValid())
        return {};
    m_trap.line(kResizeFrames,
                [&] { sizer.resizeAll(made, size.height(), size.width(), int(m_request.pictures.size())); });
    m_workDiskFull = sizer.diskFullReason();
    return size;
}

// The script names the video's folder through a link in the work folder, so that no name the user chose appears in
// it: whatever the folder's name holds (a line break too), the script stays two plain lines. Where no link can be
// made, the quoted path serves as well.
QString VideoRun::scriptOutputFor(const WorkFiles& files, const QString& partialPath, const QString& outputFolder) const
{
    const QLatin1String link(RunCommands::kOutputLink);
    files.rootFolder->removeFile(link);
    if (::symlinkat(QFile::encodeName(outputFolder).constData(), files.rootFolder->fd(), RunCommands::kOutputLink) == 0)
        return QLatin1String(RunCommands::kOutputLink) + QLatin1Char('/') + QFileInfo(partialPath).fileName();
    return partialPath;
}

VideoRun::Encoding VideoRun::encode(const Tools& tools, const WorkFiles& files, const PartialVideo& partial,
                                    QSize frameSize, int frames)
{
    const QString encoderOutput = scriptOutputFor(files, partial.path(), m_outputFolder);
    const QStringList arguments = RunCommands::encoderArguments(m_rate, m_quality, encoderOutput,
                                                                FrameLimits::isLarge(frameSize), false, frameSize);
    int scriptFd = -1;
    qint32 code = Processes::notStartedCode(Processes::kFileNotFound);
    if (writeEncoderScript(tools, files, arguments, scriptFd))
        m_trap.line(kRunScript, [&] { code = runScript(files, scriptFd, frames); });
    if (scriptFd >= 0)
        ::close(scriptFd);
    return encoderResult(files, code, encoderOutput);
}

// Writes the marker and the script jpg2avi.sh, the record of what the encoder is asked to do; the script stays open
// in scriptFd, so that it can be checked to be the same file right before it runs.
bool VideoRun::writeEncoderScript(const Tools& tools, const WorkFiles& files, const QStringList& arguments,
                                  int& scriptFd)
{
    bool written =
        m_trap.line(kWriteMarker, [&] { writeWorkFile(files, RunCommands::kMarker, QStringLiteral("jpg2avi")); });
    written = m_trap.line(kWriteScript, [&] {
        writeWorkFile(files, RunCommands::kScript, RunCommands::encoderScript(tools.encoder, arguments), &scriptFd);
    }) && written;
    return written;
}

// The encoder has ended (or could not start): what it said, and the work files it leaves go.
VideoRun::Encoding VideoRun::encoderResult(const WorkFiles& files, qint32 code, const QString& encoderOutput)
{
    Encoding encoding{code, {}};
    // The script removes the marker as its last step, and the wait above lasted until the script ended; a marker
    // that is still there will not go away by waiting.
    m_trap.line(kRemoveMarker, [&] { files.rootFolder->removeFile(QLatin1String(RunCommands::kMarker)); });

    QFile log;
    const int logFd = files.rootFolder->openFile(QLatin1String(RunCommands::kLog), O_RDONLY | O_NONBLOCK);
    if (logFd >= 0 && !log.open(logFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        ::close(logFd);
    if (log.isOpen())
        encoding.lastLine = RunCommands::lastErrorLine(QString::fromLocal8Bit(log.readAll()));
    // The encoder names the file it was told to write; the user knows it as the video.
    encoding.lastLine.replace(encoderOutput, m_outputPath);
    return encoding;
}

// The work files are made new through the work folder's descriptor, never through a link or into a pipe.
void VideoRun::writeWorkFile(const WorkFiles& files, const char* name, const QString& text, int* keptFd)
{
    QString error;
    const int fd = files.rootFolder->writeNewFile(QLatin1String(name), text.toUtf8(), &error);
    if (fd < 0)
        throw AppError(QStringLiteral("%1: %2").arg(files.rootFolder->filePath(QLatin1String(name)), error), 75);
    if (keptFd)
        *keptFd = fd;
    else
        ::close(fd);
}

// sh reads the script by its name, in the work folder. That is sound as long as nothing but this user can change
// what the name leads to: the work folder and every folder above it were checked when it was opened, the script
// was made new through the folder's descriptor, and right before sh starts both are checked again (the path still
// leads to the folder held, the name to the file written). Giving sh the script on its standard input instead
// would hand the rest of it to the encoder as well, which reads commands from there.
std::unique_ptr<QProcess> VideoRun::startScript(const WorkFiles& files, int scriptFd, qint32* failure) const
{
    const WorkFolder& root = *files.rootFolder;
    if (!root.pathLeadsHere() || !root.holds(QLatin1String(RunCommands::kScript), scriptFd)) {
        *failure = Processes::notStartedCode(Processes::kFileNotFound);
        return nullptr;
    }
    return m_processes.startScript(QLatin1String(RunCommands::kScript), root.path(), failure);
}

// Runs the encoder script while the bar follows the encoder's progress file.
qint32 VideoRun::runScript(const WorkFiles& files, int scriptFd, int frames)
{
    // An early encoder that was ended may have left its progress.
    files.rootFolder->removeFile(QLatin1String(RunCommands::kProgress));
    qint32 failure = 0;
    const std::unique_ptr<QProcess> script = startScript(files, scriptFd, &failure);
    if (!script)
        return failure;
    m_progress.showEncoded(0, frames);
    m_progress.beginStage();
    const Processes::TickFunction ticks = m_progress.encodingTicks(files.progress, frames);
    const qint32 code = m_processes.wait(*script, ticks);
    // The encoder's last block may have come after the last tick.
    if (code == 0)
        ticks(0);
    return code;
}

// Renames the finished video over video.mp4, or says why there is none.
void VideoRun::finishVideo(RunOutcome& outcome, const Encoding& encoding, PartialVideo& partial, QSize frameSize)
{
    const bool signalled = encoding.code > 128 && encoding.code <= 128 + 64;
    if (Processes::isNotStarted(encoding.code) || signalled) {
        outcome.message = encoderFailure(encoding.code, encoding.lastLine);
    } else if (encoding.code != 0 || fileSize(partial.path()) <= 0) {
        outcome.message = Paths::folderExists(m_outputFolder) ? encoderFailure(encoding.code, encoding.lastLine)
                                                              : folderGone(m_outputFolder);
    } else if (!videoIsAsAsked(outcome, partial.path(), frameSize)) {
        // The earlier video.mp4 stays; the partial one goes with `partial`.
    } else if (std::rename(QFile::encodeName(partial.path()).constData(),
                           QFile::encodeName(m_outputPath).constData()) != 0) {
        const int error = errno;
        outcome.message = Paths::folderExists(m_outputFolder)
                              ? notMade(QStringLiteral("The finished video could not be renamed to %1: %2.")
                                            .arg(m_outputPath, QString::fromLocal8Bit(std::strerror(error))))
                              : folderGone(m_outputFolder);
    } else {
        partial.keep();
        outcome.status = RunOutcome::Status::Succeeded;
        outcome.message = done(m_outputPath);
        // The largest picture's size may be beyond what TVs and phones play; a size the user chose never is.
        if (!m_request.format.isFixed())
            outcome.note = VideoFormat::deviceNote(frameSize);
        if (!outcome.note.isEmpty())
            outcome.message += QStringLiteral("\n\n") + outcome.note;
    }
}

// The encoder's exit status says only that it noticed no error: the video is read back and compared with what was
// asked (frames, size, duration) before it may replace video.mp4. False, with the message, when it differs.
bool VideoRun::videoIsAsAsked(RunOutcome& outcome, const QString& video, QSize frameSize)
{
    if (m_env.prober.isEmpty())
        return true;
    m_progress.setText(QStringLiteral("Checking: output video"));
    const VideoCheck::Expected expected{outcome.frames, frameSize, VideoCheck::framesPerSecond(m_rate)};
    const VideoCheck::Result result = VideoCheck::check(m_processes, m_env.prober, video, expected);
    if (result.matches())
        return true;
    outcome.message =
        notMade(result.status == VideoCheck::Result::Status::Differs
                    ? QStringLiteral("The encoder wrote a video other than the one asked for: %1.").arg(result.problem)
                    : QStringLiteral("The written video could not be read back: %1.").arg(result.problem));
    return false;
}

// The frame the converters bring every picture to, when there is one: the size chosen; or, for "as the largest
// picture" with fill or bars of another colour than white, the largest picture's frame as the headers tell it
// (white bars around fitted pictures are what the frame sizer draws after the conversion).
void VideoRun::chooseConverterFrame()
{
    const VideoFormat& format = m_request.format;
    const bool plain = format.scaling == VideoFormat::Scaling::Fit && (format.background & 0xffffff) == 0xffffff;
    m_converterFrame = format.isFixed() ? format.size : plain ? QSize() : largestPictureFrame();
    m_frameOptions =
        RunCommands::frameOptions(m_converterFrame, format.scaling == VideoFormat::Scaling::Fill, format.background);
}

// The frame of the picture with the largest area by the headers (the earlier one on equal areas), made even and
// within what H.264 takes; invalid when no header can be read.
QSize VideoRun::largestPictureFrame()
{
    QSize largest;
    for (int i = 1; i <= int(m_request.pictures.size()) && !cancelled(); ++i) {
        const QSize size = PictureHeaders::frameSizeOf(picture(i));
        if (size.isValid() && qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
        if (i % 64 == 0)
            m_reporter.yield();
    }
    return largest.isValid() ? FrameLimits::fitted(largest) : QSize();
}

void VideoRun::cleanUp(const WorkFiles& files)
{
    const Paths::YieldFunction yield = [this] { m_reporter.yield(); };
    // Only the run's own names: the frame folder may hold files of the user's (a TEMP with a "temp" folder).
    m_trap.line(kRemoveFrames, [&] { RunDebris::removeFrames(*files.frameFolder, yield); });
    m_trap.line(kRemoveScript, [&] { files.rootFolder->removeFile(QLatin1String(RunCommands::kScript)); });
    m_trap.line(kRemoveLog, [&] { files.rootFolder->removeFile(QLatin1String(RunCommands::kLog)); });
    m_trap.line(kRemoveProgress, [&] { files.rootFolder->removeFile(QLatin1String(RunCommands::kProgress)); });
    files.rootFolder->removeFile(QLatin1String(RunCommands::kOutputLink));
    files.rootFolder->removeFile(QLatin1String(RunCommands::kFramePipe));
}
