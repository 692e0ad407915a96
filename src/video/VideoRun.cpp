// SPDX-License-Identifier: MIT
#include "video/VideoRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppError.h"
#include "core/Paths.h"
#include "external/CancelToken.h"
#include "platform/ForeignLinks.h"
#include "platform/ProgramFolder.h"
#include "platform/WorkFolder.h"
#include "video/FrameLimits.h"
#include "video/FrameSizer.h"
#include "video/PartialVideo.h"
#include "video/PictureHeaders.h"
#include "video/RunCommands.h"
#include "video/RunMessages.h"
#include "video/RunReportLines.h"
#include "video/RunTools.h"
#include "video/RunWorkspace.h"
#include "video/VideoCheck.h"
#include "video/VideoEncoder.h"
#include "video/VideoFormat.h"

using namespace RunMessages;
using namespace RunReportLines;

namespace {

// pictoreel-convert's status when its output's disk is full: no later picture could be converted either.
constexpr qint32 kConverterDiskFull = 3;

// Frames on their way to the encoder: waiting for the pipe, and converted ahead of it (ConverterPool), within these
// bounds, so that a run of 10,000 pictures holds what a run of 100 does.
constexpr int kFramesForTheEncoder = 2;
constexpr qsizetype kFramesAheadBytes = qsizetype(48) << 20;

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

} // namespace

VideoRun::VideoRun(RunRequest request, RunReporter& reporter, RunEnvironment environment)
    : m_request(std::move(request)), m_reporter(reporter), m_env(std::move(environment)),
      m_location(ErrorReport::windowLocation(QStringLiteral("PushButton2_Click"))), m_progress(reporter),
      m_processes(m_env.pollIntervalMs, m_env.cancel)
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

void VideoRun::report(int line, const QString& description)
{
    m_reporter.reportError(description, m_location, line);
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

    RunWorkspace workspace;
    const StageResult input = checkInput();
    const StageResult taken = input.done() ? workspace.take(m_env.workRoot) : StageResult();
    if (!input.done() || !taken.done()) {
        // Nothing was touched: a plain message says why.
        outcome.status = input.done() ? RunOutcome::Status::Refused : RunOutcome::Status::Invalid;
        outcome.message = input.done() ? taken.message : input.message;
        m_reporter.showMessage(outcome.message);
        return outcome;
    }
    m_reporter.setBusy(true);
    work(outcome, workspace);
    // The work folder is free again while the user reads the message.
    workspace.release();
    m_reporter.setBusy(false);
    m_progress.reset();
    m_reporter.showOutcome(outcome);
    return outcome;
}

// The delay of the selected mode goes to the encoder as its rate: it must be a number above zero, in the range the
// encoder handles. Refused, with why, when the input cannot make a video.
StageResult VideoRun::checkInput()
{
    m_slow = m_request.slow;
    const QString seconds = m_request.secondsPerPicture;
    const QString perSecond = m_request.picturesPerSecond;
    const QString delay = m_slow ? seconds : perSecond;
    if (!RunCommands::isPositiveNumber(delay))
        return StageResult::refused(QStringLiteral("You must enter a delay."));
    if (const QString range = RunCommands::delayRangeError(m_slow, RunCommands::numberValue(delay)); !range.isEmpty())
        return StageResult::refused(range);
    m_rate = RunCommands::rateText(m_slow, seconds, perSecond);
    m_timing = FrameTiming::choose(m_slow, RunCommands::numberValue(delay), m_request.framesPerSecond);
    // A SLOW picture's own time (0: the delay) is held in whole frames, within the range the window offers.
    for (const double duration : m_request.durations)
        if (m_slow && duration != 0 &&
            !(duration >= RunRequest::kShortestDuration && duration <= RunRequest::kLongestDuration))
            return StageResult::refused(QStringLiteral("A picture's duration must be from 0.1 to 3600 seconds."));
    if (pictureCount() < 1)
        return StageResult::refused(QStringLiteral("No files added."));
    const QString video = videoPathOf(m_request);
    // No folder typed is no folder, not the root the name would then stand in.
    const QString folder = m_request.outputFolder.trimmed().isEmpty() ? QString() : QFileInfo(video).absolutePath();
    if (!m_request.saveBesideFirstPicture && !Paths::folderExists(folder))
        return StageResult::refused(folderMissing(folder));
    // Nothing another user's link leads to is read into the video or written over by it.
    QStringList paths = m_request.pictures;
    paths << QFileInfo(video).absolutePath() << m_env.workRoot;
    for (const QString& path : std::as_const(paths))
        if (const QString link = ForeignLinks::firstOn(path); !link.isEmpty())
            return StageResult::refused(ForeignLinks::message(link));
    return StageResult::ok();
}

