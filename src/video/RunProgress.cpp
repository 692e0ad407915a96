// SPDX-License-Identifier: MIT
#include "video/RunProgress.h"

#include <algorithm>
#include <cmath>

#include "video/RunInterfaces.h"

namespace {

// The share the header stage fills before there is an estimate to go by.
constexpr double kReadingShare = 1.0;
// The wait for a picture is told in steps of this many ms: finer would only cost repaints.
constexpr qint64 kWaitStepMs = 100;

} // namespace

RunProgress::RunProgress(RunReporter& reporter, Clock clock) : m_reporter(reporter), m_clock(std::move(clock))
{
    m_elapsed.start();
    m_runStart = now();
}

qint64 RunProgress::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void RunProgress::start()
{
    m_runStart = now();
    m_picturesStart = m_feedEnd = -1;
    m_written.clear();
    m_value = ProgressValue{};
    update();
}

void RunProgress::readingHeaders(int done, int count, const QString& picture)
{
    m_value.stage = ProgressValue::Stage::Reading;
    m_value.pictures = count;
    m_value.picturesDone = std::clamp(done, 0, count);
    m_value.picture = picture;
    m_value.waitedMs = 0;
    update();
}

void RunProgress::beginPictures(int pictures, qint64 frames)
{
    m_value.stage = ProgressValue::Stage::Pictures;
    m_value.pictures = pictures;
    m_value.picturesDone = 0;
    m_value.frames = frames;
    m_value.framesWritten = 0;
    m_value.picture.clear();
    m_value.waitedMs = 0;
    m_picturesStart = m_inHandSince = now();
    m_feedEnd = -1;
    m_written.clear();
}

void RunProgress::pictureInHand(int item, const QString& picture)
{
    m_value.picturesDone = std::clamp(item - 1, 0, m_value.pictures);
    m_value.picture = picture;
    m_value.waitedMs = 0;
    m_inHandSince = now();
    update();
}

void RunProgress::pictureDone(int item, qint64 framesLost)
{
    m_value.picturesDone = std::clamp(item, 0, m_value.pictures);
    m_value.frames = std::max<qint64>(0, m_value.frames - framesLost);
}

Processes::TickFunction RunProgress::waitTicks(WrittenFunction written)
{
    return [this, written = std::move(written)](int) {
        if (written)
            setFramesWritten(written());
        update();
    };
}

void RunProgress::setFramesWritten(qint64 written)
{
    written = std::clamp<qint64>(written, 0, std::max<qint64>(m_value.frames, 0));
    if (written <= m_value.framesWritten)
        return;
    m_value.framesWritten = written;
    const qint64 at = now();
    m_written.push_back({at, written});
    while (m_written.size() > 2 && m_written[1].at <= at - kPaceWindowMs && written - m_written[1].frames >= kFewFrames)
        m_written.pop_front();
}

void RunProgress::beginFinishing(qint64 frames)
{
    m_value.stage = ProgressValue::Stage::Finishing;
    m_value.frames = frames;
    m_value.picturesDone = m_value.pictures;
    m_value.picture.clear();
    m_value.waitedMs = 0;
    if (m_picturesStart < 0)
        m_picturesStart = now();
    m_feedEnd = now();
    update();
}

Processes::TickFunction RunProgress::finishingTicks(WrittenFunction written)
{
    return [this, written = std::move(written)](int) {
        setFramesWritten(written());
        update();
    };
}

void RunProgress::beginChecking()
{
    m_value.stage = ProgressValue::Stage::Checking;
    m_value.picture.clear();
    m_value.waitedMs = 0;
    m_value.framesWritten = m_value.frames;
    update();
}

void RunProgress::finish()
{
    m_value.percent = 100;
    m_value.secondsLeft = 0;
    m_value.picture.clear();
    m_value.waitedMs = 0;
    m_reporter.showProgress(m_value);
    m_shown = m_value;
}

void RunProgress::reset()
{
    m_value = ProgressValue{};
    m_reporter.showProgress(m_value);
    m_shown = m_value;
}

