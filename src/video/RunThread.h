// SPDX-License-Identifier: MIT
#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>

#include "external/CancelToken.h"
#include "video/RunInterfaces.h"
#include "video/RunRequest.h"
#include "video/VideoRun.h"

class QThread;

// One run on a thread of its own. The window's run controller and pictoreel-cli both start the engine here; the
// thread that calls start() stays free (the window's event loop, the command line's signal handling).
//
// The run, its tools (QProcess) and its clean-up all live on the run's thread; the reporter is called from there,
// and must outlive the run. cancel() may be called from any thread (and the token set from a signal handler).
class RunThread
{
public:
    // Called on the run's thread once the run has let go of everything, as its last act.
    using FinishedFunction = std::function<void(const RunOutcome& outcome)>;

    RunThread();
    // A run still going is cancelled and waited for.
    ~RunThread();
    RunThread(const RunThread&) = delete;
    RunThread& operator=(const RunThread&) = delete;

    // Starts the run; false (and nothing happens) while a run is going on. environment.cancel is replaced by this
    // thread's own token, which start() clears.
    bool start(RunRequest request, RunEnvironment environment, RunReporter& reporter, FinishedFunction finished = {});
    // Asks the run to stop: its tools end, its files go, an earlier video stays. Returns at once.
    void cancel();
    // True from start() until the run's thread has ended.
    bool isRunning() const;
    // Waits until the run's thread has ended, at most timeoutMs (-1: as long as it takes). True once it has.
    bool wait(int timeoutMs = -1);
    // How the last run ended, once wait() said it has.
    RunOutcome outcome() const;

    // The token the run looks at; pictoreel-cli's signal handlers set it.
    CancelToken& cancelToken() { return m_cancel; }

private:
    std::unique_ptr<QThread> m_thread;
    CancelToken m_cancel;
    mutable QMutex m_mutex; // guards m_outcome
    RunOutcome m_outcome;
};