// Everything between taking the work folder and the final message. A stage that stops the run shows its error
// report first; its message becomes the outcome's.
void VideoRun::work(RunOutcome& outcome, RunWorkspace& workspace)
{
    Conversion conversion;
    const StageResult result = makeVideo(workspace, conversion);
    outcome.videoPath = m_outputPath;
    outcome.frames = int(std::min<qint64>(conversion.frames, INT_MAX));
    outcome.skipped = conversion.skipped;
    if (result.reportLine > 0)
        report(result.reportLine, result.reportText);
    if (result.done()) {
        outcome.status = RunOutcome::Status::Succeeded;
        outcome.message = done(m_outputPath);
        outcome.note = outcomeNote();
        if (!outcome.note.isEmpty())
            outcome.message += QStringLiteral("\n\n") + outcome.note;
    } else {
        outcome.status = RunOutcome::Status::Failed;
        outcome.message = result.message;
    }
    outcome.message += skippedSection(outcome.skipped);
    // A cancel that came after the video was in place came too late to stop anything.
    if ((cancelled() || result.status == StageResult::Status::Cancelled) && !outcome.succeeded()) {
        outcome.status = RunOutcome::Status::Cancelled;
        outcome.message = cancelledMessage();
    }
}

// The stages in their order; the first that does not end Done ends the run.
StageResult VideoRun::makeVideo(RunWorkspace& workspace, Conversion& conversion)
{
    StageResult stage = checkTools();
    if (stage.done())
        stage = checked(workspace.prepare(kMakeFrameFolder));
    if (stage.done())
        stage = chooseOutput(workspace.root());
    if (!stage.done())
        return stage;
    m_quality = RunCommands::qualityNumber(m_request.quality, m_request.qualityMaximum);
    chooseConverterFrame();
    const bool stream = m_env.encodeWhileConverting && m_converterFrame.isValid();
    QList<double> times;
    for (int i = 1; ownTimes() && i <= pictureCount(); ++i)
        times << secondsOf(i);
    const QString keyframes = ownTimes() ? m_timing.keyframeTimes(times) : m_timing.keyframeExpression();
    VideoEncoder encoder(m_processes, m_progress, workspace.runFolder(),
                         {m_tools.encoder, stream ? m_timing.rateText() : m_rate, stream ? keyframes : QString(),
                          m_quality, m_outputPath, m_request.replaceExisting});
    stage = encoder.reserve();
    // With the frame known before the first picture, the encoder starts first and each frame goes straight to it.
    if (stage.done() && stream && !cancelled())
        stage = encoder.startStream(m_converterFrame, kFramesForTheEncoder);
    if (stage.done())
        stage = checked(encoder.streaming() ? streamPictures(conversion, workspace, encoder)
                                            : convertPictures(conversion, workspace));
    if (stage.done() && !encoder.streaming())
        stage = checked(addEndFrame(conversion, workspace));
    m_progress.setText(QStringLiteral("Processing: output video"));
    // An encoder that ended before it took every frame says why itself.
    if (stage.done() && conversion.made == 0 && !conversion.encoderEnded)
        stage = StageResult::stopped(notMade(QStringLiteral("None of the pictures could be converted.")));
    if (stage.done())
        stage = checked(encode(encoder, workspace, conversion));
    if (stage.done())
        stage = checked(checkVideo(encoder.partialPath(), conversion.frames));
    if (stage.done())
        stage = encoder.place();
    if (stage.done() && encoder.placedPath() != m_outputPath) {
        m_placeNote = takenName(m_outputPath, encoder.placedPath());
        m_outputPath = encoder.placedPath();
    }
    return stage;
}

// A stage that ended Done while the user cancelled: the run stops all the same.
StageResult VideoRun::checked(StageResult result) const
{
    return result.done() && cancelled() ? StageResult::cancelled() : result;
}

bool VideoRun::ownTimes() const
{
    return m_slow && std::any_of(m_request.durations.cbegin(), m_request.durations.cend(),
                                 [](double seconds) { return seconds > 0; });
}