void RunProgress::tick()
{
    const ProgressValue before = m_shown;
    update();
    // Handed on even when unchanged: a step of the run is under way.
    if (m_shown == before && m_value.stage != ProgressValue::Stage::Idle)
        m_reporter.showProgress(m_value);
}

// From the look at or before the window's start to the last look that found a frame more; the frame under way since
// then counts as almost done, so that a pause lengthens the pace without its own frame to share it.
double RunProgress::msPerFrameWritten(qint64 at) const
{
    if (m_written.empty())
        return -1;
    const Written& from = m_written.front();
    const Written& last = m_written.back();
    const qint64 frames = last.frames - from.frames;
    if (frames < kFewFrames || at - from.at < kEncoderPaceAfterMs)
        return -1;
    return std::max(double(last.at - from.at) / double(frames), double(at - from.at) / double(frames + 1));
}

// The encoder's part of the time left: at its own pace once it shows one; before that, the conversion's pace times
// kEncodeToConvert for every picture, counted from the moment it had every frame.
qint64 RunProgress::encoderLeftMs(qint64 at, qint64 msPerPicture) const
{
    if (const double msPerFrame = msPerFrameWritten(at); msPerFrame >= 0) {
        // The next frame is under way since the last one came.
        const double underWay = std::min(double(at - m_written.back().at), msPerFrame);
        return qint64(std::max(0.0, double(m_value.frames - m_value.framesWritten) * msPerFrame - underWay));
    }
    const double expected = kEncodeToConvert * double(msPerPicture) * std::max(1, m_value.pictures);
    const double started = m_feedEnd >= 0 ? double(at - m_feedEnd) : 0.0;
    // An encoder slower than expected is not done the moment the expectation runs out.
    return qint64(std::max(expected - started, expected / 10));
}

qint64 RunProgress::leftMs() const
{
    const ProgressValue& v = m_value;
    if ((v.stage != ProgressValue::Stage::Pictures && v.stage != ProgressValue::Stage::Finishing) ||
        m_picturesStart < 0)
        return -1;
    if (v.picturesDone < std::min(kFewPictures, v.pictures))
        return -1;
    const qint64 at = now();
    const qint64 converting = (m_feedEnd >= 0 ? m_feedEnd : at) - m_picturesStart;
    const qint64 msPerPicture = converting / std::max(1, v.picturesDone);
    const qint64 convertLeft = m_feedEnd >= 0 ? 0 : qint64(v.pictures - v.picturesDone) * msPerPicture;
    const qint64 encodeLeft = encoderLeftMs(at, msPerPicture);
    // The encoder that shows its pace works beside the converters; before that, its work is taken to follow theirs.
    return msPerFrameWritten(at) >= 0 ? std::max(convertLeft, encodeLeft) : convertLeft + encodeLeft;
}

void RunProgress::update()
{
    ProgressValue& v = m_value;
    const qint64 at = now();
    double share = v.percent;
    v.secondsLeft = -1;
    if (v.stage == ProgressValue::Stage::Reading) {
        share = kReadingShare * v.picturesDone / std::max(1, v.pictures);
    } else if (const qint64 left = leftMs(); left >= 0) {
        const double worked = double(std::max<qint64>(0, at - m_runStart));
        share = worked + double(left) > 0 ? 100.0 * worked / (worked + double(left)) : 0.0;
        v.secondsLeft = int(std::max<qint64>(1, (left + 999) / 1000));
    }
    // Never back, and never full before the end.
    v.percent = std::clamp(std::max(v.percent, int(share)), 0, kBeforeTheEnd);
    const bool waiting = v.stage == ProgressValue::Stage::Pictures && !v.picture.isEmpty();
    v.waitedMs = waiting ? (at - m_inHandSince) / kWaitStepMs * kWaitStepMs : 0;
    if (v == m_shown)
        return;
    m_shown = v;
    m_reporter.showProgress(v);
}
