// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <atomic>

// One of the program's standard streams, written so that it can never stop, block or end the run: a pipe that is
// full takes nothing more (the text is dropped, after waiting at most the given time), and one whose reader has gone
// is noticed (EPIPE; SIGPIPE is ignored by the program) and written no more.
class OutputChannel
{
public:
    explicit OutputChannel(int fd) : m_fd(fd) {}

    // Writes the bytes as far as the stream takes them within waitMs (0: only what fits at once). False when
    // anything was dropped, or the stream is closed.
    bool write(const QByteArray& bytes, int waitMs = 0);
    // The bytes and a line break.
    bool writeLine(QByteArray bytes, int waitMs = 0) { return write(bytes.append('\n'), waitMs); }
    // True once the stream's reader has gone.
    bool closed() const { return m_closed.load(std::memory_order_relaxed); }
    int fd() const { return m_fd; }

private:
    int m_fd;
    std::atomic<bool> m_closed{false};
};
