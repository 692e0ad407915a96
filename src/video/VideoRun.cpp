// SPDX-License-Identifier: MIT
#include "video/VideoRun.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

#include "convert/ConvertStatus.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "external/CancelToken.h"
#include "platform/ForeignLinks.h"
#include "platform/ProgramFolder.h"
#include "platform/WorkFolder.h"
#include "video/FrameLimits.h"
#include "video/PartialVideo.h"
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

// Frames on their way to the encoder: waiting for the pipe, and converted ahead of it (ConverterPool), within these
// bounds, so that a run of 10,000 pictures holds what a run of 100 does.
constexpr int kFramesForTheEncoder = 2;
constexpr qsizetype kFramesAheadBytes = qsizetype(48) << 20;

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
    m_progress.start();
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
    m_timing = FrameTiming::choose(m_slow, RunCommands::numberValue(delay), m_request.framesPerSecond);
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
    // In list order, whether the header question or the conversion left them out.
    for (const auto& [item, why] : conversion.skipped)
        outcome.skipped.append(why);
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
    VideoEncoder encoder(m_processes, m_progress, workspace.runFolder(),
                         {m_tools.encoder, m_timing.rateText(), m_timing.keyframeExpression(), m_quality,
                          m_outputPath, m_request.replaceExisting});
    stage = encoder.reserve();
    // The frame is settled from the pictures the converter accepts, before the first is converted.
    if (stage.done())
        stage = checked(readHeaders(conversion));
    if (stage.done() && conversion.accepted.isEmpty())
        stage = StageResult::stopped(notMade(QStringLiteral("None of the pictures could be converted.")));
    // The encoder starts first, and each frame goes straight to it.
    if (stage.done())
        stage = checked(encoder.startStream(m_frameSize, kFramesForTheEncoder));
    if (stage.done())
        stage = checked(streamPictures(conversion, workspace, encoder));
    // An encoder that ended before it took every frame says why itself.
    if (stage.done() && conversion.made == 0 && !conversion.encoderEnded)
        stage = StageResult::stopped(notMade(QStringLiteral("None of the pictures could be converted.")));
    if (stage.done())
        stage = checked(encoder.finishStream(int(std::min<qint64>(conversion.frames, INT_MAX))));
    if (stage.done())
        stage = checked(checkVideo(encoder.partialPath(), conversion.frames));
    if (stage.done())
        stage = encoder.place();
    if (stage.done() && encoder.placedPath() != m_outputPath) {
        m_placeNote = takenName(m_outputPath, encoder.placedPath());
        m_outputPath = encoder.placedPath();
    }
    if (stage.done())
        m_progress.finish();
    return stage;
}