// Without its tools the run would convert every picture for nothing.
StageResult VideoRun::checkTools()
{
    m_tools.converter =
        RunTools::converterPath(m_env.programFolder.isEmpty() ? ProgramFolder::path() : m_env.programFolder);
    m_tools.encoder = RunTools::findEncoder(m_env.encoder);
    QString why;
    const QFileInfo converter(m_tools.converter);
    if (m_tools.encoder.isEmpty())
        why = QStringLiteral("The encoder \"%1\" was not found. Please install ffmpeg.").arg(m_env.encoder);
    // The encoder script is two lines; a path that breaks a line cannot be part of it.
    else if (hasLineBreak(m_tools.encoder))
        why = QStringLiteral("The encoder's path %1 holds a line break.").arg(oneLine(m_tools.encoder));
    else if (!converter.exists())
        why = QStringLiteral("The picture converter %1 is missing.").arg(m_tools.converter);
    else if (!converter.isFile() || !converter.isExecutable())
        why = QStringLiteral("The picture converter %1 cannot be run: it is not an executable file.")
                  .arg(m_tools.converter);
    return why.isEmpty() ? StageResult::ok() : StageResult::stopped(notMade(why));
}

// The video's folder is known from the start: one that cannot take the video is refused before any picture is
// converted (VideoEncoder::reserve tries it).
StageResult VideoRun::chooseOutput(const WorkFolder& root)
{
    m_outputPath = videoPathOf(m_request);
    if (m_outputPath.isEmpty())
        return StageResult::stopped(notMade(QStringLiteral("No output folder was chosen.")));
    m_outputFolder = QFileInfo(m_outputPath).absolutePath();
    // The run clears its own folder away: a video saved in the work folder would clash with it.
    if (root.contains(m_outputFolder))
        return StageResult::stopped(
            notMade(QStringLiteral("The video cannot be saved inside the work folder %1. Please choose another folder.")
                        .arg(root.path())));
    // The finished video is renamed over video.mp4, which a folder of that name would refuse after the whole
    // encoding. (A link to a folder is replaced, as the rename does not follow it.)
    if (const QFileInfo existing(m_outputPath); existing.isDir() && !existing.isSymLink())
        return StageResult::stopped(notMade(outputIsFolder(m_outputPath)));
    // Asked not to replace it: the file is left as it is, before any picture is converted (and the move into place
    // will not replace one that comes meanwhile either).
    if (const QFileInfo existing(m_outputPath);
        !m_request.replaceExisting && (existing.exists() || existing.isSymLink()))
        return StageResult::stopped(notMade(alreadyExists(m_outputPath)));
    // Known now, not after the whole encoding: a name the video could not take.
    if (const QString why = PartialVideo::nameProblem(m_outputPath, m_request.replaceExisting); !why.isEmpty())
        return StageResult::stopped(notMade(why));
    return StageResult::ok();
}

QString VideoRun::videoPathOf(const RunRequest& request)
{
    QString folder;
    if (request.saveToChosenFolder)
        folder = Paths::expandHome(request.outputFolder);
    else if (request.saveBesideFirstPicture && !request.pictures.isEmpty())
        folder = Paths::folderOf(request.pictures.first());
    else
        return {};
    const QString name =
        Paths::expandHome(request.videoName.isEmpty() ? QStringLiteral("video.mp4") : request.videoName);
    const QString path = QFileInfo(name).isAbsolute() ? name : folder + QLatin1Char('/') + name;
    // A folder typed as a relative path is taken from the current folder, and every message names the real place.
    return QFileInfo(Paths::collapseSlashes(path)).absoluteFilePath();
}

// The picture of an item (from 1).
const QString& VideoRun::picture(int item) const
{
    return m_request.pictures.at(item - 1);
}

// Frames are numbered over the pictures that converted: the encoder stops reading at the first gap. Converters run
// side by side (ConverterPool), but the run takes their results, numbers the frames and moves the bar in list order.
StageResult VideoRun::convertPictures(Conversion& conversion, RunWorkspace& workspace)
{
    const int count = pictureCount();
    m_progress.beginStage();
    ConverterPool pool(m_processes, workspace.frames(), count, poolSettings(0),
                       [this](int item) { return picture(item); });
    for (int i = 1; i <= count && !cancelled(); ++i) {
        m_progress.setValue(double(i) / count * 100.0);
        m_progress.setText(QStringLiteral("Processing: ") + oneLine(Paths::fileNameOf(picture(i))));
        const ConverterPool::Result result = pool.take(i, m_progress.waitTicks(count));
        m_progress.endWait();
        if (const StageResult settled = settleConversion(conversion, result, i, workspace); !settled.done())
            return settled;
    }
    return StageResult::ok();
}

