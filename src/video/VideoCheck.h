// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class Processes;

// Reads a written video back before the run calls it done. The encoder's exit status says only that it ended
// without an error it noticed; a frame lost on the way, a size it chose differently or a rate it rounded would
// still give a video that is not the one asked for. The check asks ffprobe (started from a program and an argument
// list, through Processes) for the first video stream's frame count (by its packets, which needs no decoding),
// frame size and the file's duration, and compares them with what the run asked for.
class VideoCheck
{
public:
    struct Expected
    {
        int frames = 0;
        QSize size;
        double framesPerSecond = 0; // the rate handed to the encoder
    };
    struct Result
    {
        enum class Status {
            Matches,    // frames, size and duration as asked
            Differs,    // the video is readable but not what was asked (problem says how)
            Unreadable, // ffprobe found no video stream, or could not be run (problem says why)
        };
        Status status = Status::Unreadable;
        int frames = 0;
        QSize size;
        double seconds = 0;
        QString problem; // "" when it matches
        bool matches() const { return status == Status::Matches; }
    };

    // ffprobe's arguments: its findings as key=value lines on its error output (pipe:2), where Processes keeps them.
    static QStringList probeArguments(const QString& video);
    // Compares what ffprobe wrote (key=value lines; other lines are its errors) with what was asked.
    static Result compare(const QString& probeOutput, const Expected& expected);
    // Runs the prober on the video and compares.
    static Result check(Processes& processes, const QString& prober, const QString& video, const Expected& expected);
    // The rate the encoder reads from its text: "25", "1/3", "1/2.5".
    static double framesPerSecond(const QString& rateText);
};