// A stage that ended Done while the user cancelled: the run stops all the same.
StageResult VideoRun::checked(StageResult result) const
{
    return result.done() && cancelled() ? StageResult::cancelled() : result;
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

// The header question for every picture, asked of the converters side by side: each picture's kind and size as
// shown, from its header alone. A picture the converter refuses is left out here, named once with why; the frame is
// settled from the others. A converter that dies on a header costs that picture only, as in the conversion.
StageResult VideoRun::readHeaders(Conversion& conversion)
{
    const int count = pictureCount();
    ConverterPool::Settings settings = poolSettings(0);
    settings.headers = true;
    ConverterPool pool(m_processes, count, settings, [this](int item) { return picture(item); });
    QSize largest;
    m_pictureSizes.clear();
    for (int i = 1; i <= count && !cancelled(); ++i) {
        m_progress.readingHeaders(i - 1, count, picture(i));
        const ConverterPool::Result result = pool.take(i, m_progress.waitTicks());
        if (result.code == Processes::kCancelled)
            return StageResult::cancelled();
        if (result.code != PC_STATUS_DONE) {
            leaveOut(conversion, i, result);
            continue;
        }
        conversion.accepted.append(i);
        m_pictureSizes.append(result.size);
        // The largest picture is the one with the largest area; the earlier one on equal areas.
        if (!largest.isValid() ||
            qint64(result.size.width()) * result.size.height() > qint64(largest.width()) * largest.height())
            largest = result.size;
    }
    chooseFrame(largest);
    return StageResult::ok();
}

// Each accepted picture is converted once, straight to its frame, and handed to the encoder that is already running,
// in list order; a SLOW video's end frame is converted as one more picture after the last (from the black picture
// written into the run's folder). No frame is written to a file.
StageResult VideoRun::streamPictures(Conversion& conversion, RunWorkspace& workspace, VideoEncoder& encoder)
{
    const int count = pictureCount();
    const QList<int> items = conversion.accepted;
    const int jobs = int(items.size()) + (m_slow && RunTools::slowVideosEndOnBlack() ? 1 : 0);
    const qsizetype frameBytes = qsizetype(m_frameSize.width()) * m_frameSize.height() * 3 / 2;
    // Every job is held for its frames at the standard rate: the video's frames, as long as none is left out.
    m_progress.beginPictures(count, m_timing.totalFrames(jobs));
    const RunProgress::WrittenFunction written = [this, &encoder] {
        return encoder.framesWritten(m_progress.value().frames);
    };
    // The black picture is written when the end frame is asked for: a disk that fills during the run is seen there.
    StageResult endWritten = StageResult::ok();
    QString endPicture;
    ConverterPool pool(m_processes, jobs, poolSettings(frameBytes), [&](int job) {
        if (job <= items.size())
            return picture(items.at(job - 1));
        if (endPicture.isEmpty() && endWritten.done())
            endWritten = writeEndPicture(workspace, endPicture);
        return endPicture;
    });
    for (int job = 1; job <= jobs && !cancelled(); ++job) {
        const bool endFrame = job > items.size();
        // The end frame closes a video of at least one picture.
        if (endFrame && conversion.made == 0)
            break;
        const int item = endFrame ? count : items.at(job - 1);
        if (!endFrame)
            m_progress.pictureInHand(item, picture(item));
        const ConverterPool::Result result = pool.take(job, m_progress.waitTicks(written));
        if (result.code == Processes::kCancelled)
            return StageResult::cancelled();
        if (result.code == PC_STATUS_DONE && result.frame.size() == frameBytes) {
            // The picture is held for its frames: converted once, handed on that many times.
            const int held = m_timing.framesOf(conversion.made);
            if (!encoder.feed(result.frame, held)) {
                conversion.encoderEnded = !cancelled();
                return cancelled() ? StageResult::cancelled() : StageResult::ok();
            }
            ++conversion.made;
            conversion.frames += held;
            m_progress.pictureDone(item);
        } else if (!endFrame) {
            leaveOut(conversion, item, result);
            // The pictures after it take its place: the video is one picture's frames shorter, counted from its end.
            m_progress.pictureDone(item, m_timing.framesOf(conversion.made + jobs - job));
        } else {
            return endWritten.done() ? endFrameFailed(result) : endWritten;
        }
        m_progress.setFramesWritten(written());
    }
    return StageResult::ok();
}

// The picture is named with why the converter made no frame of it; the run goes on without it.
void VideoRun::leaveOut(Conversion& conversion, int item, const ConverterPool::Result& result) const
{
    conversion.skipped[item] =
        oneLine(picture(item)) + QStringLiteral(": ") + conversionFailure(result.code, result.detail);
}

// The end frame belongs to the video as much as any picture: a video without it is not made.
StageResult VideoRun::endFrameFailed(const ConverterPool::Result& result) const
{
    return StageResult::stopped(notMade(QStringLiteral("The end frame could not be made: ") +
                                        conversionFailure(result.code, result.detail)));
}

// The converters' settings: their frame, and as raw frames, as many pictures ahead as the frames' bounds allow.
ConverterPool::Settings VideoRun::poolSettings(qsizetype rawFrameBytes) const
{
    ConverterPool::Settings settings;
    settings.converter = m_tools.converter;
    settings.jobs = m_env.converterJobs > 0 ? m_env.converterJobs : ConverterPool::defaultJobs();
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

// The encoder's exit status says only that it noticed no error: the video is read back and compared with what was
// asked (frames, size, duration) before it may replace video.mp4. Stopped, with why, when it differs.
StageResult VideoRun::checkVideo(const QString& video, qint64 frames)
{
    if (m_env.prober.isEmpty())
        return StageResult::ok();
    m_progress.beginChecking();
    VideoCheck::Expected expected{int(std::min<qint64>(frames, INT_MAX)), m_frameSize, m_timing.framesPerSecond()};
    // The frames are at a standard rate and say their colours.
    expected.checkRate = true;
    expected.checkColour = true;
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
    return m_request.format.isFixed() ? QString() : VideoFormat::deviceNote(m_frameSize, m_pictureSizes);
}

// What the Done box adds: where the video went when its name was taken meanwhile, the rate the video runs at when it
// is not the one chosen (or the pictures are not held a whole number of frames each), and the device note.
QString VideoRun::outcomeNote() const
{
    QStringList notes;
    if (!m_placeNote.isEmpty())
        notes << m_placeNote;
    if (!m_timing.note().isEmpty())
        notes << m_timing.note();
    if (const QString device = deviceNote(); !device.isEmpty())
        notes << device;
    return notes.join(QStringLiteral("\n\n"));
}

// The frame every picture is brought to: the size chosen, or the largest accepted picture's, made even and within
// what H.264 takes (FrameLimits).
void VideoRun::chooseFrame(QSize largest)
{
    const VideoFormat& format = m_request.format;
    m_frameSize = format.isFixed() ? format.size : FrameLimits::fitted(largest);
    m_frameOptions =
        RunCommands::frameOptions(m_frameSize, format.scaling == VideoFormat::Scaling::Fill, format.background);
}
