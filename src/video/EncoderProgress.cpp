// SPDX-License-Identifier: MIT
#include "video/EncoderProgress.h"

#include <algorithm>
#include <cmath>

EncoderProgress::EncoderProgress(const QString& progressFile, double framesPerSecond, const QString& videoFile)
    : m_file(progressFile), m_framesPerSecond(framesPerSecond)
{
    if (!videoFile.isEmpty())
        m_video = std::make_unique<WrittenFrames>(videoFile);
}

qint64 EncoderProgress::written(qint64 frames)
{
    // The encoder makes the file once it has started; it is opened at the first look that finds it and stays open.
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
        return m_written;
    m_pending += m_file.readAll();
    const qint64 reported = writtenFrames(lastBlock(m_pending), m_framesPerSecond, frames);
    if (reported >= 0)
        m_pending.remove(0, m_pending.lastIndexOf("progress="));
    const qint64 inFile = m_video ? std::min<qint64>(m_video->update(), frames) : 0;
    m_written = std::min(std::max({m_written, reported, inFile}), frames);
    return m_written;
}

namespace {

// The value of "key=" in the block that ends with the "progress=" at `end`; null when the block has no such line.
QByteArray blockValue(const QByteArray& progress, qsizetype end, const char* key)
{
    const qsizetype previous = end > 0 ? progress.lastIndexOf("progress=", end - 1) : -1;
    const qsizetype start = previous < 0 ? 0 : progress.indexOf('\n', previous) + 1;
    const QByteArray block = '\n' + progress.mid(start, end - start);
    const QByteArray wanted = '\n' + QByteArray(key) + '=';
    const qsizetype at = block.lastIndexOf(wanted);
    if (at < 0)
        return {};
    const qsizetype from = at + wanted.size();
    const qsizetype lineEnd = block.indexOf('\n', from);
    return block.mid(from, lineEnd < 0 ? -1 : lineEnd - from).trimmed();
}

} // namespace

EncoderProgress::Block EncoderProgress::lastBlock(const QByteArray& progress)
{
    // A block ends with its "progress=" line; a block still being written is left for the next look.
    Block block;
    const qsizetype end = progress.lastIndexOf("progress=");
    if (end < 0)
        return block;
    const qsizetype endLine = progress.indexOf('\n', end);
    block.end = progress.mid(end + 9, endLine < 0 ? -1 : endLine - end - 9).trimmed() == "end";
    const QByteArray value = blockValue(progress, end, "out_time_us");
    if (value.isNull())
        return block;
    bool ok = false;
    const qint64 us = value.toLongLong(&ok);
    // "N/A" before anything is written, and below zero while only frames shown before the video's start are.
    block.outTimeUs = ok ? std::max<qint64>(0, us) : 0;
    return block;
}

qint64 EncoderProgress::writtenFrames(const Block& block, double framesPerSecond, qint64 frames)
{
    if (block.outTimeUs < 0)
        return -1;
    if (block.end)
        return frames;
    const double written = double(block.outTimeUs) / 1e6 * framesPerSecond;
    return std::clamp<qint64>(qint64(std::ceil(written - 1e-6)), 0, frames);
}
