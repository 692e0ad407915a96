// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "video/RunInterfaces.h"
#include "external/Processes.h"

// Where and with what a run works. The defaults suit the program; tests point them elsewhere.
struct RunEnvironment
{
    QString programFolder;                      // holds pictoreel-convert; "" means ProgramFolder::path()
    QString workRoot;                           // "" means WorkRoot::locate(), afresh at every run
    QString encoder = QStringLiteral("ffmpeg"); // a name looked up on PATH, or a path
    int pollIntervalMs = Processes::kDefaultPollMs;
};

// How a run ended; the window needs none of it (the run has shown its messages), pictoreel-cli all of it.
struct RunOutcome
{
    enum class Status {
        Ignored,   // a run was in progress already: nothing happened
        Invalid,   // the input was refused ("You must enter a delay." and the like): nothing touched
        Refused,   // no usable work folder, or another program's run holds it: nothing touched
        Failed,    // no video was made; an existing video.mp4 is unchanged
        Succeeded, // the video is complete at videoPath
    };
    Status status = Status::Ignored;
    QString videoPath;   // the video written (on success) or that would have been written
    QString message;     // the last message the run showed
    QStringList skipped; // "<picture>: <converter's reason>" for every picture left out
    int frames = 0;      // frames handed to the encoder, the end frame included
    bool succeeded() const { return status == Status::Succeeded; }
};

// The video creation run: the ordered pictures of the window become "video.mp4".
//
// Usage (the window's "Start Creating MP4 File" handler, with m_busy a member that outlives the run):
//     VideoRun(inputs, reporter).startVideo(m_busy);
//
// The run reads the window through RunInputs when it needs a value, reports through RunReporter and yields
// through it while it waits. It checks the delay, the list and the output folder; takes the work folder's
// lock; converts each picture with pictoreel-convert into the next numbered frame (pictures that fail are
// left out and named at the end); adds a black closing frame in SLOW mode; brings all frames to one even
// size; runs ffmpeg through "jpg2avi.sh" into a temporary file beside the video and renames it over
// video.mp4 only when ffmpeg succeeded. It clears the frame folder and shows "Done." or why no video was made.
class VideoRun
{
public:
    VideoRun(RunInputs& inputs, RunReporter& reporter, RunEnvironment environment = {});

    // Runs the whole creation. Returns at once when busyFlag is set; otherwise sets it for the run and clears it
    // at the end.
    RunOutcome startVideo(bool& busyFlag);

    // The message boxes' texts.
    static QString doneMessage();
    static QString workFolderBusyMessage(const QString& workRoot);

private:
    // Everything between taking the work folder and the final message; the validated mode and rate come in.
    void work(RunOutcome& outcome, const QString& workRoot, bool slow, const QString& rate);
    QString outputPathFor(const QString& firstPicture) const;
    void setProgress(double value);
    void finishWith(RunOutcome& outcome, RunOutcome::Status status, const QString& message);

    RunInputs& m_inputs;
    RunReporter& m_reporter;
    RunEnvironment m_env;
};
