// SPDX-License-Identifier: MIT
// How a video made on the frame pipe ends when it does not end on the black picture.
#include <cmath>

#include "video/EndFade.h"
#include "video/VideoEncoder.h"
#include "video/VideoRun.h"

StageResult VideoRun::endOnTheLastPicture(Conversion& conversion, VideoEncoder& encoder, const QByteArray& last)
{
    const RunRequest::Ending ending = m_request.ending;
    if (ending == RunRequest::Ending::Black || last.isEmpty() || cancelled())
        return StageResult::ok();
    // A second at the video's rate; a SLOW hold lasts what the black picture would have.
    int frames = int(std::lround(m_timing.framesPerSecond()));
    if (ending == RunRequest::Ending::Hold && m_slow)
        frames = ownTimes() ? m_timing.hold(conversion.elapsed, 0) : m_timing.framesOf(conversion.made);
    bool fed = true;
    if (ending == RunRequest::Ending::Hold)
        fed = encoder.feed(last, frames);
    for (int k = 1; ending == RunRequest::Ending::Fade && k <= frames && fed && !cancelled(); ++k)
        fed = encoder.feed(EndFade::step(last, m_converterFrame, k, frames));
    if (!fed || cancelled()) {
        conversion.encoderEnded = fed ? false : !cancelled();
        return cancelled() ? StageResult::cancelled() : StageResult::ok();
    }
    conversion.frames += frames;
    return StageResult::ok();
}