// Each picture is converted once, straight to its frame, and handed to the encoder that is already running, in list
// order; a SLOW video's end frame is converted as one more picture after the last (from the black picture written
// into the run's folder). No frame is written to a file.
StageResult VideoRun::streamPictures(Conversion& conversion, RunWorkspace& workspace, VideoEncoder& encoder)
{
    const int count = pictureCount();
    const bool black = m_slow && RunTools::slowVideosEndOnBlack() && m_request.ending == RunRequest::Ending::Black;
    const int items = count + (black ? 1 : 0);
    QByteArray last; // the frame handed on last, which a fade or a hold ends on
    const qsizetype frameBytes = qsizetype(m_converterFrame.width()) * m_converterFrame.height() * 3 / 2;
    m_progress.beginStage();
    // The black picture is written when the end frame is asked for: a disk that fills during the run is seen there.
    StageResult endWritten = StageResult::ok();
    QString endPicture;
    ConverterPool pool(m_processes, workspace.frames(), items, poolSettings(frameBytes), [&](int item) {
        if (item <= count)
            return picture(item);
        if (endPicture.isEmpty() && endWritten.done())
            endWritten = writeEndPicture(workspace, endPicture);
        return endPicture;
    });
    for (int i = 1; i <= items && !cancelled(); ++i) {
        // The end frame closes a video of at least one picture.
        if (i > count && conversion.made == 0)
            break;
        if (i <= count) {
            m_progress.setValue(double(i) / count * 100.0);
            m_progress.setText(QStringLiteral("Processing: ") + oneLine(Paths::fileNameOf(picture(i))));
        }
        const ConverterPool::Result result = pool.take(i, m_progress.waitTicks(count));
        m_progress.endWait();
        if (result.code == Processes::kCancelled)
            return StageResult::cancelled();
        if (result.code == 0 && result.frame.size() == frameBytes) {
            // The picture is held for its frames: converted once, handed on that many times.
            const int held = ownTimes() ? m_timing.hold(conversion.elapsed, i <= count ? secondsOf(i) : 0)
                                        : m_timing.framesOf(conversion.made);
            if (!encoder.feed(result.frame, held)) {
                conversion.encoderEnded = !cancelled();
                return cancelled() ? StageResult::cancelled() : StageResult::ok();
            }
            ++conversion.made;
            conversion.frames += held;
            last = result.frame;
        } else if (i <= count) {
            conversion.skipped.append(oneLine(picture(i)) + QStringLiteral(": ") +
                                      conversionFailure(result.code, result.errorOutput, picture(i)));
        } else {
            return endWritten.done() ? endFrameFailed(result.code, result.errorOutput, workspace) : endWritten;
        }
    }
    return endOnTheLastPicture(conversion, encoder, last);
}

// The end frame belongs to the video as much as any picture: a video without it is not made.
StageResult VideoRun::endFrameFailed(qint32 code, const QString& errorOutput, const RunWorkspace& workspace) const
{
    if (code == kConverterDiskFull)
        return StageResult::stopped(notMade(workFolderFull(workspace.root().path(), diskFullReason(errorOutput))));
    return StageResult::stopped(
        notMade(QStringLiteral("The end frame could not be made: ") +
                conversionFailure(code, errorOutput, QStringLiteral("the end frame's black picture"))));
}

// The converters' settings: their frame, and as raw frames, as many pictures ahead as the frames' bounds allow.
ConverterPool::Settings VideoRun::poolSettings(qsizetype rawFrameBytes) const
{
    ConverterPool::Settings settings;
    settings.converter = m_tools.converter;
    settings.jobs = m_env.converterJobs > 0 ? m_env.converterJobs : ConverterPool::defaultJobs();
    settings.picturesPerConverter = m_env.picturesPerConverter;
    settings.frameOptions = m_frameOptions;
    settings.rawFrameBytes = rawFrameBytes;
    if (rawFrameBytes > 0)
        settings.aheadPerJob = int(
            std::clamp<qsizetype>(kFramesAheadBytes / (settings.jobs * rawFrameBytes), 1, ConverterPool::kAheadPerJob));
    return settings;
}

