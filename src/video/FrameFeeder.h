// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Hands the frames to an encoder that is already running, one after another as the run settles them, through a
// named pipe the encoder reads (image2pipe), so that the encoding goes on while later pictures are still being
// converted. A thread of its own does the writing: the encoder takes a frame only as fast as it encodes, and the
// window must not wait for that.
//
// Every frame must have the size the encoder was started for: a frame of another size is not handed over, and
// mismatch() tells the run to end this encoder and make the video from the frame files instead.
class FrameFeeder
{
public:
    // pipePath is a FIFO the encoder opens for reading; frames must be frameSize.
    FrameFeeder(const QString& pipePath, QSize frameSize);
    // Stops at once: what has not been handed over is dropped, and the encoder sees its input end.
    ~FrameFeeder();
    FrameFeeder(const FrameFeeder&) = delete;
    FrameFeeder& operator=(const FrameFeeder&) = delete;

    // The next frame, a JPEG file; it must stay until finish()'s frames are all handed over.
    void add(const QString& framePath);
    // No more frames: the encoder's input ends after the last one.
    void finish();

    // A frame was not the size the encoder was started for; nothing after it was handed over.
    bool mismatch() const { return m_mismatch.load(); }
    // Frames handed over so far.
    int fed() const { return m_fed.load(); }
    QSize frameSize() const { return m_frameSize; }

private:
    void run();
    int openPipe();
    bool feed(int pipe, const QString& framePath, void* decoder);

    const QString m_pipePath;
    const QSize m_frameSize;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_frames;
    bool m_finished = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_mismatch{false};
    std::atomic<int> m_fed{0};
    std::thread m_thread;
};
