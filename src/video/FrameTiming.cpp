// SPDX-License-Identifier: MIT
#include "video/FrameTiming.h"

#include <algorithm>
#include <cmath>

namespace {

// Frames counted from a delay as typed carry the rounding of its decimals (0.1 x 25 = 2.5000000000000004): within
// a billionth of a whole number is that number.
double snapped(double frames)
{
    const double whole = std::round(frames);
    return std::abs(frames - whole) < 1e-9 * std::max(1.0, frames) ? whole : frames;
}

bool isWhole(double frames)
{
    return frames >= 1 && snapped(frames) == std::round(frames);
}

QString number(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

const QList<int>& FrameTiming::standardRates()
{
    static const QList<int> rates{24, 25, 30, 50, 60};
    return rates;
}

bool FrameTiming::isStandardRate(int rate)
{
    return standardRates().contains(rate);
}

FrameTiming::FrameTiming(double rate, double secondsPerPicture)
    : m_rate(rate), m_framesPerPicture(snapped(rate * secondsPerPicture))
{
}

FrameTiming FrameTiming::choose(bool slow, double delay, int chosenRate)
{
    const int chosen = isStandardRate(chosenRate) ? chosenRate : kDefaultRate;
    if (!(delay > 0))
        return FrameTiming(chosen, 1.0 / chosen);
    const double seconds = slow ? delay : 1 / delay;
    const double perSecond = 1 / seconds;
    // SLOW keeps the rate: its pictures are held for their time rounded to the frame.
    if (isWhole(chosen * seconds) || (slow && chosen * seconds >= 1))
        return FrameTiming(chosen, seconds);
    // The standard rate nearest to the one chosen (the higher on a tie) that shows each picture a whole number of
    // frames.
    int divided = 0;
    for (const int rate : standardRates())
        if (isWhole(rate * seconds) && (!divided || std::abs(rate - chosen) <= std::abs(divided - chosen)))
            divided = rate;
    const QString pictures = number(perSecond);
    if (divided) {
        FrameTiming timing(divided, seconds);
        timing.m_note = QStringLiteral("The video runs at %1 frames per second (not %2), so that each of its %3 "
                                       "pictures a second is shown for %4 frames.")
                            .arg(divided)
                            .arg(chosen)
                            .arg(pictures, number(timing.m_framesPerPicture));
        return timing;
    }
    if (perSecond > standardRates().constLast()) {
        FrameTiming timing(perSecond, seconds);
        timing.m_note = QStringLiteral("The video runs at %1 frames per second, a frame a picture: no standard rate "
                                       "shows %1 pictures a second.")
                            .arg(pictures);
        return timing;
    }
    int rate = chosen;
    for (const int standard : standardRates())
        if (perSecond > chosen && standard >= perSecond && (rate == chosen || standard < rate))
            rate = standard;
    FrameTiming timing(rate, seconds);
    const double frames = timing.m_framesPerPicture;
    timing.m_note = QStringLiteral("The video runs at %1 frames per second: at %2 pictures a second each picture is "
                                   "shown for %3 or %4 frames, and the video keeps its length.")
                        .arg(rate)
                        .arg(pictures)
                        .arg(std::floor(frames))
                        .arg(std::ceil(frames));
    return timing;
}

QString FrameTiming::rateText() const
{
    if (m_rate == std::round(m_rate))
        return QString::number(qint64(m_rate));
    QString text = QString::number(m_rate, 'f', 9);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    return text;
}

qint64 FrameTiming::startFrame(qint64 picture) const
{
    return std::llround(double(picture) * m_framesPerPicture);
}

QString FrameTiming::keyframeExpression() const
{
    // n_forced counts the keyframes forced so far: the next is due at the first frame of picture n_forced.
    return QStringLiteral("expr:gte(n,round(n_forced*%1))").arg(QString::number(m_framesPerPicture, 'g', 17));
}

int FrameTiming::hold(double& elapsed, double seconds) const
{
    const double start = elapsed;
    elapsed = snapped(elapsed + (seconds > 0 ? snapped(m_rate * seconds) : m_framesPerPicture));
    return int(std::llround(elapsed) - std::llround(start));
}

QString FrameTiming::keyframeTimes(const QList<double>& seconds) const
{
    // The kernel takes no single argument longer than 128 KiB.
    constexpr qsizetype kLongestArgument = 120 * 1024;
    QString times;
    double elapsed = 0;
    for (const double picture : seconds) {
        hold(elapsed, picture);
        if (!times.isEmpty())
            times += QLatin1Char(',');
        // A quarter of a frame early: the encoder rounds the time to its nearest frame (5.x) or takes the first
        // frame at or after it (later versions); either is the picture's first.
        times += QString::number((double(std::llround(elapsed)) - 0.25) / m_rate, 'f', 6);
        if (times.size() > kLongestArgument)
            return {};
    }
    return times;
}
