// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

// A program we talk to through pipes, for a caller that keeps its own thread on it: every call but signalGroup()
// blocks, and none needs an event loop, so a worker thread can hold one while the window's thread goes on.
//
// Like Processes, it starts from a program and an argument list in a process group of its own; its standard input
// and output (and its error output, when asked for) are pipes to us, otherwise /dev/null. The thread that writes to
// it should block SIGPIPE (see blockBrokenPipeSignal): a program that has ended must fail the write, not end us.
class PipedProcess
{
public:
    enum class ErrorOutput { Discard, Keep };

    // The program running, or nullptr with *failure set to the not-started code of Processes.
    static std::unique_ptr<PipedProcess> start(const QString& program, const QStringList& arguments,
                                               ErrorOutput errorOutput, qint32* failure);
    // Ends the program's group at once (SIGKILL) if it is still running, and reaps it.
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    bool write(const QByteArray& bytes);
    // One line of the program's output without its '\n'; false when the output ended first.
    bool readLine(QByteArray& line);
    // Exactly count bytes of the program's output; false when it ended first.
    bool read(qsizetype count, QByteArray& bytes);
    // The program's error output up to its end (empty unless it was kept).
    QByteArray readErrorOutput();
    // Ends the program's input: a program that reads until the end of its input then finishes.
    void closeInput();
    // Waits for the program to end: its exit code, or Processes::kCrashed when a signal ended it.
    qint32 wait();
    // How long wait() gives the program to end before it ends it (SIGKILL to its group).
    static constexpr int kEndLimitMs = 10000;

    pid_t processId() const { return m_pid; }
    // Sends signal to the program's group (its own process group, which it leads).
    static void signalGroup(pid_t leader, int signal);
    // For the calling thread: a write to a program that has ended fails with EPIPE instead of raising SIGPIPE.
    static void blockBrokenPipeSignal();

private:
    static constexpr int kReapSliceMs = 2;
    PipedProcess() = default;
    bool fill();

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    bool m_reaped = false;
    qint32 m_code = 0;
    QByteArray m_buffer; // output read but not yet handed over
};
