// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "external/ProgressBar.h"

class QProcess;

// Starting external programs and waiting for them while the window stays alive.
//
// Programs always start from a program and an argument list; nothing is ever parsed by a shell. Their
// standard input is /dev/null. A wait polls the process every poll interval (100 ms unless the caller says
// otherwise), yields to the window at least every 10 ms meanwhile, and returns as soon as the process has
// ended. A program that cannot be started gives a failure code: its error number plus 0x80040000.
class Processes
{
public:
    using YieldFunction = std::function<void()>;

    static constexpr int kDefaultPollMs = 100;
    static constexpr quint32 kFailureBase = 0x80040000u;
    // shellOpen's base for results that have no error number of their own.
    static constexpr quint32 kShellErrorBase = 0x80040418u;
    // What a wait returns for a program that ended through a signal (it has no exit code).
    static constexpr qint32 kCrashed = -1;
    // Error numbers of the failure codes.
    static constexpr int kFileNotFound = 53;
    static constexpr int kPermissionDenied = 70;
    static constexpr int kPathFileAccessError = 75;
    static constexpr int kPathNotFound = 76;
    static constexpr int kInvalidCall = 5;

    explicit Processes(YieldFunction yield = {}, int pollIntervalMs = kDefaultPollMs);

    // Starts program with arguments and waits for it to end. Returns its exit code, or the failure code when
    // it could not be started (returned at once, the bar untouched). With a bar, a wait longer than 50 polls
    // shows "<progressText>, Please wait.. <n>" and moves the value in steps within this item's share of
    // progressMaximum items; afterwards the bar's text is set back. errorOutput, when given, receives what the
    // program wrote to its error output; otherwise that output is discarded, like its standard output.
    qint32 runAndWait(const QString& program, const QStringList& arguments, ProgressBar* bar = nullptr,
                      const QString& progressText = {}, int progressValue = 0, int progressMaximum = 1,
                      QString* errorOutput = nullptr);

    // Opens file (double quotes around it are dropped) with its associated program in workingFolder and waits
    // for that program. A ".sh" file runs with /bin/sh, an executable file runs itself. Returns the program's
    // exit code, or the failure code of shellOpen's error (its number plus 0x80040000; numbers that already
    // carry a base are returned as they are).
    qint32 openAndWait(const QString& file, const QString& workingFolder);

    // Opens file with its associated program ("open" is the only operation) and does not wait. Returns a
    // value above 32 on success; throws AppError with the number and message of the failure table otherwise.
    qint64 shellOpen(const QString& file, const QStringList& parameters, const QString& workingFolder,
                     const QString& operation = QStringLiteral("open"));

    // The failure code for an error number.
    static qint32 failureCode(int errorNumber);
    // True for a code that says the program could not be started (as opposed to an exit code).
    static bool isFailureCode(qint32 code);
    // The error number and message for a shellOpen result from 0 to 32.
    struct ShellFailure
    {
        qint64 number;
        QString message;
    };
    static ShellFailure shellFailure(int result);

    int pollIntervalMs() const { return m_pollMs; }

private:
    // Starts the file's associated program, in process when given, else detached. Returns a ShellExecute-style
    // result: above 32 on success, the failure table's row otherwise.
    int startAssociated(const QString& file, const QStringList& parameters, const QString& workingFolder,
                        const QString& operation, QProcess* process);
    // Polls until the process has ended; returns its exit code.
    qint32 waitFor(QProcess& process, ProgressBar* bar, const QString& progressText, int progressValue,
                   int progressMaximum);
    void yield() const;

    YieldFunction m_yield;
    int m_pollMs;
};
