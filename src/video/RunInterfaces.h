// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "core/ErrorReport.h"
#include "video/ProgressValue.h"

// How a run ended: the window offers the finished video from it, pictoreel-cli reports all of it.
struct RunOutcome
{
    enum class Status {
        Ignored,   // a run was in progress already: nothing happened
        Invalid,   // the input was refused ("You must enter a delay." and the like): nothing touched
        Refused,   // no usable work folder, or another program's run holds it: nothing touched
        Failed,    // no video was made; an existing video.mp4 is unchanged
        Succeeded, // the video is complete at videoPath
        Cancelled, // stopped on request: no video was made; an existing video.mp4 is unchanged
    };
    Status status = Status::Ignored;
    QString videoPath;   // the video written (on success) or that would have been written
    QString message;     // the last message the run showed
    QString note;        // on success, also at the end of message: frames too large for some devices, or ""
    QStringList skipped; // "<picture>: <converter's reason>" for every picture left out
    int frames = 0;      // frames handed to the encoder, the end frame included
    bool succeeded() const { return status == Status::Succeeded; }
};

// How the run reports back. Message boxes here have an OK button, no icon and the application title.
class RunReporter : public ErrorReporter
{
public:
    // Where the run stands; the reporter words it (the run names the pictures by their paths in the request).
    virtual void showProgress(const ProgressValue& progress) = 0;
    // True from the moment a run holds the work folder until it lets go; the window decides what that looks like.
    virtual void setBusy(bool busy) = 0;
    virtual void showMessage(const QString& text) = 0;
    // The run's last word, once it has let go of the work folder. Showing its message is enough where nothing
    // more can be offered; the window offers to open the finished video.
    virtual void showOutcome(const RunOutcome& outcome) { showMessage(outcome.message); }
};
