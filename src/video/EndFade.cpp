// SPDX-License-Identifier: MIT
#include "video/EndFade.h"

#include <algorithm>

namespace {

constexpr int kBlackLuma = 16;
constexpr int kNeutralChroma = 128;

// Every sample of the plane moved toward its black value, kept = the share left (in 1/65536).
void fade(unsigned char* samples, qsizetype count, int black, qint64 kept)
{
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 away = qint64(samples[i]) - black;
        // Rounded to the nearest, halves away from black.
        const qint64 moved = (away * kept + (away >= 0 ? 32768 : -32768)) / 65536;
        samples[i] = static_cast<unsigned char>(std::clamp<qint64>(black + moved, 0, 255));
    }
}

} // namespace

QByteArray EndFade::step(const QByteArray& frame, QSize size, int k, int steps)
{
    const qsizetype luma = qsizetype(size.width()) * size.height();
    const qsizetype chroma = qsizetype(size.width() / 2) * (size.height() / 2);
    QByteArray out = frame;
    if (steps < 1 || out.size() < luma + 2 * chroma)
        return out;
    const qint64 kept = qint64(65536) * std::clamp(steps - k, 0, steps) / steps;
    auto* samples = reinterpret_cast<unsigned char*>(out.data());
    fade(samples, luma, kBlackLuma, kept);
    fade(samples + luma, 2 * chroma, kNeutralChroma, kept);
    return out;
}
