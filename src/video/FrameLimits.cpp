// SPDX-License-Identifier: MIT
#include "video/FrameLimits.h"

#include <algorithm>
#include <cmath>

namespace {

int evenDown(double side)
{
    return std::max(2, int(std::floor(side)) & ~1);
}

// The size with its longer side at longSide (even) and the other side in proportion, rounded down to even.
QSize withLongSide(QSize size, int longSide)
{
    const bool wide = size.width() >= size.height();
    const double ratio = wide ? double(size.height()) / size.width() : double(size.width()) / size.height();
    const int shortSide = evenDown(longSide * ratio);
    return wide ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
}

} // namespace

qint64 FrameLimits::macroblocks(QSize size)
{
    return qint64((size.width() + 15) / 16) * ((size.height() + 15) / 16);
}

QSize FrameLimits::fitted(QSize largest)
{
    if (largest.width() <= 0 || largest.height() <= 0)
        return {};
    const double w = largest.width(), h = largest.height();
    const double scale = std::min({1.0, kMaxSide / w, kMaxSide / h, std::sqrt(kMaxMacroblocks * 256.0 / (w * h))});
    if (scale >= 1.0 && macroblocks(largest) <= kMaxMacroblocks)
        return {evenDown(w), evenDown(h)};
    // Partial macroblocks at the edges can still exceed the count: shorten by two pixels until it fits.
    for (int longSide = evenDown(std::max(w, h) * scale); longSide > 2; longSide -= 2) {
        const QSize candidate = withLongSide(largest, longSide);
        if (macroblocks(candidate) <= kMaxMacroblocks)
            return candidate;
    }
    return {2, 2};
}
