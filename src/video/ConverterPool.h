// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

#include "external/Processes.h"

class QProcess;
class WorkFolder;

// Keeps several converters going at once while the run takes their results one by one in list order. Each picture
// still gets a converter process of its own; it writes to a work name of the picture's own (".picture<N>.jpg"), and
// the run gives that file its frame number once every earlier picture is settled, so that frames stay numbered over
// the pictures that converted, in list order, whichever converter ends first.
class ConverterPool
{
public:
    // The converter's program and arguments for one picture, writing to outputPath.
    using CommandFunction =
        std::function<void(int item, const QString& outputPath, QString& program, QStringList& arguments)>;
    struct Result
    {
        qint32 code = 0;
        QString errorOutput;
        QString outputName; // the file in the frame folder the converter wrote (or would have written)
    };

    // processes starts and waits for the converters; its yield should call topUp(), so that a converter that ends
    // during a wait is followed by the next at once. count items from 1, at most jobs converters at once.
    ConverterPool(Processes& processes, const WorkFolder& folder, int count, int jobs, CommandFunction command);
    // Ends every converter still running (a run that stops early) and removes what they wrote.
    ~ConverterPool();
    ConverterPool(const ConverterPool&) = delete;
    ConverterPool& operator=(const ConverterPool&) = delete;

    // Starts converters for the next items while fewer than jobs run, a few items ahead of the one taken at most.
    void topUp();
    // Waits for item's converter (items are taken in order, each once) and hands over its result.
    Result take(int item, const Processes::TickFunction& onTick);

    static QString workName(int item);
    // One converter per core.
    static int defaultJobs();

private:
    struct Started
    {
        std::unique_ptr<QProcess> process; // null when it could not be started
        qint32 failure = 0;
    };
    int runningCount();
    QString outputPath(int item) const;

    Processes& m_processes;
    const WorkFolder& m_folder;
    int m_count;
    int m_jobs;
    CommandFunction m_command;
    std::map<int, Started> m_started; // started and not yet taken
    int m_next = 1;                   // the next item to start
    int m_taken = 0;                  // the last item taken
    bool m_starting = false;          // a start is under way (topUp is reached again through yields)
};
