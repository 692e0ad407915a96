// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

// The texts a video run hands to its tools: the delay check, the frame rate and quality numbers, the
// converter's command, the encoder's arguments and the two-line encoder script that sh runs in the work root.
class RunCommands
{
public:
    // Names of the run's files, relative to the run's own folder (RunWorkspace), where the encoder script runs.
    static constexpr const char* kFrameFolder = "temp";
    static constexpr const char* kFramePattern = "temp/image%d.jpg";
    static constexpr const char* kMarker = "jpg2avi.tmp";
    static constexpr const char* kScript = "jpg2avi.sh";
    static constexpr const char* kLog = "jpg2avi.log";
    // A link to the video's folder, through which the script names the encoder's output.
    static constexpr const char* kOutputLink = "jpg2avi.out";
    // Where the encoder writes its progress ("frame=N" ... "progress=continue|end" blocks, twice a second).
    static constexpr const char* kProgress = "jpg2avi.progress";
    // The folder the run's partial video is in (its path), for the next start to clear when this run is killed.
    static constexpr const char* kVideoFolderRecord = "jpg2avi.video";
    // The named pipe through which an encoder started before the conversion gets the frames (raw 4:2:0 pixels) as
    // they are made.
    static constexpr const char* kFramePipe = "jpg2avi.frames";

    // True for a number above zero as a person types it: "3", "0.5", " 2 ", "+2", "1e3", and "2,5" with a decimal
    // comma. Never a fraction, a word, infinity or anything after the number.
    static bool isPositiveNumber(const QString& text);
    // The value of such a number; 0 for anything else.
    static double numberValue(const QString& text);
    // The delays the encoder handles: fewer seconds per picture or more pictures per second lose frames, fail or
    // are silently clamped by it.
    static constexpr double kMinimumDelay = 0.001;
    static constexpr double kMaximumSeconds = 3600;
    static constexpr double kMaximumPerSecond = 1000;
    // Why a delay above zero cannot be used ("The delay must be between ..."), or "" when it can.
    static QString delayRangeError(bool slow, double value);
    // "1/" + seconds in SLOW mode, else the pictures per second; each a plain decimal the encoder reads ("2,5" and
    // "25e-1" become "2.5"). Only for numbers isPositiveNumber accepts.
    static QString rateText(bool slow, const QString& secondsPerPicture, const QString& picturesPerSecond);
    // The encoder's quality number (x264's constant rate factor) from the slider, in two straight stretches: the
    // lowest quality (0) is kLowestCrf, the smallest video still worth watching; three quarters of the way (the
    // default 75) is kDefaultCrf, where photos look the same as the pictures; the top is kBestCrf, the best short of
    // lossless (below it the video grows much faster than it gains). A value outside 0..maximum counts as the end
    // it passed.
    static constexpr int kLowestCrf = 35;
    static constexpr int kDefaultCrf = 18;
    static constexpr int kBestCrf = 10;
    static int qualityNumber(int quality, int qualityMaximum);
    // "image<i>.jpg".
    static QString frameName(int number);

    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // The converter's options that bring every picture to a frame of the given size as it converts it: "-frame WxH",
    // "-fit" or "-fill", "-background RRGGBB". None for an invalid frame (pictures keep their size).
    static QStringList frameOptions(QSize frame, bool fill, quint32 background);
    // The converter for one picture. Frames are written 4:2:0 (-yuv420), as the video keeps its colour.
    static Command converterCommand(const QString& converter, const QString& outputFrame, const QString& input,
                                    const QStringList& frameOptions = {});
    // The converter in its batch form: it takes the pictures one after another on its standard input. With
    // rawFrames (and frame options, which give the size) it answers each picture with its frame's pixels as the
    // encoder takes them, on its standard output, instead of writing a JPEG.
    static Command converterBatchCommand(const QString& converter, const QStringList& frameOptions = {},
                                         bool rawFrames = false);
    // The converter answering the header question in its batch form: each picture's kind and size as shown, from
    // its header alone, or why it refuses the picture.
    static Command converterHeaderCommand(const QString& converter);

    // The encoder's arguments: only errors in its log, its progress in kProgress, the numbered frames in "temp" at the
    // rate, H.264 yuv420p at quality q (both as -q:v and -crf, since libx264 heeds only the latter), written to output
    // (which may exist: it is the run's own reserved temporary file). For large frames the encoder looks ahead fewer
    // frames and runs on two threads, which keeps its memory within bounds (FrameLimits::isLarge). An encoder started
    // before the frames are made reads them one after another from kFramePipe instead (fromPipe), as raw yuv420p
    // pixels of the frame size, BT.709 in the video's range, which the stream says (heldPictureArguments); each
    // picture begins with a keyframe where `keyframes` (FrameTiming::keyframeExpression) says.
    // A frame size and rate within a level devices commonly take adds the profile, that level and its bitrate and
    // buffer bounds (VideoFormat::levelArguments). The index goes to the front of the file (+faststart), so a player
    // given the video over a network starts before it has all of it.
    static QStringList encoderArguments(const QString& rate, int quality, const QString& output,
                                        bool largeFrames = false, bool fromPipe = false, QSize frame = {},
                                        const QString& keyframes = {});
    // The colour description of the frames the converter makes: BT.709 primaries, transfer and matrix, the video's
    // (limited) range. As input options they describe the raw frames, as output options the stream.
    static QStringList colourArguments();
    // What makes pictures held by repeated frames cheap and seekable: a keyframe at each picture's first frame and
    // nowhere else (no scene cut detection, no periodic keyframe inside a held picture), no B-frames, and x264's
    // settings for identical frames (see the body).
    static QStringList heldPictureArguments(const QString& keyframes);
    // Line 1 runs the encoder with every argument quoted for sh and its error output in jpg2avi.log; line 2
    // removes the marker and hands on the encoder's exit status. With guard (setpriv's path), the encoder runs
    // under it with the parent-death signal: it ends when sh ends, however sh ends.
    static QString encoderScript(const QString& encoder, const QStringList& arguments, const QString& guard = {});
    // The argument in single quotes for sh; a single quote inside becomes '\''.
    static QString shellQuoted(const QString& argument);
    // The last line of an error log that holds more than blanks and is not the encoder's "Last message repeated N
    // times", which says nothing about the error.
    static QString lastErrorLine(const QString& log);
};
