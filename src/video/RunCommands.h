// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The texts a video run hands to its tools: the delay check, the frame rate and quality numbers, the
// converter's command, the encoder's arguments and the two-line encoder script that sh runs in the work root.
class RunCommands
{
public:
    // Names of the run's files, relative to the work root.
    static constexpr const char* kFrameFolder = "temp";
    static constexpr const char* kFramePattern = "temp/image%d.jpg";
    static constexpr const char* kMarker = "jpg2avi.tmp";
    static constexpr const char* kScript = "jpg2avi.sh";
    static constexpr const char* kLog = "jpg2avi.log";
    // A link to the video's folder, through which the script names the encoder's output.
    static constexpr const char* kOutputLink = "jpg2avi.out";
    // Where the encoder writes its progress ("frame=N" ... "progress=continue|end" blocks, twice a second).
    static constexpr const char* kProgress = "jpg2avi.progress";

    // True for a plain decimal number above zero ("3", "0.5", " 2 "); the encoder gets it as a rate.
    static bool isPositiveNumber(const QString& text);
    // "1/" + seconds in SLOW mode, else the pictures per second; surrounding blanks dropped.
    static QString rateText(bool slow, const QString& secondsPerPicture, const QString& picturesPerSecond);
    // The encoder's quality number from the slider: (maximum - value) * 10 / 32, rounded half to even, 1 for 0.
    static int qualityNumber(int quality, int qualityMaximum);
    // "image<i>.jpg".
    static QString frameName(int number);

    struct Command
    {
        QString program;
        QStringList arguments;
        QString commandLine; // the same command as one text, for logs and reports; never run through a shell
    };
    static Command converterCommand(const QString& converter, const QString& outputFrame, const QString& input);

    // The encoder's arguments: only errors in its log, its progress in kProgress, the numbered frames in "temp" at the
    // rate, H.264 yuv420p at quality q (both as -q:v and -crf, since libx264 heeds only the latter), written to output
    // (which may exist: it is the run's own reserved temporary file).
    static QStringList encoderArguments(const QString& rate, int quality, const QString& output);
    // Line 1 runs the encoder with every argument quoted for sh and its error output in jpg2avi.log; line 2
    // removes the marker and hands on the encoder's exit status.
    static QString encoderScript(const QString& encoder, const QStringList& arguments);
    // The argument in single quotes for sh; a single quote inside becomes '\''.
    static QString shellQuoted(const QString& argument);
    // The last line of an error log that holds more than blanks.
    static QString lastErrorLine(const QString& log);
};
