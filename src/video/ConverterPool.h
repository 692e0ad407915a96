// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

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
class WorkFolder;

// Keeps several converters busy while the run takes their results one by one in list order.
//
// Each converter is kept by a worker thread of its own and, in its batch form, converts one picture after another
// in the same process: for small pictures, starting a process costs more than the conversion. Each picture is
// written to a work name of its own (".picture<N>.jpg"), and the run gives that file its frame number once every
// earlier picture is settled, so that frames stay numbered over the pictures that converted, in list order,
// whichever converter ends first. With raw frames, the converter sends each frame's pixels back through its standard
// output instead, and the result holds them: no file is written. The picture names are read on the calling thread
// only, a few pictures ahead of the one taken (so a run that takes its results slowly holds few frames); the workers
// touch nothing but their converters.
class ConverterPool
{
public:
    struct Settings
    {
        QString converter; // pictoreel-convert's path
        int jobs = 1;      // converters at once
        // 0: a converter takes pictures until the run ends; 1: a converter of its own for each picture (the
        // single-picture form); n: a new converter after every n pictures.
        int picturesPerConverter = 0;
        QStringList frameOptions; // the frame every picture is brought to (RunCommands::frameOptions), if any
        // > 0: each picture comes back as this many bytes of raw frame (needs frameOptions; always the batch form)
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
        qint32 code = 0; // the converter's status, Processes::kCancelled, kCrashed or a not-started code
        QString errorOutput;
        QString outputName; // the file in the frame folder the converter wrote (or would have written)
        QByteArray frame;   // the raw frame, with Settings::rawFrameBytes
    };

    // processes waits for the results as it waits for programs (ticks, cancel).
    ConverterPool(Processes& processes, const WorkFolder& folder, int count, Settings settings,
                  PictureFunction picture);
    // Ends every converter (at once when pictures were still being converted: a run that stops early) and removes
    // what was converted and not taken.
    ~ConverterPool();
    ConverterPool(const ConverterPool&) = delete;
    ConverterPool& operator=(const ConverterPool&) = delete;

    // Waits for item's conversion (items are taken in order, each once) and hands over its result; onTick is
    // called once per poll interval of the wait. A cancel ends the wait with Processes::kCancelled.
    Result take(int item, const Processes::TickFunction& onTick);

    static QString workName(int item);
    // One converter per core.
    static int defaultJobs();

private:
    struct Job
    {
        int item = 0;
        QString output;
        QString picture;
    };
    void queueAhead();
    void work();
    Result convertAlone(const Job& job);
    Result convertInBatch(std::unique_ptr<PipedProcess>& converter, int& converted, const Job& job);
    void retire(std::unique_ptr<PipedProcess>& converter, qint32* code = nullptr);
    void track(pid_t converter);
    void untrack(pid_t converter);
    void endConverters();

    Processes& m_processes;
    const WorkFolder& m_folder;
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
