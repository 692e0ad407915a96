// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Hands the frames to an encoder that is already running, one after another as the run settles them, through a
// named pipe the encoder reads (raw 4:2:0 pixels), so that the encoding goes on while later pictures are still being
// converted. A thread of its own does the writing: the encoder takes a frame only as fast as it encodes, and the run
// must be able to look at its cancel meanwhile.
//
// At most `capacity` frames wait here: add() takes no more until the encoder has read one, and so the converters,
// which the run asks for pictures only as it hands their frames on, are held back too (back-pressure through the
// pipe): a run of many pictures holds no more frames than a short one.
class FrameFeeder
{
public:
    enum class Added {
        Queued, // the frame will be handed over
        Full,   // no room within the wait: ask again
        Closed, // the encoder stopped reading (it ended): nothing more is handed over
    };

    // pipePath is a FIFO the encoder opens for reading.
    FrameFeeder(const QString& pipePath, int capacity);
    // Stops at once: what has not been handed over is dropped, and the encoder sees its input end.
    ~FrameFeeder();
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    // Queues the next frame, to be handed over `repeats` times in a row (a picture held for that many frames: it is
    // converted and queued once), waiting up to waitMs for room.
    Added add(const QByteArray& frame, int repeats, int waitMs);
    // No more frames: the encoder's input ends after the last one.
    void finish();

    // Frames handed over whole so far, each repeat counted.
    int fed() const { return m_fed.load(); }

private:
    void run();
    int openPipe();

    const QString m_pipePath;
    const int m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Held
    {
        QByteArray frame;
        int repeats = 1;
    };
    std::deque<Held> m_frames;
    bool m_finished = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_fed{0};
    std::thread m_thread;
};
