// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

#include "platform/MarkedFolder.h"
#include "platform/RunLock.h"
#include "platform/WorkFolder.h"
#include "video/StageResult.h"

// The folders a run works in, and who owns which file in them:
//
//     <work root>/                          TEMP or a private folder (WorkRoot); only "pictoreel.lock" is ours
//     <work root>/pictoreel-run-XXXXXX/     this run's own folder (0700), marked as ours (MarkedFolder): the
//                                           encoder script, its log and progress, the output link, the frame pipe
//     <work root>/pictoreel-run-XXXXXX/temp/   the frames
//
// The work root may be a folder of the user's (TEMP) with files of the user's in it: the run never removes a
// file there by its name. Everything the run makes lies in its own folder, which goes as a whole when the run
// lets go of it; the folder of a run that was killed carries our marker without its lock and is removed by the
// next run in the same work root. The lock keeps a second run out of the work root while this one works.
class RunWorkspace
{
public:
    static constexpr const char* kRunFolderPrefix = "pictoreel-run-";

    RunWorkspace() = default;
    ~RunWorkspace() { release(); }
    RunWorkspace(const RunWorkspace&) = delete;
    RunWorkspace& operator=(const RunWorkspace&) = delete;

    // Opens the work root (chosenRoot, or WorkRoot::locate() when "") and takes its lock. Refused, with why, when
    // the run may not use it (another run holds it, or it is not safe).
    StageResult take(const QString& chosenRoot);
    // Removes the folders of killed runs and makes this run's folder and its frame folder. Stopped, with the error
    // report of reportLine, when either cannot be made: no later stage has a place to work then.
    StageResult prepare(int reportLine);

    const WorkFolder& root() const { return m_root; }
    const WorkFolder& runFolder() const { return m_run; }
    WorkFolder& frames() { return m_frames; }
    const WorkFolder& frames() const { return m_frames; }
    QString framePath(int number) const;

    // Removes what killed runs left in the work root (chosenRoot, or WorkRoot's when ""): their folders, and the
    // partial videos they left beside their videos (recognised there by their markers, as PartialVideo makes them).
    // A live run's are locked and stay. For a program's start.
    static void removeKilledRuns(const QString& chosenRoot);

    // Lets go of the work root: this run's folder goes with everything in it, the lock is released, and a work
    // root made for this run alone goes too.
    void release();

private:
    WorkFolder m_root;
    std::unique_ptr<RunLock> m_lock; // refers to m_root's descriptor
    MarkedFolder m_own;
    WorkFolder m_run;
    WorkFolder m_frames;

    static void removeKilledRunsIn(const QString& root);
};
