// SPDX-License-Identifier: MIT
#include "external/Processes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The longest a wait keeps the window from its events.
constexpr int kYieldSliceMs = 10;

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

qint32 Processes::runAndWait(const QString& program, const QStringList& arguments, const TickFunction& onTick,
                             QString* errorOutput)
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

    const qint32 code = waitFor(process, onTick);
    if (errorOutput)
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return code;
}

qint32 Processes::runScript(const QString& script, const QString& workingFolder)
{
    const QFileInfo info(QFileInfo(script).isAbsolute() ? script : workingFolder + QLatin1Char('/') + script);
    if (!info.isFile())
        return failureCode(kFileNotFound);
    if (!QFileInfo(workingFolder).isDir())
        return failureCode(kPathNotFound);
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({info.absoluteFilePath()});
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return failureCode(kInvalidCall);
    return waitFor(process, {});
}

qint32 Processes::waitFor(QProcess& process, const TickFunction& onTick)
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
        if (onTick) {
            onTick(++polls);
            yield();
        }
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return kCrashed;
    return process.exitCode();
}
