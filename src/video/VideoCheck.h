// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class Processes;

// Reads a written video back before the run calls it done. The encoder's exit status says only that it ended
// without an error it noticed; a frame lost on the way, a size it chose differently or a rate it rounded would
// still give a video that is not the one asked for. The check compares the first video stream's frame count, frame
// size, frame rate and colour description and the file's duration with what the run asked for: first as the file's own
// index gives them (Mp4Index, read in a moment), and when that is missing or disagrees as ffprobe gives them (started
// from a program and an argument list, through Processes; frames counted by their packets, which needs no decoding),
// whose answer then stands.
class VideoCheck
{
public:
    struct Expected
    {
        int frames = 0;
        QSize size;
        double framesPerSecond = 0; // the rate handed to the encoder
        bool checkRate = false;     // the stream's own rate must be framesPerSecond (a constant rate)
        bool checkColour = false;   // the stream must say kColour
    };
    // The colour description of the frames the run hands the encoder: BT.709 in the video's range, as
    // "primaries/transfer/matrix/range" in ffprobe's names.
    static constexpr const char* kColour = "bt709/bt709/bt709/tv";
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
        double framesPerSecond = 0; // 0: not constant, or not told
        QString colour;             // as kColour; "" when not told
        QString problem;            // "" when it matches
        bool matches() const { return status == Status::Matches; }
    };

    // ffprobe's arguments: its findings as key=value lines on its error output (pipe:2), where Processes keeps them.
    static QStringList probeArguments(const QString& video);
    // Compares what ffprobe wrote (key=value lines; other lines are its errors) with what was asked.
    static Result compare(const QString& probeOutput, const Expected& expected);
    // Reads the video's own index (Mp4Index) and, unless that agrees with what was asked, runs the prober on it and
    // compares what the prober says.
    // How long ffprobe may take.
    static constexpr int kProbeLimitMs = 120000;
    static Result check(Processes& processes, const QString& prober, const QString& video, const Expected& expected);
    // The rate the encoder reads from its text: "25", "1/3", "1/2.5".
    static double framesPerSecond(const QString& rateText);

private:
    // The figures found (seconds unknown: none) against what was asked: Matches or Differs, with the differences.
    static Result judged(Result found, std::optional<double> seconds, const Expected& expected);
};
