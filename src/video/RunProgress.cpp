// SPDX-License-Identifier: MIT
#include "video/RunProgress.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>

#include "video/RunInterfaces.h"
#include "video/WrittenFrames.h"

namespace {

constexpr int kAnimationStartPoll = 50;
constexpr int kAnimationStepPolls = 150;

double roundHalfEven(double x)
{
    return std::nearbyint(x);
}

} // namespace

RunProgress::RunProgress(RunReporter& reporter, Clock clock) : m_reporter(reporter), m_clock(std::move(clock))
{
    m_elapsed.start();
    m_runStart = m_stageStart = now();
}

qint64 RunProgress::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void RunProgress::beginStage()
{
    m_stageStart = now();
    m_fraction = 0;
    m_stageBase = 0;
}

void RunProgress::beginStageHere()
{
    m_stageStart = now();
    m_stageBase = m_fraction;
}

QString RunProgress::timeLeftText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(1, (ms + 999) / 1000);
    if (seconds < 60)
        return QStringLiteral("about %1 s left").arg(seconds);
    return QStringLiteral("about %1 min left").arg(qint64(std::llround(seconds / 60.0)));
}

QString RunProgress::shown(const QString& text) const
{
    const qint64 at = now();
    const double done = m_fraction - m_stageBase;
    if (text.isEmpty() || at - m_runStart < kTimeLeftAfterMs || done <= 0 || m_fraction >= 1)
        return text;
    const double left = double(at - m_stageStart) * (1 - m_fraction) / done;
    return text + QStringLiteral(", ") + timeLeftText(qint64(left));
}

void RunProgress::showItem(int item, int count, const QString& text)
{
    setValue(double(item) / std::max(1, count) * 100.0);
    setText(text);
}

void RunProgress::setText(const QString& text)
{
    m_text = text;
    m_animated = false;
    m_reporter.setProgressText(shown(text));
}

void RunProgress::setValue(double percent)
{
    m_value = std::clamp(int(percent), 0, 100);
    m_fraction = std::clamp(percent / 100.0, 0.0, 1.0);
    m_reporter.setProgressValue(m_value);
}

Processes::TickFunction RunProgress::waitTicks(int count)
{
    const int startValue = m_value;
    return [this, count, startValue](int poll) { waitTick(poll, count, startValue); };
}

void RunProgress::waitTick(int poll, int count, int startValue)
{
    if (poll < kAnimationStartPoll)
        return;
    const int counter = poll - kAnimationStartPoll;
    const QString prefix = m_text.isEmpty() ? QString() : m_text + QStringLiteral(", ");
    m_animated = true;
    m_reporter.setProgressText(shown(prefix + QStringLiteral("Please wait.. ") + QString::number(counter)));
    if (counter % kAnimationStepPolls != 0)
        return;
    const double share = 100.0 / std::max(1, count);
    const double step = roundHalfEven(share / 10.0);
    const double ceiling = roundHalfEven(startValue + share - step);
    const double candidate = startValue + double(counter / kAnimationStepPolls) * step;
    m_value = std::clamp(int(std::min(candidate, ceiling)), 0, 100);
    m_reporter.setProgressValue(m_value);
}

void RunProgress::endWait()
{
    if (!m_animated)
        return;
    m_animated = false;
    m_reporter.setProgressText(m_text.isEmpty() ? QLatin1String(kIdleText) : shown(m_text));
}

void RunProgress::reset()
{
    setValue(0);
    setText(QLatin1String(kIdleText));
}

void RunProgress::showEncoded(int frame, int frames)
{
    frames = std::max(1, frames);
    frame = std::clamp(frame, 0, frames);
    setValue(double(frame) / frames * 100.0);
    setText(QStringLiteral("Encoding: frame %1 of %2").arg(frame).arg(frames));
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

RunProgress::EncoderBlock RunProgress::lastBlock(const QByteArray& progress)
{
    // A block ends with its "progress=" line; a block still being written is left for the next look.
    EncoderBlock block;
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

int RunProgress::writtenFrames(const EncoderBlock& block, double framesPerSecond, int frames)
{
    if (block.outTimeUs < 0)
        return -1;
    if (block.end)
        return frames;
    const double written = double(block.outTimeUs) / 1e6 * framesPerSecond;
    return std::clamp(int(std::ceil(written - 1e-6)), 0, frames);
}

Processes::TickFunction RunProgress::encodingTicks(const QString& progressFile, int frames, double framesPerSecond,
                                                   const QString& videoFile)
{
    // The file only grows: each tick reads what was added since the last one, from the last complete block on.
    // The file is opened at the first tick that finds it (the encoder makes it once it has started) and stays open.
    struct Reader
    {
        QFile file;
        QByteArray pending;
        std::unique_ptr<WrittenFrames> video;
        int shown = -1;
        bool writing = false;
    };
    auto reader = std::make_shared<Reader>();
    reader->file.setFileName(progressFile);
    if (!videoFile.isEmpty())
        reader->video = std::make_unique<WrittenFrames>(videoFile);
    return [this, frames, framesPerSecond, reader](int) {
        if (!reader->file.isOpen() && !reader->file.open(QIODevice::ReadOnly))
            return;
        reader->pending += reader->file.readAll();
        const int reported = writtenFrames(lastBlock(reader->pending), framesPerSecond, frames);
        if (reported >= 0)
            reader->pending.remove(0, reader->pending.lastIndexOf("progress="));
        const int inFile = reader->video ? std::min(reader->video->update(), frames) : 0;
        const int frame = std::max({reported, inFile > 0 ? inFile : -1, reader->shown});
        if (frame < 0 || frame == reader->shown)
            return;
        reader->shown = frame;
        showEncoded(frame, frames);
        // The pace of the frames written tells the time left; the wait for the first says nothing of it.
        if (frame > 0 && !reader->writing) {
            reader->writing = true;
            beginStageHere();
        }
    };
}
