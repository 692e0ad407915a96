// SPDX-License-Identifier: MIT
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "video/RunInterfaces.h"
#include "video/RunRequest.h"
#include "video/RunThread.h"
#include "video/VideoRun.h"

// The window's side of a run. It starts the run on its own thread (RunThread), owns the "a run is going on" state
// that the window and the list ask for, and turns what the run reports on its thread into queued signals on the
// window's thread. Progress is handed on as its latest state (a burst of updates costs the window one repaint).
//
// A message or error report the run shows is a modal box in the window: the run's thread waits until the window
// has shown it and the user has answered. A cancel or stop() ends that wait, and a box that was not shown yet is
// not shown at all, so closing the window never waits for an answer nobody can give.
class RunController : public QObject, private RunReporter
{
    Q_OBJECT
public:
    explicit RunController(QObject* parent = nullptr);
    // A run still going is stopped as stop() does.
    ~RunController() override;

    // Starts a run of the request; false (and nothing happens) while a run is going on.
    bool start(RunRequest request, RunEnvironment environment);
    // True from start() until finished() has been emitted (or stop() returned).
    bool isRunning() const { return m_running; }
    // Asks the run to stop; it reports its end through finished() as usual. Safe from any thread.
    void cancel();
    // For closing: cancels the run and waits until it has cleaned up (its tools ended, its files gone). Nothing the
    // run reported afterwards reaches the window, finished() included. Returns how long the wait took, in ms.
    qint64 stop();

signals:
    // The bar's value and its text (ProgressCaption) for where the run stands.
    void progressChanged(int value, const QString& text);
    // True from the moment the run holds the work folder until it lets go.
    void busyChanged(bool busy);
    // The run waits until the slots connected here have returned.
    void messageRequested(const QString& text);
    void errorReported(const QString& description, const QString& location, int line);
    // The run has ended and let go of everything; isRunning() is already false.
    void finished(const RunOutcome& outcome);
    // Right after finished(), when the run ended with its last word (not when the input was refused or the work
    // folder could not be had: their message came through messageRequested()).
    void outcomeReported(const RunOutcome& outcome);

private:
    // RunReporter, called on the run's thread.
    void showProgress(const ProgressValue& progress) override;
    void setBusy(bool busy) override;
    void showMessage(const QString& text) override;
    void showOutcome(const RunOutcome&) override { m_outcomeReported = true; } // handed on after finished()
    void reportError(const QString& description, const QString& location, int line) override;

    // Runs body on the window's thread unless the run it belongs to was stopped meanwhile.
    void post(std::function<void()> body);
    // Posts body and waits until it has run, or until the run is cancelled or stopped.
    void postAndWait(std::function<void()> body);
    void postProgress();
    void finish(const RunOutcome& outcome);
    void wakeWaits();

    RunThread m_thread;
    bool m_running = false;
    // Which run the queued calls belong to: stop() moves it on, and what an earlier run left queued is dropped.
    std::atomic<quint64> m_generation{0};

    QMutex m_progressMutex; // guards the one below
    ProgressValue m_progress;
    std::atomic<bool> m_progressPosted{false};
    std::atomic<bool> m_outcomeReported{false};

    std::mutex m_answerMutex; // guards the two below
    std::condition_variable m_answered;
    quint64 m_answersGiven = 0; // a box shown and answered counts one
    quint64 m_wakes = 0;        // a cancel or stop counts one
};
