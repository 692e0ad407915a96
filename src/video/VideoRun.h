// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "external/Processes.h"
#include "video/ConverterPool.h"
#include "video/FrameTiming.h"
#include "video/RunInterfaces.h"
#include "video/RunProgress.h"
#include "video/RunRequest.h"
#include "video/StageResult.h"

class CancelToken;
class RunWorkspace;
class VideoEncoder;
class WorkFolder;

// Where and with what a run works. The defaults suit the program; tests point them elsewhere.
struct RunEnvironment
{
    QString programFolder; // holds pictoreel-convert; "" means ProgramFolder::path()
    // Reads the written video back (VideoCheck) before it becomes video.mp4; "" leaves the video unchecked.
    QString prober = QStringLiteral("ffprobe");
    QString workRoot;                           // "" means WorkRoot::locate(), afresh at every run
    QString encoder = QStringLiteral("ffmpeg"); // a name looked up on PATH, or a path
    int pollIntervalMs = Processes::kDefaultPollMs;
    // Once set, the run stops: the tools it started end, its files go, the earlier video.mp4 stays as it was.
    const CancelToken* cancel = nullptr;
    int converterJobs = 0; // converters at once; 0 means one per core
    // 0: each converter takes pictures until the run ends; 1: a converter process for each picture
    int picturesPerConverter = 0;
    // With the frame size known before the conversion (from the size chosen or the pictures' headers), the encoder
    // starts first and the converters hand it each frame through a pipe; false: frames are written as files and the
    // encoder starts once every frame is made (tests whose encoder stand-ins look at the frame files want that)
    bool encodeWhileConverting = true;
};

// The video creation run: the ordered pictures of the window become "video.mp4".
//
// Usage (the window's start button, with m_busy a member that outlives the run):
//     VideoRun(request, reporter).run(m_busy);
//
// The run reads nothing but its RunRequest, taken when the run starts, and reports through RunReporter. After checking
// the input and taking the work folder (RunWorkspace) it holds only the order of the stages: check the tools, make
// its own folder, reserve the output; then, with the frame size known before the conversion, start the encoder
// (VideoEncoder) and convert each picture straight to its frame for it (one pass); otherwise convert the pictures
// into frame files, add the end frame, size the frames and encode them; read the video back (VideoCheck), put it in
// place, and describe the outcome. Each stage ends with a
// StageResult; a stage that leaves a later one without what it needs ends the run there (see StageResult.h).
class VideoRun
{
public:
    VideoRun(RunRequest request, RunReporter& reporter, RunEnvironment environment = {});

    // Runs the whole creation. Returns at once when busyFlag is set; otherwise sets it for the run and clears it
    // at the end.
    RunOutcome run(bool& busyFlag);

    // Where the request's video goes (absolute), or "" when no folder was chosen.
    static QString videoPathOf(const RunRequest& request);

    // The message boxes' texts.
    static QString doneMessage(const QString& videoPath);
    static QString workFolderBusyMessage(const QString& workRoot);
    static QString cancelledMessage();

private:
    struct Tools
    {
        QString converter, encoder;
    };
    struct Conversion
    {
        int made = 0;      // frames 1..made exist (or pictures 1..made were handed to the encoder)
        qint64 frames = 0; // the video's frames: made, or on the frame pipe the pictures' held frames
        QStringList skipped;
        bool encoderEnded = false; // the encoder stopped taking frames before the last
        double elapsed = 0;        // pictures with times of their own: the frames so far, not rounded
    };

    StageResult checkInput();
    void work(RunOutcome& outcome, RunWorkspace& workspace);
    StageResult makeVideo(RunWorkspace& workspace, Conversion& conversion);

    StageResult checkTools();
    StageResult chooseOutput(const WorkFolder& root);
    const QString& picture(int item) const;
    int pictureCount() const { return int(m_request.pictures.size()); }
    // SLOW pictures with times of their own; the seconds of item i (from 1; 0: the delay).
    bool ownTimes() const;
    double secondsOf(int item) const { return m_request.durations.value(item - 1); }
    QSize largestPictureFrame(bool everyHeader);
    void chooseConverterFrame();
    StageResult checkVideo(const QString& video, qint64 frames);
    StageResult convertPictures(Conversion& conversion, RunWorkspace& workspace);
    StageResult streamPictures(Conversion& conversion, RunWorkspace& workspace, VideoEncoder& encoder);
    ConverterPool::Settings poolSettings(qsizetype rawFrameBytes) const;
    StageResult writeEndPicture(const RunWorkspace& workspace, QString& black);
    // Fade and hold end on the last picture converted (the frame handed on last).
    StageResult endOnTheLastPicture(Conversion& conversion, VideoEncoder& encoder, const QByteArray& last);
    StageResult endFrameFailed(qint32 code, const QString& errorOutput, const RunWorkspace& workspace) const;
    StageResult settleConversion(Conversion& conversion, const ConverterPool::Result& result, int item,
                                 const RunWorkspace& workspace);
    StageResult addEndFrame(Conversion& conversion, RunWorkspace& workspace);
    StageResult sizeFrames(const RunWorkspace& workspace, int made, QSize& size);
    StageResult encode(VideoEncoder& encoder, const RunWorkspace& workspace, Conversion& conversion);
    QString outcomeNote() const;
    QString deviceNote() const;
    StageResult checked(StageResult result) const;
    bool cancelled() const;
    void report(int line, const QString& description);

    const RunRequest m_request;
    RunReporter& m_reporter;
    RunEnvironment m_env;
    QString m_location; // the error reports' location text
    RunProgress m_progress;
    Processes m_processes;
    Tools m_tools;
    bool m_slow = false;
    QString m_rate;             // frame files: one frame a picture at this rate ("1/3", "5")
    FrameTiming m_timing;       // the frame pipe: a standard rate, each picture held for its time
    bool m_rateChecked = false; // the video's rate is checked against the timing's (the frame pipe)
    int m_quality = 8;
    QString m_outputPath;
    QString m_placeNote; // where the video went when its name was taken meanwhile
    QString m_outputFolder;
    QSize m_converterFrame;     // the frame the converters bring every picture to; invalid: pictures keep their size
    QStringList m_frameOptions; // the converters' options for it
    QSize m_frameSize;          // the video's frame, once the frames are sized or streamed
};