// The black picture a SLOW video's end frame is made of, written into the frame folder as black; "" when the video
// has no end frame (FAST). One that cannot be written is reported and stops the run: the video would lack its end.
StageResult VideoRun::writeEndPicture(const RunWorkspace& workspace, QString& black)
{
    black.clear();
    if (!m_slow || !RunTools::slowVideosEndOnBlack())
        return StageResult::ok();
    const QString path = workspace.frames().filePath(QStringLiteral("image_1.jpg"));
    try {
        Paths::writeResourceFile(RunTools::endFramePicture(), path);
    } catch (const AppError& e) {
        return StageResult::stoppedAt(
            kWriteBlackPicture, e.description(),
            notMade(QStringLiteral("The end frame could not be written: ") + e.description()));
    }
    black = path;
    return StageResult::ok();
}

// One picture's converter has ended: its output becomes the next frame, or the picture is left out. A full disk
// would cost every later picture too: the run stops there.
StageResult VideoRun::settleConversion(Conversion& conversion, const ConverterPool::Result& result, int item,
                                       const RunWorkspace& workspace)
{
    const WorkFolder& folder = workspace.frames();
    const QByteArray from = result.outputName.toLocal8Bit();
    const QByteArray to = RunCommands::frameName(conversion.made + 1).toLocal8Bit();
    if (result.code == 0 && fileSize(folder.filePath(result.outputName)) > 0 &&
        ::renameat(folder.fd(), from.constData(), folder.fd(), to.constData()) == 0) {
        ++conversion.made;
        return StageResult::ok();
    }
    folder.removeFile(result.outputName);
    if (result.code == Processes::kCancelled)
        return StageResult::cancelled();
    // The converter's reason names the file it wrote; the user knows the frame it was meant to become.
    QString errorOutput = result.errorOutput;
    errorOutput.replace(folder.filePath(result.outputName), folder.filePath(QString::fromLocal8Bit(to)));
    if (result.code == kConverterDiskFull)
        return StageResult::stopped(notMade(workFolderFull(workspace.root().path(), diskFullReason(errorOutput))));
    conversion.skipped.append(oneLine(picture(item)) + QStringLiteral(": ") +
                              conversionFailure(result.code, errorOutput, picture(item)));
    return StageResult::ok();
}

// SLOW videos close on a black frame, after the last picture that made it.
StageResult VideoRun::addEndFrame(Conversion& conversion, RunWorkspace& workspace)
{
    if (conversion.made == 0)
        return StageResult::ok();
    QString black;
    if (const StageResult written = writeEndPicture(workspace, black); !written.done() || black.isEmpty())
        return written;
    const WorkFolder& frames = workspace.frames();
    const QString frame = workspace.framePath(conversion.made + 1);
    const RunCommands::Command command = RunCommands::converterCommand(m_tools.converter, frame, black, m_frameOptions);
    QString errorOutput;
    const qint32 code =
        m_processes.runAndWait(command.program, command.arguments, m_progress.waitTicks(pictureCount()), &errorOutput);
    m_progress.endWait();
    frames.removeFile(Paths::fileNameOf(black));
    if (code == 0 && fileSize(frame) > 0) {
        ++conversion.made;
        return StageResult::ok();
    }
    frames.removeFile(Paths::fileNameOf(frame));
    return code == Processes::kCancelled ? StageResult::cancelled() : endFrameFailed(code, errorOutput, workspace);
}

// The largest frame sets the size, made even for yuv420p and brought within what H.264 takes (FrameLimits); every
// frame is brought to it. A frame that cannot be measured or redrawn is reported (line 130 or 132) and the run
// goes on; frames that cannot be measured at all, or a full disk, stop it.
StageResult VideoRun::sizeFrames(const RunWorkspace& workspace, int made, QSize& size)
{
    int height = 0, width = 0;
    FrameSizer sizer(workspace.frames().path(), m_reporter, m_progress);
    sizer.setCancel(m_env.cancel);
    sizer.largestSize(made, height, width);
    if (cancelled())
        return StageResult::cancelled();
    // Frames the converters brought to a frame of their own all have its size already.
    size = m_converterFrame.isValid() && width > 0 ? m_converterFrame : FrameLimits::fitted(QSize(width, height));
    if (!size.isValid())
        return StageResult::stopped(notMade(QStringLiteral("The frames could not be measured.")));
    try {
        sizer.resizeAll(made, size.height(), size.width(), pictureCount());
    } catch (const AppError& e) {
        if (!sizer.diskFullReason().isEmpty())
            return StageResult::stoppedAt(kResizeFrames, e.description(),
                                          notMade(workFolderFull(workspace.root().path(), sizer.diskFullReason())));
        report(kResizeFrames, e.description());
    }
    return StageResult::ok();
}

