// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"

namespace CliInputs {

// Copies the parsed options field by field. The quality maximum is fixed at 100, the top of the 0
// to 100 range that --quality accepts.
RunRequest requestFrom(const CliOptions& options)
{
    RunRequest request;
    request.pictures = options.pictures;
    request.slow = options.slow;
    request.secondsPerPicture = options.seconds;
    request.picturesPerSecond = options.perSecond;
    request.quality = options.quality;
    request.qualityMaximum = 100;
    // The two placement flags are always opposites, so exactly one of chosen folder or
    // beside-first holds.
    request.saveToChosenFolder = !options.besideFirst;
    request.saveBesideFirstPicture = options.besideFirst;
    request.outputFolder = options.outputDir;
    request.format = options.format;
    request.ending = options.ending;
    request.videoName = options.output;
    request.replaceExisting = options.overwrite;
    return request;
}

} // namespace CliInputs
