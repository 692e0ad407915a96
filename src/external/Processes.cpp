// SPDX-License-Identifier: MIT
#include "external/Processes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include "core/AppError.h"

namespace {

constexpr int kAnimationStartPoll = 50;
// The longest a wait keeps the window from its events.
constexpr int kYieldSliceMs = 10;
constexpr int kAnimationStepPolls = 150;
constexpr int kShellSuccess = 42;

// Why a program could not be started, as an error number.
int startErrorNumber(const QString& program)
{
    if (!program.contains(QLatin1Char('/')))
        return QStandardPaths::findExecutable(program).isEmpty() ? Processes::kFileNotFound : Processes::kInvalidCall;
    const QFileInfo info(program);
    if (!info.exists())
        return Processes::kFileNotFound;
    if (info.isDir() || !info.isExecutable())
        return Processes::kPermissionDenied;
    return Processes::kInvalidCall;
}

double roundHalfEven(double x)
{
    return std::nearbyint(x);
}

QString unquoted(QString file)
{
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
    return file;
}

// The long-wait animation at poll n (counted from 1) of one item of progressMaximum items.
void animate(ProgressBar& bar, int n, const QString& progressText, int progressValue, int progressMaximum)
{
    if (n < kAnimationStartPoll)
        return;
    const int counter = n - kAnimationStartPoll;
    QString text = progressText;
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    bar.setText(text + QStringLiteral("Please wait.. ") + QString::number(counter));
    if (counter % kAnimationStepPolls != 0)
        return;
    const double share = 100.0 / std::max(1, progressMaximum);
    const double step = roundHalfEven(share / 10.0);
    const double ceiling = roundHalfEven(progressValue + share - step);
    const double candidate = progressValue + double(counter / kAnimationStepPolls) * step;
    bar.setValue(std::clamp(int(std::min(candidate, ceiling)), 0, 100));
}

} // namespace

Processes::Processes(YieldFunction yield, int pollIntervalMs)
    : m_yield(std::move(yield)), m_pollMs(std::max(1, pollIntervalMs))
{
}

void Processes::yield() const
{
    if (m_yield)
        m_yield();
}

qint32 Processes::failureCode(int errorNumber)
{
    return qint32(kFailureBase + quint32(errorNumber));
}

bool Processes::isFailureCode(qint32 code)
{
    return (quint32(code) & 0xFFFF0000u) == kFailureBase;
}

qint32 Processes::runAndWait(const QString& program, const QStringList& arguments, ProgressBar* bar,
                           const QString& progressText, int progressValue, int progressMaximum, QString* errorOutput)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!errorOutput)
        process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return failureCode(startErrorNumber(program));

    const qint32 code = waitFor(process, bar, progressText, progressValue, progressMaximum);
    if (errorOutput)
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    if (bar)
        bar->setText(progressText.isEmpty() ? QStringLiteral("Progress Bar") : progressText);
    return code;
}

qint32 Processes::waitFor(QProcess& process, ProgressBar* bar, const QString& progressText, int progressValue,
                        int progressMaximum)
{
    int polls = 0;
    // The window is never kept waiting for a whole poll interval: the wait is cut into short slices with a yield
    // after each, and a poll is counted each time a whole interval has passed.
    const int slice = std::min(m_pollMs, kYieldSliceMs);
    QElapsedTimer sincePoll;
    sincePoll.start();
    for (;;) {
        // Returns early when the process ends, so a short conversion costs no full poll interval.
        const bool ended = process.state() == QProcess::NotRunning || process.waitForFinished(slice);
        yield();
        if (ended)
            break;
        if (slice < m_pollMs) {
            if (sincePoll.elapsed() < m_pollMs)
                continue;
            sincePoll.restart();
        }
        if (bar) {
            ++polls;
            animate(*bar, polls, progressText, progressValue, progressMaximum);
            yield();
        }
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return kCrashed;
    return process.exitCode();
}

Processes::ShellFailure Processes::shellFailure(int result)
{
    const auto based = [](int r) { return qint64(kShellErrorBase) + r; };
    switch (result) {
    case 0:
    case 8:
        return {7, QStringLiteral("Out of memory")};
    case 2:
        return {53, QStringLiteral("File not found")};
    case 3:
        return {76, QStringLiteral("Path not found")};
    case 5:
        return {75, QStringLiteral("Path/file access error")};
    case 11:
        return {based(11), QStringLiteral("The executable file is invalid or corrupt")};
    case 26:
        return {75, QStringLiteral("A sharing violation occurred.")};
    case 27:
        return {based(27), QStringLiteral("This file type does not have a valid file association.")};
    case 28:
        return {286, QStringLiteral("The file could not be opened due to time out. Please try again in a moment.")};
    case 29:
        return {285, QStringLiteral("The file could not be opened because the DDE transaction failed. Please try "
                                    "again in a moment.")};
    case 30:
        return {285, QStringLiteral("The file could not be opened because the target application is busy. Please "
                                    "try again in a moment.")};
    case 31:
        return {based(31), QStringLiteral("No application is associated with this file type.")};
    case 32:
        return {48, QStringLiteral("The specified dynamic-link library was not found.")};
    default:
        return {based(result), QStringLiteral("An error occurred occurred whilst trying to open or print the selected "
                                              "file.")};
    }
}

int Processes::startAssociated(const QString& file, const QStringList& parameters, const QString& workingFolder,
                             const QString& operation, QProcess* process)
{
    if (operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return 31;
    const QFileInfo info(
        workingFolder.isEmpty() || QFileInfo(file).isAbsolute() ? file : workingFolder + QLatin1Char('/') + file);
    if (!info.exists())
        return 2;
    if (!workingFolder.isEmpty() && !QFileInfo(workingFolder).isDir())
        return 3;
    if (!info.isReadable())
        return 5;

    QString program;
    QStringList arguments;
    if (info.suffix() == QLatin1String("sh")) {
        program = QStringLiteral("/bin/sh");
        arguments << file << parameters;
    } else if (info.isFile() && info.isExecutable()) {
        program = info.absoluteFilePath();
        arguments = parameters;
    } else {
        return 31;
    }

    if (!process) {
        return QProcess::startDetached(program, arguments, workingFolder) ? kShellSuccess : 2;
    }
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(-1))
        return startErrorNumber(program) == kFileNotFound ? 2 : 5;
    return kShellSuccess;
}

qint64 Processes::shellOpen(const QString& file, const QStringList& parameters, const QString& workingFolder,
                          const QString& operation)
{
    const int result = startAssociated(unquoted(file), parameters, workingFolder, operation, nullptr);
    if (result > 32)
        return result;
    const ShellFailure failure = shellFailure(result);
    throw AppError(failure.message, int(failure.number));
}

qint32 Processes::openAndWait(const QString& file, const QString& workingFolder)
{
    QProcess process;
    const int result = startAssociated(unquoted(file), {}, workingFolder, QStringLiteral("open"), &process);
    if (result <= 32) {
        const ShellFailure failure = shellFailure(result);
        // Numbers that already carry a base would not fit beside another one.
        return failure.number > 0xFFFF ? qint32(quint32(failure.number)) : failureCode(int(failure.number));
    }
    return waitFor(process, nullptr, {}, 0, 1);
}