// The encoder that took the frames through its pipe finishes the video; otherwise the frame files are sized and
// encoded.
StageResult VideoRun::encode(VideoEncoder& encoder, const RunWorkspace& workspace, Conversion& conversion)
{
    if (encoder.streaming()) {
        m_frameSize = m_converterFrame;
        m_rateChecked = true;
        return encoder.finishStream(int(std::min<qint64>(conversion.frames, INT_MAX)));
    }
    conversion.frames = conversion.made;
    if (const StageResult sized = checked(sizeFrames(workspace, conversion.made, m_frameSize)); !sized.done())
        return sized;
    if (!Paths::folderExists(m_outputFolder))
        return StageResult::stopped(folderGone(m_outputFolder));
    return encoder.encodeFiles(m_frameSize, conversion.made);
}

// The encoder's exit status says only that it noticed no error: the video is read back and compared with what was
// asked (frames, size, duration) before it may replace video.mp4. Stopped, with why, when it differs.
StageResult VideoRun::checkVideo(const QString& video, qint64 frames)
{
    if (m_env.prober.isEmpty())
        return StageResult::ok();
    m_progress.setText(QStringLiteral("Checking: output video"));
    VideoCheck::Expected expected{int(std::min<qint64>(frames, INT_MAX)), m_frameSize,
                                  m_rateChecked ? m_timing.framesPerSecond() : VideoCheck::framesPerSecond(m_rate)};
    // The frames on the pipe are at a standard rate and say their colours; frame files are as they always were.
    expected.checkRate = m_rateChecked;
    expected.checkColour = m_rateChecked;
    VideoCheck::Result result = VideoCheck::check(m_processes, m_env.prober, video, expected);
    if (result.matches())
        return StageResult::ok();
    // The prober names the file as it was given it, through our descriptor: the user knows it as the video.
    result.problem.replace(video, m_outputPath);
    return StageResult::stopped(
        notMade(result.status == VideoCheck::Result::Status::Differs
                    ? QStringLiteral("The encoder wrote a video other than the one asked for: %1.").arg(result.problem)
                    : QStringLiteral("The written video could not be read back: %1.").arg(result.problem)));
}

// The largest picture's size may be beyond what TVs and phones play; a size the user chose never is.
QString VideoRun::deviceNote() const
{
    return m_request.format.isFixed() ? QString() : VideoFormat::deviceNote(m_frameSize);
}

// What the Done box adds: the rate the video runs at when it is not the one chosen (or the pictures are not held a
// whole number of frames each), and the device note.
QString VideoRun::outcomeNote() const
{
    QStringList notes;
    if (!m_placeNote.isEmpty())
        notes << m_placeNote;
    if (m_rateChecked && !m_timing.note().isEmpty())
        notes << m_timing.note();
    if (const QString device = deviceNote(); !device.isEmpty())
        notes << device;
    return notes.join(QStringLiteral("\n\n"));
}

// The frame the converters bring every picture to, when there is one: the size chosen; or, for "as the largest
// picture", the largest picture's frame as the headers tell it. Fitted on white, that needs every picture's header
// (the frame sizer measures the frames after the conversion otherwise, as it does for a run whose frames are made as
// files first); with fill or bars of another colour, the headers that can be read.
void VideoRun::chooseConverterFrame()
{
    const VideoFormat& format = m_request.format;
    const bool plain = format.scaling == VideoFormat::Scaling::Fit && (format.background & 0xffffff) == 0xffffff;
    if (format.isFixed())
        m_converterFrame = format.size;
    else if (!plain)
        m_converterFrame = largestPictureFrame(false);
    else
        m_converterFrame = m_env.encodeWhileConverting ? largestPictureFrame(true) : QSize();
    m_frameOptions =
        RunCommands::frameOptions(m_converterFrame, format.scaling == VideoFormat::Scaling::Fill, format.background);
}

// The frame of the picture with the largest area by the headers (the earlier one on equal areas), made even and
// within what H.264 takes; invalid when no header can be read, or with everyHeader when a picture of a kind whose
// header cannot be read here is among them (a broken picture does not count: it makes no frame at all).
QSize VideoRun::largestPictureFrame(bool everyHeader)
{
    QSize largest;
    for (int i = 1; i <= pictureCount() && !cancelled(); ++i) {
        bool unknownKind = false;
        const QSize size = PictureHeaders::frameSizeOf(picture(i), &unknownKind);
        if (unknownKind && everyHeader)
            return {};
        if (size.isValid() && qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
            largest = size;
    }
    return largest.isValid() ? FrameLimits::fitted(largest) : QSize();
}
