// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where a run stands, as values: the window and pictoreel-cli each say it in their own words. The share is of the
// whole run and never goes back while the run lasts; the time left is for the whole run too.
struct ProgressValue
{
    enum class Stage {
        Idle,      // no run: the bar at rest
        Reading,   // the pictures' headers are read, to settle the frame
        Pictures,  // the pictures are converted and the encoder takes their frames, in one pass
        Finishing, // every frame is handed over; the encoder writes the last of them
        Checking,  // the finished video is read back
    };

    Stage stage = Stage::Idle;
    int percent = 0;          // of the whole run, 0..100
    int picturesDone = 0;     // pictures settled (made into frames or left out), or headers read while Reading
    int pictures = 0;         // the pictures of the run
    qint64 framesWritten = 0; // frames the encoder has written out
    qint64 frames = 0;        // frames of the whole video; 0 until the pictures' stage
    int secondsLeft = -1;     // for the whole run; -1 while there is no estimate
    // The picture in hand, as the user named it (the path in the run's request); "" when none.
    QString picture;
    // How long the run has waited for the picture in hand (ms): a slow picture is told apart from a stuck run.
    qint64 waitedMs = 0;

    bool operator==(const ProgressValue&) const = default;
};
