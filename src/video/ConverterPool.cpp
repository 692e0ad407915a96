// SPDX-License-Identifier: MIT
#include "video/ConverterPool.h"

#include <QProcess>
#include <QThread>

#include <algorithm>

#include "platform/WorkFolder.h"

namespace {

// How far ahead of the picture the run waits for a converter may start: enough that a core never waits for the
// run, few enough that a stop leaves little converted for nothing.
constexpr int kAheadPerJob = 2;

} // namespace

ConverterPool::ConverterPool(Processes& processes, const WorkFolder& folder, int count, int jobs,
                             CommandFunction command)
    : m_processes(processes), m_folder(folder), m_count(count), m_jobs(std::max(1, jobs)), m_command(std::move(command))
{
}

ConverterPool::~ConverterPool()
{
    for (auto& [item, started] : m_started) {
        if (started.process)
            Processes::end(*started.process);
        m_folder.removeFile(workName(item));
    }
}

QString ConverterPool::workName(int item)
{
    return QStringLiteral(".picture%1.jpg").arg(item);
}

int ConverterPool::defaultJobs()
{
    return std::max(1, QThread::idealThreadCount());
}

QString ConverterPool::outputPath(int item) const
{
    return m_folder.filePath(workName(item));
}

int ConverterPool::runningCount()
{
    int running = 0;
    for (auto& [item, started] : m_started) {
        QProcess* process = started.process.get();
        if (process && process->state() != QProcess::NotRunning && !process->waitForFinished(0))
            ++running;
    }
    return running;
}

void ConverterPool::topUp()
{
    if (m_starting)
        return;
    m_starting = true;
    while (m_next <= m_count && m_next <= m_taken + 1 + kAheadPerJob * m_jobs && runningCount() < m_jobs) {
        QString program;
        QStringList arguments;
        m_command(m_next, outputPath(m_next), program, arguments);
        Started& started = m_started[m_next];
        started.process = m_processes.start(program, arguments, true, &started.failure);
        ++m_next;
    }
    m_starting = false;
}

ConverterPool::Result ConverterPool::take(int item, const Processes::TickFunction& onTick)
{
    // Every earlier item is taken, so nothing started runs ahead of this one: topUp() starts it if need be.
    m_taken = item - 1;
    topUp();
    Result result;
    result.outputName = workName(item);
    const auto found = m_started.find(item);
    if (found == m_started.end()) {
        result.code = Processes::failureCode(Processes::kInvalidCall);
        return result;
    }
    Started started = std::move(found->second);
    m_started.erase(found);
    m_taken = item;
    topUp();
    result.code = started.process ? m_processes.wait(*started.process, onTick, &result.errorOutput) : started.failure;
    return result;
}
