// SPDX-License-Identifier: MIT
#pragma once

// The line numbers of the run's error reports. Users see them ("... at line 118") and tell them to support, so
// each step keeps its number; the output path was added to the run later and has the next free number. Steps
// that cannot fail keep their numbers here all the same, so that no number is ever given to another step.
namespace RunReportLines {
enum Line : int {
    kAddressWidth = 100,
    kMakeFrameFolder = 102,
    kClearOldFrames = 104,
    kQuality = 106,
    kReadPicture = 108,
    kItemValue = 110,
    kItemText = 112,
    kYieldBeforeConvert = 114,
    kOutputPath = 116,
    kConvert = 118,
    kYieldAfterConvert = 120,
    kWriteBlackPicture = 122,
    kConvertEndFrame = 124,
    kRemoveBlackPicture = 126,
    kSizingText = 128,
    kMeasureFrames = 130,
    kResizeFrames = 132,
    kWriteMarker = 134,
    kWriteScript = 136,
    kRunScript = 138,
    kRemoveMarker = 140,
    kRemoveFrames = 142,
    kRemoveScript = 144,
    kRemoveLog = 146,
    kRemoveProgress = 148,
};
} // namespace RunReportLines
