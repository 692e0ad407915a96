// SPDX-License-Identifier: MIT
#include "app/RunController.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>

#include <chrono>

#include "app/ProgressCaption.h"

RunController::RunController(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<RunOutcome>("RunOutcome");
}

RunController::~RunController()
{
    stop();
}

bool RunController::start(RunRequest request, RunEnvironment environment)
{
    if (m_running)
        return false;
    ++m_generation;
    {
        const QMutexLocker lock(&m_progressMutex);
        m_progress = ProgressValue{};
    }
    m_progressPosted = false;
    m_outcomeReported = false;
    // The run's last act, on its thread: the window hears of the end once everything before it was handed on.
    const auto ended = [this](const RunOutcome& outcome) { post([this, outcome] { finish(outcome); }); };
    m_running = m_thread.start(std::move(request), std::move(environment), *this, ended);
    return m_running;
}

void RunController::finish(const RunOutcome& outcome)
{
    if (!m_running)
        return;
    m_thread.wait(); // its last act is returning
    m_running = false;
    emit finished(outcome);
    if (m_outcomeReported)
        emit outcomeReported(outcome);
}

void RunController::cancel()
{
    m_thread.cancel();
    wakeWaits();
}

qint64 RunController::stop()
{
    QElapsedTimer clock;
    clock.start();
    ++m_generation; // nothing more of this run reaches the window
    cancel();
    m_thread.wait();
    m_running = false;
    return clock.elapsed();
}

void RunController::wakeWaits()
{
    {
        const std::lock_guard lock(m_answerMutex);
        ++m_wakes;
    }
    m_answered.notify_all();
}

void RunController::post(std::function<void()> body)
{
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, body = std::move(body)] {
            if (generation == m_generation)
                body();
        },
        Qt::QueuedConnection);
}

void RunController::postAndWait(std::function<void()> body)
{
    quint64 answers = 0, wakes = 0;
    {
        const std::lock_guard lock(m_answerMutex);
        answers = m_answersGiven;
        wakes = m_wakes;
    }
    const CancelToken& cancel = m_thread.cancelToken();
    if (cancel.isCancelled())
        return;
    post([this, body = std::move(body), wakes, &cancel] {
        {
            const std::lock_guard lock(m_answerMutex);
            if (m_wakes != wakes) // cancelled or stopped before the box could be shown
                return;
        }
        if (cancel.isCancelled())
            return;
        body();
        {
            const std::lock_guard lock(m_answerMutex);
            ++m_answersGiven;
        }
        m_answered.notify_all();
    });
    std::unique_lock lock(m_answerMutex);
    // The cancel is also looked at now and then: a signal handler can set it, and cannot wake anyone.
    while (m_answersGiven == answers && m_wakes == wakes && !cancel.isCancelled())
        m_answered.wait_for(lock, std::chrono::milliseconds(50));
}

void RunController::showProgress(const ProgressValue& progress)
{
    {
        const QMutexLocker lock(&m_progressMutex);
        m_progress = progress;
    }
    postProgress();
}

// One queued update at a time: it shows the latest state when the window gets to it.
void RunController::postProgress()
{
    if (m_progressPosted.exchange(true))
        return;
    post([this] {
        m_progressPosted = false;
        ProgressValue progress;
        {
            const QMutexLocker lock(&m_progressMutex);
            progress = m_progress;
        }
        emit progressChanged(progress.percent, ProgressCaption::text(progress));
    });
}

void RunController::setBusy(bool busy)
{
    post([this, busy] { emit busyChanged(busy); });
}

void RunController::showMessage(const QString& text)
{
    postAndWait([this, text] { emit messageRequested(text); });
}

void RunController::reportError(const QString& description, const QString& location, int line)
{
    postAndWait([this, description, location, line] { emit errorReported(description, location, line); });
}
