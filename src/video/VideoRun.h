// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

#include "external/Processes.h"
#include "video/ConverterPool.h"
#include "video/RunInterfaces.h"
#include "video/RunProgress.h"
#include "video/RunRequest.h"

class CancelToken;
class PartialVideo;
class QProcess;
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
    // FAST pictures of one size go to an encoder that starts before they are converted; false: the encoder starts
    // once every frame is made (tests whose encoder stand-ins look at the frame files want that)
    bool encodeWhileConverting = true;
};

// The video creation run: the ordered pictures of the window become "video.mp4".
//
// Usage (the window's start button, with m_busy a member that outlives the run):
//     VideoRun(request, reporter).run(m_busy);
//
// The run reads nothing but its RunRequest, taken when the run starts; reports through RunReporter and yields
// through it while it waits. After checking the input and taking the work folder's lock it goes through its
// stages: check the tools, reserve the output, convert the pictures, add the end frame, size the frames, encode,
// clean up, and describe the outcome.
class VideoRun
{
public:
    VideoRun(RunRequest request, RunReporter& reporter, RunEnvironment environment = {});

    // Runs the whole creation. Returns at once when busyFlag is set; otherwise sets it for the run and clears it
    // at the end.
    RunOutcome run(bool& busyFlag);

    // The message boxes' texts.
    static QString doneMessage(const QString& videoPath);
    static QString workFolderBusyMessage(const QString& workRoot);
    static QString cancelledMessage();

private:
    // The files of one run, in the work root.
    struct WorkFiles
    {
        QString root, frames, marker, script, log, outputLink, progress;
        const WorkFolder* rootFolder = nullptr; // open for the whole run; every file is made through it
        WorkFolder* frameFolder = nullptr;      // opened by prepareFrameFolder
    };
    struct Tools
    {
        QString converter, encoder;
    };
    struct Conversion
    {
        int made = 0; // frames 1..made exist
        QStringList skipped;
    };
    struct Encoding
    {
        qint32 code = 0;
        QString lastLine; // the encoder's last error line, naming the video as the user knows it
    };
    struct EarlyEncoder; // an encoder started before the pictures are converted (VideoRun.cpp)

    QString checkInput();
    WorkFolder takeWorkRoot(RunOutcome& outcome) const;
    void work(RunOutcome& outcome, const WorkFiles& files);

    QString checkTools(Tools& tools) const;
    QString reserveOutput(RunOutcome& outcome, PartialVideo& partial, const WorkFolder& root);
    void prepareFrameFolder(const WorkFiles& files, QString& addressWidth);
    const QString& picture(int item) const;
    QSize commonFrameSize();
    QSize largestPictureFrame();
    void chooseConverterFrame();
    bool videoIsAsAsked(RunOutcome& outcome, const QString& video, QSize frameSize);
    std::unique_ptr<EarlyEncoder> startEarlyEncoder(const Tools& tools, const WorkFiles& files);
    void abandonEarlyEncoder(std::unique_ptr<EarlyEncoder>& early, const WorkFiles& files);
    bool finishEarlyEncoder(EarlyEncoder& early, const WorkFiles& files, int frames, Encoding& encoding);
    Conversion convertPictures(const Tools& tools, const WorkFiles& files, std::unique_ptr<EarlyEncoder>& early);
    void settleConversion(Conversion& conversion, const ConverterPool::Result& result, const QString& picture,
                          const WorkFiles& files);
    void addEndFrame(Conversion& conversion, const Tools& tools, const WorkFiles& files, const QString& addressWidth);
    QSize sizeFrames(const WorkFiles& files, int made);
    Encoding encode(const Tools& tools, const WorkFiles& files, const PartialVideo& partial, QSize frameSize,
                    int frames);
    bool writeEncoderScript(const Tools& tools, const WorkFiles& files, const QStringList& arguments, int& scriptFd);
    Encoding encoderResult(const WorkFiles& files, qint32 code, const QString& encoderOutput);
    static void writeWorkFile(const WorkFiles& files, const char* name, const QString& text, int* keptFd = nullptr);
    std::unique_ptr<QProcess> startScript(const WorkFiles& files, int scriptFd, qint32* failure) const;
    qint32 runScript(const WorkFiles& files, int scriptFd, int frames);
    bool cancelled() const;
    void finishVideo(RunOutcome& outcome, const Encoding& encoding, PartialVideo& partial, QSize frameSize);
    void cleanUp(const WorkFiles& files);

    static WorkFiles workFilesIn(const QString& workRoot);
    QString outputPathFor(const QString& firstPicture) const;
    QString scriptOutputFor(const WorkFiles& files, const QString& partialPath, const QString& outputFolder) const;

    const RunRequest m_request;
    RunReporter& m_reporter;
    RunEnvironment m_env;
    ErrorTrap m_trap;
    RunProgress m_progress;
    Processes m_processes;
    bool m_slow = false;
    QString m_rate;
    int m_quality = 8;
    QString m_outputPath;
    QString m_outputFolder;
    QSize m_converterFrame;     // the frame the converters bring every picture to; invalid: pictures keep their size
    QStringList m_frameOptions; // the converters' options for it
    QString m_workDiskFull;     // why the work folder took no more files ("No space left on device"), once it is full
};
