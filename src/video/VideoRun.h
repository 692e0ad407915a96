// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <map>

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
};

// The video creation run: the ordered pictures of the window become "video.mp4".
//
// Usage (the window's start button, with m_busy a member that outlives the run):
//     VideoRun(request, reporter).run(m_busy);
//
// The run reads nothing but its RunRequest, taken when the run starts, and reports through RunReporter. After checking
// the input and taking the work folder (RunWorkspace) it holds only the order of the stages: check the tools, make
// its own folder, reserve the output; ask the converters for every picture's header, leave out the pictures they
// refuse and settle the frame from the others; start the encoder (VideoEncoder) and convert each picture straight to
// its frame for it (one pass); read the video back (VideoCheck), put it in place, and describe the outcome. Each
// stage ends with a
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
        QList<int> accepted;            // the items (from 1) whose headers the converter read, in list order
        int made = 0;                   // pictures handed to the encoder
        qint64 frames = 0;              // the video's frames: each picture's held frames
        std::map<int, QString> skipped; // the pictures left out, by item: why
        bool encoderEnded = false;      // the encoder stopped taking frames before the last
    };

    StageResult checkInput();
    void work(RunOutcome& outcome, RunWorkspace& workspace);
    StageResult makeVideo(RunWorkspace& workspace, Conversion& conversion);

    StageResult checkTools();
    StageResult chooseOutput(const WorkFolder& root);
    const QString& picture(int item) const;
    int pictureCount() const { return int(m_request.pictures.size()); }
    StageResult readHeaders(Conversion& conversion);
    void chooseFrame(QSize largest);
    StageResult checkVideo(const QString& video, qint64 frames);
    StageResult streamPictures(Conversion& conversion, RunWorkspace& workspace, VideoEncoder& encoder);
    ConverterPool::Settings poolSettings(qsizetype rawFrameBytes) const;
    StageResult writeEndPicture(const RunWorkspace& workspace, QString& black);
    StageResult endFrameFailed(const ConverterPool::Result& result) const;
    QString outcomeNote() const;
    void leaveOut(Conversion& conversion, int item, const ConverterPool::Result& result) const;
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
    int m_quality = 8;
    FrameTiming m_timing; // a standard rate, each picture held for its time
    QString m_outputPath;
    QString m_placeNote; // where the video went when its name was taken meanwhile
    QString m_outputFolder;
    QSize m_frameSize;          // the video's frame: every picture is brought to it as it is converted
    QStringList m_frameOptions; // the converters' options for it
    QList<QSize> m_pictureSizes; // the accepted pictures' sizes as their headers told them, for the Done box's advice
};
