// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How the run is built, and how its stages tell how they ended.
//
// A run (VideoRun) goes through its stages in order: check the tools, reserve the output, take a folder of its
// own in the work root (RunWorkspace), read the pictures' headers and settle the frame, start the encoder
// (VideoEncoder) and stream each picture's frame to it, move the finished video into place, clear up. Each stage
// needs what the stages before it made: the conversion needs the frame and the running encoder, and moving the
// video into place needs the partial video. VideoRun holds only this order; the files of a run belong to the
// workspace and to the encoder, which remove what they made and nothing else.
//
// Every stage ends with a StageResult. A stage that did its work gives Done. A failure that no later stage
// depends on, such as one picture that cannot be converted, is reported where it happens and left
// out: the stage still gives Done and the run goes on. A failure that leaves a later stage without what it needs
// gives Stopped: going on would have the tools read or write where the run has no folder of its own (the
// converters once wrote their frames into "/" when the frame folder could not be made). A stopped run writes
// nothing more, keeps the earlier video, clears up what it made and says why the video was not made.
//
// A stopped stage carries an error report when the user knows the step by its report's line number ("... at line
// 102"): VideoRun shows it through the reporter, under the run's location, before the run ends. A stage may also
// stop without a report (a missing encoder, a full work folder), with only the final message. Cancelled says the
// user asked the run to stop; the run then ends the same way, with the cancel message. Refused comes only before
// the run has taken its work folder (the input checked, the work folder opened and locked): the run did not start,
// nothing was touched, and a plain message says why.
struct StageResult
{
    enum class Status {
        Refused,   // the run did not start: its input was refused or the work folder cannot be used; nothing touched
        Done,      // the stage did its work (maybe leaving out single pictures, each reported)
        Stopped,   // the run cannot go on: its outcome is Failed with message
        Cancelled, // the user stopped the run
    };

    Status status = Status::Done;
    // The line number of the error report to show before the run ends; 0 when there is none.
    int reportLine = 0;
    // The error report's description (when reportLine is set).
    QString reportText;
    // The run's final message: the whole text the user reads (RunMessages::notMade, stageStopped, ...).
    QString message;

    bool done() const { return status == Status::Done; }

    static StageResult ok() { return {}; }
    static StageResult cancelled() { return {Status::Cancelled, 0, {}, {}}; }
    static StageResult refused(QString message) { return {Status::Refused, 0, {}, std::move(message)}; }
    // Stopped with a final message and no error report.
    static StageResult stopped(QString message) { return {Status::Stopped, 0, {}, std::move(message)}; }
    // Stopped after the error report of line, whose description is report.
    static StageResult stoppedAt(int line, QString report, QString message)
    {
        return {Status::Stopped, line, std::move(report), std::move(message)};
    }
};
