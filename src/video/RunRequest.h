// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "video/VideoFormat.h"

// Everything a run reads, taken once when it starts: the window makes it from its controls when Start is pressed,
// pictoreel-cli from its command line. The run never looks back at where it came from, so the video shows the list
// as it was at Start whatever happens to the list meanwhile.
struct RunRequest
{
    QStringList pictures;      // in list order
    bool slow = false;         // SLOW (seconds per picture); otherwise FAST (pictures per second)
    QString secondsPerPicture; // as typed
    QString picturesPerSecond; // as typed
    // SLOW: how long each picture stays (seconds, by list row); 0 or missing is the delay. FAST ignores them.
    QList<double> durations;
    static constexpr double kShortestDuration = 0.1;
    static constexpr double kLongestDuration = 3600;
    // How the video ends: SLOW on the black end picture held the delay (FAST on its last picture, as it is); the
    // last picture fading to black over one more second; or the last picture held on for the delay (FAST: a second).
    enum class Ending { Black, Fade, Hold };
    Ending ending = Ending::Black;
    // "black", "fade" or "hold", as pictoreel-cli and the settings name them; false for any other name.
    static bool parseEnding(const QString& name, Ending& ending)
    {
        const QStringList names = endingNames();
        const qsizetype at = names.indexOf(name.trimmed().toLower());
        if (at >= 0)
            ending = Ending(at);
        return at >= 0;
    }
    static QString endingName(Ending ending) { return endingNames().value(int(ending)); }
    static QStringList endingNames()
    {
        return {QStringLiteral("black"), QStringLiteral("fade"), QStringLiteral("hold")};
    }
    int framesPerSecond = 25; // the video's rate (FrameTiming::standardRates()); pictures are held by repeated frames
    int quality = 75;         // on the scale 0..qualityMaximum
    int qualityMaximum = 100;
    bool saveToChosenFolder = true;      // save to outputFolder
    bool saveBesideFirstPicture = false; // save in the first picture's folder
    QString outputFolder;                // as typed
    VideoFormat format;                  // the frame size, fit or fill, the colour of the bars
    // The video's name in the folder chosen above, or a path of its own ("~" is the home; a relative one is taken
    // from that folder).
    QString videoName = QStringLiteral("video.mp4");
    // False: a file already there under that name is left as it is, and the run does not make the video.
    bool replaceExisting = true;
};
