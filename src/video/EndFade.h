// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QSize>

// The frames of a fade to black, made from the last picture's raw 4:2:0 frame (limited range, as the converter
// makes it): each step moves every sample toward black, Y toward 16 and U and V toward 128, so the colours fade
// without a tint; the last step is black. Made on our frames, so the encoder's command stays the same for every end.
class EndFade
{
public:
    // Step k (1..steps) of a fade over `steps` frames: the frame at (steps - k) / steps of its strength.
    static QByteArray step(const QByteArray& frame, QSize size, int k, int steps);
};
