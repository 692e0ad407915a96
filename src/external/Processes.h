// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CancelToken;
class QProcess;

// Starting external programs and waiting for them on the calling thread (the run's own).
//
// Programs always start from a program and an argument list; nothing is ever parsed by a shell. Their
// standard input is /dev/null. A wait polls the process every poll interval (100 ms unless the caller says
// otherwise), looks at the cancel at least every 10 ms meanwhile, and returns as soon as the process has
// ended. A program that cannot be started gives a "not started" code that carries why (notStartedCode()).
// Every program starts in a process group of its own, so that a cancelled wait can end it together with whatever it
// started (the encoder script's ffmpeg): the group gets SIGTERM, and SIGKILL after a short grace.
class Processes
{
public:
    // Called once per poll interval while the program runs, with the number of polls so far (from 1).
    using TickFunction = std::function<void(int poll)>;

    static constexpr int kDefaultPollMs = 100;
    // What a wait gives besides a program's exit status (0 to 255): the program ended through a signal (it has no
    // exit status), the wait was cancelled (the program and everything it started have ended), or the program was
    // not started at all (notStartedCode(), below kNotStarted).
    static constexpr qint32 kCrashed = -1;
    static constexpr qint32 kCancelled = -2;
    // The program did not end within the time limit (setTimeLimit): it and everything it started have ended.
    static constexpr qint32 kTimedOut = -3;
    static constexpr qint32 kNotStarted = -1000;
    // How long a cancelled program's group has to end after SIGTERM before it gets SIGKILL.
    static constexpr int kGraceMs = 200;
    // Why a program was not started. Users see the number in messages ("could not be started (error 53)"), so each
    // keeps its value.
    static constexpr int kFileNotFound = 53;
    static constexpr int kPermissionDenied = 70;
    static constexpr int kPathNotFound = 76;
    static constexpr int kInvalidCall = 5;

    // cancel, when given, is looked at after every slice of a wait; once set, the wait ends the program's group.
    explicit Processes(int pollIntervalMs = kDefaultPollMs, const CancelToken* cancel = nullptr);

    // Starts program with arguments and waits for it to end. Returns its exit code, or the not-started code when
    // it could not be started (returned at once, without a tick). errorOutput, when given, receives what the
    // program wrote to its error output; otherwise that output is discarded, like its standard output.
    qint32 runAndWait(const QString& program, const QStringList& arguments, const TickFunction& onTick = {},
                      QString* errorOutput = nullptr);

    // For a caller that keeps several programs going at once: starts the program as runAndWait does and returns it
    // running, or nullptr with *failure set to the not-started code when it could not be started. It runs in
    // workingFolder, or in the current folder when that is "".
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments, bool keepErrorOutput,
                                    qint32* failure, const QString& workingFolder = {}) const;
    // Waits for a program from start(), as runAndWait waits (ticks, cancel); returns its exit code.
    qint32 wait(QProcess& process, const TickFunction& onTick = {}, QString* errorOutput = nullptr);
    // Ends a program from start() and whatever it started, at once.
    static void end(QProcess& process);

    // Waits as the waits for programs do (onTick once per poll interval, the cancel looked
    // at after every slice) until ready(sliceMs), which may take up to sliceMs, says the wait is over. False when
    // the cancel came first.
    bool waitUntil(const std::function<bool(int sliceMs)>& ready, const TickFunction& onTick = {});
    bool cancelled() const;

    // Starts the sh script in workingFolder, as runScript does, and returns it running; nullptr with *failure set
    // when it cannot be started.
    std::unique_ptr<QProcess> startScript(const QString& script, const QString& workingFolder, qint32* failure) const;
    // Runs the sh script in workingFolder and waits for it. Returns the script's exit status, or the not-started
    // code of a missing script (file not found) or a missing folder (path not found).
    qint32 runScript(const QString& script, const QString& workingFolder, const TickFunction& onTick = {});

    // The code of a program not started for the reason (kFileNotFound ...).
    static qint32 notStartedCode(int reason);
    // The code of a program that could not be started: why, as far as the file system tells.
    static qint32 notStartedCodeFor(const QString& program);
    // True for a code that says the program was not started (as opposed to an exit status, kCrashed or kCancelled).
    static bool isNotStarted(qint32 code);
    // The reason a not-started code carries.
    static int notStartedReason(qint32 code);
    // Why the program (named by what it is called: "ffprobe is not installed") was not started, in words.
    static QString notStartedText(const QString& program, qint32 code);

    int pollIntervalMs() const { return m_pollMs; }
    // Every later wait for a program ends it after limitMs (0: no limit but the cancel) and gives kTimedOut.
    void setTimeLimit(int limitMs) { m_limitMs = limitMs; }
    // How long a program may take to start (exec) before it is taken for one that cannot be started.
    static constexpr int kStartLimitMs = 30000;

private:
    // Polls until the process has ended; returns its exit code.
    qint32 waitFor(QProcess& process, const TickFunction& onTick);
    // Ends the process's group: SIGTERM, SIGKILL after the grace, and waits until no member is left.
    static void endGroup(QProcess& process);
    static void startInOwnGroup(QProcess& process);

    int m_pollMs;
    const CancelToken* m_cancel;
    int m_limitMs = 0;
};
