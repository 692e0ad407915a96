// SPDX-License-Identifier: MIT
#include "video/ConverterPool.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "external/PipedProcess.h"
#include "platform/WorkFolder.h"
#include "video/RunCommands.h"

namespace {

// An answer of the batch form: "STATUS LENGTH".
bool parseAnswer(const QByteArray& line, qint32& status, qsizetype& length)
{
    const QList<QByteArray> fields = line.split(' ');
    bool statusOk = false, lengthOk = false;
    if (fields.size() == 2) {
        status = fields[0].toInt(&statusOk);
        length = fields[1].toLongLong(&lengthOk);
    }
    return statusOk && lengthOk && length >= 0 && length < (1 << 20);
}

} // namespace

ConverterPool::ConverterPool(Processes& processes, const WorkFolder& folder, int count, Settings settings,
                             PictureFunction picture)
    : m_processes(processes), m_folder(folder), m_count(count), m_settings(std::move(settings)),
      m_picture(std::move(picture))
{
    const int workers = std::clamp(m_settings.jobs, 1, std::max(1, count));
    m_workersLeft = workers;
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

ConverterPool::~ConverterPool()
{
    const bool early = m_taken < m_queued;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_jobsChanged.notify_all();
    if (early)
        endConverters();
    for (std::thread& worker : m_workers)
        worker.join();
    for (int item = m_taken + 1; item <= m_queued; ++item)
        m_folder.removeFile(workName(item));
}

// SIGTERM (a converter then removes its half-written file), SIGKILL after the grace for what is left.
void ConverterPool::endConverters()
{
    const auto signalAll = [this](int signal) {
        const std::lock_guard lock(m_mutex);
        for (const pid_t converter : m_running)
            PipedProcess::signalGroup(converter, signal);
    };
    signalAll(SIGTERM);
    std::unique_lock lock(m_mutex);
    m_resultsChanged.wait_for(lock, std::chrono::milliseconds(Processes::kGraceMs),
                              [this] { return m_workersLeft == 0; });
    lock.unlock();
    signalAll(SIGKILL);
}

QString ConverterPool::workName(int item)
{
    return QStringLiteral(".picture%1.jpg").arg(item);
}

int ConverterPool::defaultJobs()
{
    return std::max(1, QThread::idealThreadCount());
}

void ConverterPool::queueAhead()
{
    const int ahead = std::max(1, m_settings.aheadPerJob) * std::max(1, m_settings.jobs);
    const int last = std::min(m_count, m_taken + 1 + ahead);
    while (m_queued < last && !m_processes.cancelled()) {
        ++m_queued;
        Job job{m_queued, m_folder.filePath(workName(m_queued)), m_picture(m_queued)};
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(job));
        }
        m_jobsChanged.notify_one();
    }
}

ConverterPool::Result ConverterPool::take(int item, const Processes::TickFunction& onTick)
{
    m_taken = item - 1;
    queueAhead();
    Result result;
    result.outputName = workName(item);
    const bool found = m_processes.waitUntil(
        [&](int slice) {
            std::unique_lock lock(m_mutex);
            m_resultsChanged.wait_for(lock, std::chrono::milliseconds(slice),
                                      [&] { return m_results.count(item) > 0; });
            const auto done = m_results.find(item);
            if (done == m_results.end())
                return false;
            result.code = done->second.code;
            result.errorOutput = std::move(done->second.errorOutput);
            result.frame = std::move(done->second.frame);
            m_results.erase(done);
            return true;
        },
        onTick);
    if (!found)
        result.code = Processes::kCancelled;
    // A cancelled item counts as not taken: its converter is ended with the others.
    if (result.code != Processes::kCancelled) {
        m_taken = item;
        queueAhead();
    }
    return result;
}

// A worker: takes the next picture in the queue, has its converter convert it, hands the result back.
void ConverterPool::work()
{
    PipedProcess::blockBrokenPipeSignal();
    std::unique_ptr<PipedProcess> converter;
    int converted = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        Result result = m_settings.picturesPerConverter == 1 && m_settings.rawFrameBytes == 0
                            ? convertAlone(job)
                            : convertInBatch(converter, converted, job);
        {
            const std::lock_guard lock(m_mutex);
            m_results[job.item] = std::move(result);
        }
        m_resultsChanged.notify_all();
    }
    retire(converter);
    {
        const std::lock_guard lock(m_mutex);
        --m_workersLeft;
    }
    m_resultsChanged.notify_all();
}

ConverterPool::Result ConverterPool::convertAlone(const Job& job)
{
    const RunCommands::Command command =
        RunCommands::converterCommand(m_settings.converter, job.output, job.picture, m_settings.frameOptions);
    Result result;
    std::unique_ptr<PipedProcess> converter =
        PipedProcess::start(command.program, command.arguments, PipedProcess::ErrorOutput::Keep, &result.code);
    if (!converter)
        return result;
    track(converter->processId());
    converter->closeInput();
    result.errorOutput = QString::fromLocal8Bit(converter->readErrorOutput());
    retire(converter, &result.code);
    return result;
}

ConverterPool::Result ConverterPool::convertInBatch(std::unique_ptr<PipedProcess>& converter, int& converted,
                                                    const Job& job)
{
    Result result;
    if (!converter) {
        const RunCommands::Command command = RunCommands::converterBatchCommand(
            m_settings.converter, m_settings.frameOptions, m_settings.rawFrameBytes > 0);
        converter =
            PipedProcess::start(command.program, command.arguments, PipedProcess::ErrorOutput::Discard, &result.code);
        if (!converter)
            return result;
        track(converter->processId());
        converted = 0;
    }
    // A raw frame comes back on the converter's standard output ("-"), after its answer.
    const bool raw = m_settings.rawFrameBytes > 0;
    const QByteArray output = raw ? QByteArray("-") : QFile::encodeName(job.output);
    const QByteArray request = output + '\0' + QFile::encodeName(job.picture) + '\0';
    QByteArray line, reason;
    qsizetype length = 0;
    if (converter->write(request) && converter->readLine(line) && parseAnswer(line, result.code, length) &&
        converter->read(length, reason) &&
        (!raw || result.code != 0 || converter->read(m_settings.rawFrameBytes, result.frame))) {
        result.errorOutput = QString::fromLocal8Bit(reason);
        if (m_settings.picturesPerConverter > 0 && ++converted >= m_settings.picturesPerConverter)
            retire(converter);
        return result;
    }
    // The converter ended within this picture (it crashed on it, or it was stopped): the picture gets the
    // converter's end, and the next picture a new converter.
    retire(converter, &result.code);
    if (result.code == 0)
        result.code = Processes::kCrashed;
    return result;
}

// Lets the converter finish (the end of its input ends a batch) and reaps it.
void ConverterPool::retire(std::unique_ptr<PipedProcess>& converter, qint32* code)
{
    if (!converter)
        return;
    // Untracked first: once reaped, its number may be another process's.
    untrack(converter->processId());
    converter->closeInput();
    const qint32 status = converter->wait();
    converter.reset();
    if (code)
        *code = status;
}

void ConverterPool::track(pid_t converter)
{
    const std::lock_guard lock(m_mutex);
    m_running.insert(converter);
}

void ConverterPool::untrack(pid_t converter)
{
    const std::lock_guard lock(m_mutex);
    m_running.erase(converter);
}
