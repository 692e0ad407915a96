// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// How long each picture stays on screen, counted in frames of a rate players expect. Players drop, skip or show
// black for pictures of a video stored at one frame per second or slower, and seek to the frame after the time asked
// for; so every video runs at a standard rate and each picture is held for its time by repeated frames, with a
// keyframe where it begins.
//
// Picture i (from 0) starts at frame round(i x framesPerPicture): each picture's time is exact to the frame, and so is
// the whole video's, however many pictures there are.
class FrameTiming
{
public:
    static constexpr int kDefaultRate = 25;
    // The rates offered: 24, 25, 30, 50, 60.
    static const QList<int>& standardRates();
    static bool isStandardRate(int rate);

    // A frame a picture at the default rate.
    FrameTiming() = default;

    // The timing of SLOW (delay seconds a picture) or FAST (delay pictures a second) at the rate chosen. SLOW keeps
    // the rate chosen. FAST keeps it when the pictures divide it (a whole number of frames each); otherwise the
    // standard rate nearest to it that they divide (FAST 10 at 25: 30), else the rate chosen with pictures held
    // for their frames rounded (FAST 7), or, for more pictures a second than a standard rate has frames, the
    // lowest standard rate above them (FAST 40: 50), or beyond 60 a frame a picture at their own rate (FAST 100).
    // A SLOW delay shorter than a frame is taken as FAST.
    static FrameTiming choose(bool slow, double delay, int chosenRate);

    double framesPerSecond() const { return m_rate; }
    // The rate as the encoder reads it: "25", or a plain decimal for a rate beyond the standard ones.
    QString rateText() const;
    double framesPerPicture() const { return m_framesPerPicture; }
    // The first frame of picture i (from 0); for i = the number of pictures, the video's frame count.
    qint64 startFrame(qint64 picture) const;
    int framesOf(qint64 picture) const { return int(startFrame(picture + 1) - startFrame(picture)); }
    qint64 totalFrames(qint64 pictures) const { return startFrame(pictures); }
    // When the video's rate is not the one chosen, or the pictures are not held a whole number of frames each: what
    // the video does instead ("" otherwise).
    QString note() const { return m_note; }
    // The encoder's -force_key_frames value that starts every picture with a keyframe: frame n is one when it is the
    // next picture's first (the same rounding as startFrame, in the encoder's own arithmetic).
    QString keyframeExpression() const;

    // Pictures held for times of their own (seconds; 0 or less: the delay's frames). Each starts at the frame nearest
    // to the time the pictures before it take, so a picture's rounding to whole frames never adds up over many and
    // the whole video lasts its time to the frame. `elapsed` counts the frames so far (not rounded) and moves on
    // past this picture; the result is the frames it is held.
    int hold(double& elapsed, double seconds) const;
    // The encoder's -force_key_frames value for pictures held the times given (as hold() counts them): a time a quarter
    // of a frame before the first frame of each picture after the first and of what follows the last (the end frame),
    // so the keyframe falls on that frame whatever the rounding of the times. "" when the list would be longer than one
    // argument may be.
    QString keyframeTimes(const QList<double>& seconds) const;

private:
    FrameTiming(double rate, double secondsPerPicture);

    double m_rate = kDefaultRate;
    double m_framesPerPicture = 1;
    QString m_note;
};
