// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliOptions.h"
#include "video/RunRequest.h"

namespace CliInputs {

// The run's request, made from the command line: the pictures as given, the video beside the first picture or in
// the chosen folder.
RunRequest requestFrom(const CliOptions& options);

} // namespace CliInputs
