// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

#include "video/WrittenFrames.h"

// The frames the encoder has written out so far, from its progress file (the last complete "progress=" block:
// out_time_us against the rate) and, while it drains its look-ahead and that file says nothing, from the pictures
// found in the growing video (WrittenFrames). Frames it has only taken in count for nothing: it holds dozens of them
// before it writes the first. Read on the run's thread; each look reads only what was added since the last.
class EncoderProgress
{
public:
    // videoFile may be "": the progress file alone then tells.
    EncoderProgress(const QString& progressFile, double framesPerSecond, const QString& videoFile = {});

    // The frames written out of `frames`, never fewer than the last look said; 0 before the encoder tells anything.
    qint64 written(qint64 frames);

    // The last complete block of the encoder's progress output: the time written out (out_time_us, -1 without a
    // complete block) and whether the encoder has finished (progress=end).
    struct Block
    {
        qint64 outTimeUs = -1;
        bool end = false;
    };
    static Block lastBlock(const QByteArray& progress);
    // The frames of `frames` that a block says are written: those that start before the time written out, all of
    // them at the end. -1 without a complete block.
    static qint64 writtenFrames(const Block& block, double framesPerSecond, qint64 frames);

private:
    QFile m_file;
    QByteArray m_pending;
    std::unique_ptr<WrittenFrames> m_video;
    double m_framesPerSecond;
    qint64 m_written = 0;
};
