// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

// The frame sizes H.264 and its encoder take. The largest picture of a run sets the video's size; a giant one would
// make every frame giant, beyond every H.264 level and beyond the memory of most machines once the encoder buffers
// frames. The size is brought down to the largest level's frame size (level 6.2: 139264 macroblocks of 16 x 16),
// no side above what x264 accepts, even for yuv420p, with its shape kept.
class FrameLimits
{
public:
    static constexpr int kMaxMacroblocks = 139264;
    static constexpr int kMaxSide = 16384;
    // Above the macroblocks of 5120 x 2880 the encoder's buffers alone approach several gigabytes; from there it
    // looks ahead fewer frames and runs on fewer threads.
    static constexpr int kLargeMacroblocks = (5120 / 16) * (2880 / 16);

    // ceil(w / 16) * ceil(h / 16).
    static qint64 macroblocks(QSize size);
    // The video's size for the largest frame: at most that size, even, at least 2 x 2, within the limits above, its
    // shape kept as nearly as even sides allow. Invalid for a size without pixels.
    static QSize fitted(QSize largest);
    // True when the encoder should run with its memory-lean settings.
    static bool isLarge(QSize frame) { return macroblocks(frame) > kLargeMacroblocks; }
};
