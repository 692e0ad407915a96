// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "external/Processes.h"

class PipedProcess;

// Keeps several converters busy while the run takes their results one by one in list order.
//
// Each converter is kept by a worker thread of its own and, in its batch form, takes one picture after another in
// the same process: for small pictures, starting a process costs more than the work. A pool either asks the header
// question (each picture's kind and size as shown, read from its header alone) or converts each picture to its
// frame, whose raw pixels the converter sends back through its standard output: no file is written. The picture
// names are read on the calling thread only, a few pictures ahead of the one taken (so a run that takes its results
// slowly holds few frames); the workers touch nothing but their converters.
class ConverterPool
{
public:
    struct Settings
    {
        QString converter; // pictoreel-convert's path
        int jobs = 1;      // converters at once
        // true: the header question; false: raw frames of rawFrameBytes, brought to the frame of frameOptions
        bool headers = false;
        QStringList frameOptions; // the frame every picture is brought to (RunCommands::frameOptions)
        qsizetype rawFrameBytes = 0;
        int aheadPerJob = kAheadPerJob; // pictures converted ahead of the one taken, per converter
    };
    // How far ahead of the picture the run waits for the workers may go, per converter: enough that a converter
    // never waits for the run, few enough that a stop leaves little converted for nothing.
    static constexpr int kAheadPerJob = 4;
    // The picture of an item (from 1), read on the thread that calls take().
    using PictureFunction = std::function<QString(int item)>;
    struct Result
    {
        qint32 code = 0;  // the converter's status (ConvertStatus.h), Processes::kCancelled, kCrashed or not started
        int reason = 0;   // with a refusal, its code (ConvertStatus.h)
        QString detail;   // with a refusal, the reason in words
        QByteArray frame; // the raw frame
        QString kind;     // the header question's answer: the kind ("JPEG") and the size as shown
        QSize size;
    };

    // processes waits for the results as it waits for programs (ticks, cancel).
    ConverterPool(Processes& processes, int count, Settings settings, PictureFunction picture);
    // Ends every converter (at once when pictures were still being converted: a run that stops early).
    ~ConverterPool();
    ConverterPool(const ConverterPool&) = delete;
    ConverterPool& operator=(const ConverterPool&) = delete;

    // Waits for item's result (items are taken in order, each once) and hands it over; onTick is called once per
    // poll interval of the wait. A cancel ends the wait with Processes::kCancelled.
    Result take(int item, const Processes::TickFunction& onTick);

    // One converter per core.
    static int defaultJobs();

private:
    struct Job
    {
        int item = 0;
        QString picture;
    };
    void queueAhead();
    void work();
    Result ask(std::unique_ptr<PipedProcess>& converter, const Job& job);
    void retire(std::unique_ptr<PipedProcess>& converter, qint32* code = nullptr);
    void track(pid_t converter);
    void untrack(pid_t converter);
    void endConverters();

    Processes& m_processes;
    const int m_count;
    const Settings m_settings;
    const PictureFunction m_picture;
    int m_queued = 0; // the last item handed to the workers
    int m_taken = 0;  // the last item taken

    std::mutex m_mutex; // guards what follows
    // Two conditions, so that a thread wakes only for what it waits for: the workers for pictures to convert (or the
    // stop), the run's thread for results (or the workers' end). One shared by both woke every idle worker for each
    // result and cost them several futex calls a picture.
    std::condition_variable m_jobsChanged;
    std::condition_variable m_resultsChanged;
    std::deque<Job> m_queue;
    std::map<int, Result> m_results;
    std::set<pid_t> m_running; // converters a stop must reach
    bool m_stopping = false;
    int m_workersLeft = 0;

    std::vector<std::thread> m_workers;
};
