// SPDX-License-Identifier: MIT
#include "video/ConverterPool.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>

#include "convert/ConvertStatus.h"
#include "external/PipedProcess.h"
#include "video/RunCommands.h"

namespace {

// An answer of the batch form: "STATUS REASON LENGTH".
bool parseAnswer(const QByteArray& line, qint32& status, int& reason, qsizetype& length)
{
    const QList<QByteArray> fields = line.split(' ');
    bool statusOk = false, reasonOk = false, lengthOk = false;
    if (fields.size() == 3) {
        status = fields[0].toInt(&statusOk);
        reason = fields[1].toInt(&reasonOk);
        length = fields[2].toLongLong(&lengthOk);
    }
    return statusOk && reasonOk && lengthOk && length >= 0 && length < (1 << 20);
}

// The header question's answer: "KIND WIDTH HEIGHT".
bool parseHeader(const QByteArray& text, QString& kind, QSize& size)
{
    const QList<QByteArray> fields = text.split(' ');
    bool widthOk = false, heightOk = false;
    if (fields.size() == 3) {
        kind = QString::fromLatin1(fields[0]);
        size = QSize(fields[1].toInt(&widthOk), fields[2].toInt(&heightOk));
    }
    return widthOk && heightOk && size.isValid();
}

} // namespace

ConverterPool::ConverterPool(Processes& processes, int count, Settings settings, PictureFunction picture)
    : m_processes(processes), m_count(count), m_settings(std::move(settings)), m_picture(std::move(picture))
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
        Job job{m_queued, m_picture(m_queued)};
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
    const bool found = m_processes.waitUntil(
        [&](int slice) {
            std::unique_lock lock(m_mutex);
            m_resultsChanged.wait_for(lock, std::chrono::milliseconds(slice),
                                      [&] { return m_results.count(item) > 0; });
            const auto done = m_results.find(item);
            if (done == m_results.end())
                return false;
            result = std::move(done->second);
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
        Result result = ask(converter, job);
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

ConverterPool::Result ConverterPool::ask(std::unique_ptr<PipedProcess>& converter, const Job& job)
{
    Result result;
    if (!converter) {
        const RunCommands::Command command =
            m_settings.headers
                ? RunCommands::converterHeaderCommand(m_settings.converter)
                : RunCommands::converterBatchCommand(m_settings.converter, m_settings.frameOptions, true);
        converter =
            PipedProcess::start(command.program, command.arguments, PipedProcess::ErrorOutput::Discard, &result.code);
        if (!converter)
            return result;
        track(converter->processId());
    }
    // Frames and answers come back on the converter's standard output ("-"), after the answer's line.
    const QByteArray request = QByteArray("-") + '\0' + QFile::encodeName(job.picture) + '\0';
    QByteArray line, text;
    qsizetype length = 0;
    if (converter->write(request) && converter->readLine(line) &&
        parseAnswer(line, result.code, result.reason, length) && converter->read(length, text) &&
        (m_settings.headers || result.code != PC_STATUS_DONE ||
         converter->read(m_settings.rawFrameBytes, result.frame))) {
        if (result.code != PC_STATUS_DONE)
            result.detail = QString::fromLocal8Bit(text);
        if (!m_settings.headers || result.code != PC_STATUS_DONE || parseHeader(text, result.kind, result.size))
            return result;
        // An answer that makes no sense: as if the converter had died on the picture.
        retire(converter);
        result.code = Processes::kCrashed;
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
