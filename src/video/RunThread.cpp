// SPDX-License-Identifier: MIT
#include "video/RunThread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

// A new RunThread holds no thread, so isRunning() is false, wait() returns true at once and
// outcome() gives a default RunOutcome.
RunThread::RunThread() = default;

RunThread::~RunThread()
{
    if (!m_thread)
        return;
    // The run is cancelled before the wait, so a run still going does not hold the destructor
    // until it ends by itself.
    cancel();
    m_thread->wait();
}

bool RunThread::start(RunRequest request, RunEnvironment environment, RunReporter& reporter, FinishedFunction finished)
{
    if (isRunning())
        return false;
    if (m_thread)
        m_thread->wait(); // ended already: its last act may still be returning
    // The token is cleared for each run, so a cancel left over from the previous run does not stop
    // this one at its start.
    m_cancel.reset();
    // The run reads a token that lives in this object, so the RunThread must outlive the run's
    // thread; the destructor waits for that thread.
    environment.cancel = &m_cancel;
    m_thread.reset(QThread::create([this, request = std::move(request), environment = std::move(environment), &reporter,
                                    finished = std::move(finished)]() mutable {
        bool busy = false;
        const RunOutcome outcome = VideoRun(std::move(request), reporter, std::move(environment)).run(busy);
        {
            const QMutexLocker lock(&m_mutex);
            // The outcome is stored under the mutex before finished is called, so outcome() read
            // after wait(), or from inside finished, gives this run's result.
            m_outcome = outcome;
        }
        if (finished)
            finished(outcome);
    }));
    m_thread->setObjectName(QStringLiteral("run"));
    m_thread->start();
    return true;
}

void RunThread::cancel()
{
    m_cancel.cancel();
}

bool RunThread::isRunning() const
{
    return m_thread && !m_thread->isFinished();
}

bool RunThread::wait(int timeoutMs)
{
    if (!m_thread)
        return true;
    // A negative timeout means wait for ever, so wait(-1) returns only once the thread has ended,
    // while wait(0) just polls.
    return m_thread->wait(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
}

RunOutcome RunThread::outcome() const
{
    const QMutexLocker lock(&m_mutex);
    return m_outcome;
}
