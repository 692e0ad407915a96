// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "video/ProgressValue.h"

// The window's words for where a run stands: the text on its progress bar.
namespace ProgressCaption {

// The bar at rest.
inline constexpr const char* kIdle = "Progress Bar";
// After this long on one picture the bar counts on, one step a tenth of a second, so a slow picture is seen to be
// worked on.
inline constexpr qint64 kPatienceMs = 5000;

// "Processing: a.png", "Processing: a.png, Please wait.. 12", "Encoding: frame 3 of 41", "Checking: output
// video", each with ", about 40 s left" once the run knows; "Progress Bar" at rest.
QString text(const ProgressValue& progress);
// "about 40 s left", "about 3 min left".
QString timeLeft(int seconds);

} // namespace ProgressCaption
