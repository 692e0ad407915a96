// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// The shape of the video a run writes: its frame size (as the largest picture, or a fixed size every picture is
// scaled to), fit or fill, the colour behind a fitted picture, and what that size asks of the stream so that players
// and devices take it: H.264 High at a level, its bitrate and buffer bounded as the level says.
//
// Hardware decoders in TVs and phones stop at a level (most at 4.1 or 5.1); a stream marked beyond it, or with a
// bitrate above it, is refused or stutters. A fixed size is therefore always encoded within the lowest level that
// holds it.
struct VideoFormat
{
    enum class Scaling {
        Fit,  // the whole picture, bars in the background colour
        Fill, // the frame covered, the overflow cut equally from both sides
    };

    QSize size; // invalid: as the largest picture (today's rule, brought within FrameLimits)
    Scaling scaling = Scaling::Fit;
    quint32 background = 0xffffff; // 0xRRGGBB behind a fitted picture

    bool isFixed() const { return size.isValid(); }
    bool operator==(const VideoFormat&) const = default;

    // The sizes offered in the window, in their order: the first is "As the largest picture" (an invalid size).
    struct Choice
    {
        QString label;
        QSize size;
    };
    static const QList<Choice>& choices();
    // "3840 × 2160", "1080 × 1920 (vertical)", ... as in choices(); "W × H" for another size; "As the largest
    // picture" for an invalid one.
    static QString sizeLabel(QSize size);
    // "WxH" as stored and typed on the command line; "" for an invalid size.
    static QString sizeText(QSize size);

    // A size typed as "WxH" (also "W×H", "W X H", blanks around the numbers), or one of the names "largest",
    // "4k", "1080p", "720p", "vertical", "square". "largest" gives an invalid size. Returns false with the reason
    // in *error for anything else, and for a size that is odd, below 16 x 16 or beyond what H.264 takes
    // (FrameLimits).
    static bool parseSize(const QString& text, QSize* size, QString* error);
    // "white", "black" or "#RRGGBB" (also without the "#"); false for anything else.
    static bool parseBackground(const QString& text, quint32* rgb);
    // "white", "black" or "#rrggbb".
    static QString backgroundText(quint32 rgb);

    // An H.264 level: the frame size it allows (in macroblocks of 16 x 16, and the longest side, which the
    // standard bounds at the square root of 8 x the frame size), the macroblocks a second it decodes and, for the
    // High profile, its bitrate (1.25 x the level's base rate).
    struct Level
    {
        const char* name; // "4.1"
        int maxMacroblocks;
        int maxSideMacroblocks;
        qint64 maxMacroblocksPerSecond;
        int maxBitrateKbps;
    };
    // The lowest of the levels devices commonly take (4.1, 4.2, 5.1, 5.2) that holds the frame at that many frames a
    // second; nullptr beyond 5.2. Without a rate, the frame size alone (at the lowest rate).
    static const Level* levelFor(QSize frame, double framesPerSecond = 0);
    // The fixed size that suits a frame of this shape best when it is beyond 5.2's frame size: "3840 × 2160" for a wide
    // one, "1080 × 1920 (vertical)" for a tall one, "1080 × 1080 (square)" between.
    static const Choice& playableChoice(QSize frame);
    // The same for the shape most of the pictures have (each picture counted by the nearest of the three shapes, the
    // wide one first on a tie): 40 pictures made square by one of them still ask for the wide size when 33 are wide.
    // Without a picture of known size, the frame's own shape.
    static const Choice& playableChoice(QSize frame, const QList<QSize>& pictures);
    // The line the Done box adds for a video whose frame is beyond 5.2's frame size (and "" for any other), naming the
    // size for the shape of most pictures:
    // "Some TVs and phones cannot play frames this large (4032 × 3024). The video size 3840 × 2160 makes a video
    // they can play."
    static QString deviceNote(QSize frame, const QList<QSize>& pictures = {});

    // The encoder's arguments for the stream's form: High profile, the level, and a bitrate and a buffer (VBV) of half
    // the level's rate each, for a frame within a common level; nothing for one beyond (the encoder then picks the
    // level the frame needs). A stream kept so carries at most rate + buffer = the level's rate in any one second
    // (the encoder's buffer starts nearly full and may be spent at once): within the level however the pictures
    // look, and a player that reads at the level's rate never waits.
    static int encoderRateKbps(const Level& level) { return level.maxBitrateKbps / 2; }
    static QStringList levelArguments(QSize frame, double framesPerSecond = 0);
};
