// SPDX-License-Identifier: MIT
#include "external/Processes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "external/CancelToken.h"

namespace {

// The longest a wait keeps the window from its events.
constexpr int kCancelSliceMs = 10;

// Why a program could not be started.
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

Processes::Processes(int pollIntervalMs, const CancelToken* cancel)
    : m_pollMs(std::max(1, pollIntervalMs)), m_cancel(cancel)
{
}

qint32 Processes::notStartedCodeFor(const QString& program)
{
    return notStartedCode(startErrorNumber(program));
}

qint32 Processes::notStartedCode(int reason)
{
    return kNotStarted - reason;
}

bool Processes::isNotStarted(qint32 code)
{
    return code <= kNotStarted;
}

int Processes::notStartedReason(qint32 code)
{
    return kNotStarted - code;
}

QString Processes::notStartedText(const QString& program, qint32 code)
{
    const QString name = QFileInfo(program).fileName();
    switch (notStartedReason(code)) {
    case kFileNotFound:
        return QStringLiteral("%1 is not installed").arg(name);
    case kPermissionDenied:
        return QStringLiteral("%1 could not be started: permission denied").arg(name);
    case kPathNotFound:
        return QStringLiteral("%1 could not be started: its folder is missing").arg(name);
    default:
        return QStringLiteral("%1 could not be started (error %2)").arg(name).arg(notStartedReason(code));
    }
}

bool Processes::cancelled() const
{
    return m_cancel && m_cancel->isCancelled();
}

void Processes::startInOwnGroup(QProcess& process)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    // SIGPIPE goes back to its default in the program: pictoreel-cli ignores it for its own writes only.
    // The program ends with us however we end (a SIGKILL too): nothing of a run may go on working for no one. The
    // signal comes when the thread that started it ends, and every thread of ours waits for what it started. A
    // parent gone before the signal was set is seen by its pid.
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
}

namespace {

// True while a member of the group is alive. Members that ended but wait for init to reap them do not count: where
// init is slow to reap, they would hold the wait for nothing.
bool groupAlive(pid_t group)
{
    if (::kill(-group, 0) != 0)
        return false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool alive = false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        std::FILE* stat = std::fopen(path, "r");
        if (!stat)
            continue;
        char line[512];
        const size_t length = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[length] = '\0';
        const char* afterName = std::strrchr(line, ')');
        char state = 0;
        int parent = 0, processGroup = 0;
        if (afterName && std::sscanf(afterName + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
            processGroup == group && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

} // namespace

void Processes::endGroup(QProcess& process)
{
    const pid_t group = pid_t(process.processId());
    if (group <= 0)
        return;
    ::kill(-group, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    // The leader is our child: it stays a zombie until QProcess has reaped it.
    process.waitForFinished(kGraceMs);
    while (groupAlive(group) && clock.elapsed() < kGraceMs)
        ::usleep(5000);
    // Gone under SIGTERM: the group's number may already be another's.
    if (!groupAlive(group))
        return;
    ::kill(-group, SIGKILL);
    process.waitForFinished(kGraceMs);
    clock.restart();
    while (groupAlive(group) && clock.elapsed() < 1000)
        ::usleep(2000);
}

qint32 Processes::runAndWait(const QString& program, const QStringList& arguments, const TickFunction& onTick,
                             QString* errorOutput)
{
    qint32 failure = 0;
    const std::unique_ptr<QProcess> process = start(program, arguments, errorOutput != nullptr, &failure);
    if (!process)
        return failure;
    return wait(*process, onTick, errorOutput);
}

std::unique_ptr<QProcess> Processes::start(const QString& program, const QStringList& arguments, bool keepErrorOutput,
                                           qint32* failure, const QString& workingFolder) const
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingFolder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    if (!keepErrorOutput)
        process->setStandardErrorFile(QProcess::nullDevice());
    startInOwnGroup(*process);
    process->start();
    if (!process->waitForStarted(kStartLimitMs)) {
        endGroup(*process);
        *failure = notStartedCodeFor(program);
        return nullptr;
    }
    return process;
}

qint32 Processes::wait(QProcess& process, const TickFunction& onTick, QString* errorOutput)
{
    const qint32 code = waitFor(process, onTick);
    if (errorOutput)
        *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return code;
}

void Processes::end(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        endGroup(process);
}

std::unique_ptr<QProcess> Processes::startScript(const QString& script, const QString& workingFolder,
                                                 qint32* failure) const
{
    const QFileInfo info(QFileInfo(script).isAbsolute() ? script : workingFolder + QLatin1Char('/') + script);
    if (!info.isFile()) {
        *failure = notStartedCode(kFileNotFound);
        return nullptr;
    }
    if (!QFileInfo(workingFolder).isDir()) {
        *failure = notStartedCode(kPathNotFound);
        return nullptr;
    }
    return start(QStringLiteral("/bin/sh"), {info.absoluteFilePath()}, false, failure, workingFolder);
}

qint32 Processes::runScript(const QString& script, const QString& workingFolder, const TickFunction& onTick)
{
    qint32 failure = 0;
    const std::unique_ptr<QProcess> process = startScript(script, workingFolder, &failure);
    return process ? waitFor(*process, onTick) : failure;
}

qint32 Processes::waitFor(QProcess& process, const TickFunction& onTick)
{
    // Returns early when the process ends, so a short conversion costs no full poll interval.
    QElapsedTimer clock;
    clock.start();
    bool timedOut = false;
    const bool ended = waitUntil(
        [&](int slice) {
            if (process.state() == QProcess::NotRunning || process.waitForFinished(slice))
                return true;
            timedOut = m_limitMs > 0 && clock.elapsed() >= m_limitMs;
            return timedOut;
        },
        onTick);
    if (!ended || timedOut) {
        endGroup(process);
        return timedOut ? kTimedOut : kCancelled;
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return kCrashed;
    return process.exitCode();
}

bool Processes::waitUntil(const std::function<bool(int sliceMs)>& ready, const TickFunction& onTick)
{
    int polls = 0;
    // A cancel is never kept waiting for a whole poll interval: the wait is cut into short slices with a look at
    // the cancel after each, and a poll is counted each time a whole interval has passed.
    const int slice = std::min(m_pollMs, kCancelSliceMs);
    QElapsedTimer sincePoll;
    sincePoll.start();
    for (;;) {
        const bool over = ready(slice);
        if (over)
            return true;
        if (cancelled())
            return false;
        if (slice < m_pollMs) {
            if (sincePoll.elapsed() < m_pollMs)
                continue;
            sincePoll.restart();
        }
        if (onTick)
            onTick(++polls);
    }
}
