// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <deque>
#include <functional>

#include "external/Processes.h"
#include "video/ProgressValue.h"

class RunReporter;

// The one owner of a run's progress: the run and the encoder tell it what is going on, and it hands the reporter
// values (ProgressValue), never text. The share is of the whole run and never goes back; the time left is for the
// whole run.
//
// The share is the time the run has worked against that time plus the time left, so the bar moves evenly when the
// estimate holds. The time left follows the stages of the one pass: the pictures are converted at the pace the first
// few of them set, and the encoder writes out its frames at the pace it has shown over the last kPaceWindowMs. Until
// it has written a few (the encoder holds dozens of frames for its look-ahead; with few frames it writes them all
// after the last picture), its work is taken to be kEncodeToConvert times the conversion's, after it.
//
// The value is handed on when a picture is taken in hand, at the ticks of the waits and when a stage begins; what is
// only recorded (a picture settled, frames written) shows with the next of them.
class RunProgress
{
public:
    // The time left is estimated once this many pictures are settled (or all of them, when fewer).
    static constexpr int kFewPictures = 2;
    // ... and the encoder's own pace once it has written this many frames after its first, over this long.
    static constexpr int kFewFrames = 2;
    static constexpr qint64 kEncoderPaceAfterMs = 1000;
    // The encoder's pace is that of its frames written over about this long: it speeds up as it drains.
    static constexpr qint64 kPaceWindowMs = 10000;
    // x264 at its default preset spends about four times as long on a frame as pictoreel-convert on the picture it
    // came from (40 HD pictures, PNG and JPEG, on two cores): the encoder's work before it shows its pace.
    static constexpr double kEncodeToConvert = 4.0;
    // Below this the bar stands until the end: the last check and the clean-up are still to come.
    static constexpr int kBeforeTheEnd = 99;
    // Milliseconds from any fixed point; tests drive it.
    using Clock = std::function<qint64()>;
    // The frames the encoder has written out so far.
    using WrittenFunction = std::function<qint64()>;

    explicit RunProgress(RunReporter& reporter, Clock clock = {});

    // The run has begun: its time counts from here, the bar at 0.
    void start();
    // The headers of `count` pictures are read to settle the frame; `done` of them so far.
    void readingHeaders(int done, int count, const QString& picture);
    // The one pass begins: `pictures` pictures become `frames` frames of the video (a picture may make several, the
    // end frame is one more).
    void beginPictures(int pictures, qint64 frames);
    // The run waits for picture `item` (from 1; the user's path).
    void pictureInHand(int item, const QString& picture);
    // Picture `item` is settled: made into its frames, or left out with framesLost frames fewer in the video.
    void pictureDone(int item, qint64 framesLost = 0);
    // The ticks of a wait within the pass: the time waited for the picture in hand, and the frames written.
    Processes::TickFunction waitTicks(WrittenFunction written = {});
    void setFramesWritten(qint64 written);
    // Every frame is handed over, `frames` in all: the encoder writes out the rest. Its ticks follow the frames
    // written.
    void beginFinishing(qint64 frames);
    Processes::TickFunction finishingTicks(WrittenFunction written);
    // The video is read back.
    void beginChecking();
    // The run's work is done: the bar is full.
    void finish();
    // The bar at rest (between runs).
    void reset();
    // A step of the run is under way (a frame redrawn): the value is worked out and handed on again.
    void tick();

    const ProgressValue& value() const { return m_value; }
    // The time left for the whole run (ms), -1 without an estimate.
    qint64 leftMs() const;

private:
    qint64 now() const;
    // The encoder's ms per frame written, over the last kPaceWindowMs; -1 before it shows a pace.
    double msPerFrameWritten(qint64 at) const;
    qint64 encoderLeftMs(qint64 at, qint64 msPerPicture) const;
    // Works out the share and the time left again, and hands the value on when it changed.
    void update();

    RunReporter& m_reporter;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    ProgressValue m_value;
    ProgressValue m_shown;
    qint64 m_runStart = 0;
    qint64 m_picturesStart = -1; // the pass began
    qint64 m_feedEnd = -1;       // every frame handed over
    qint64 m_inHandSince = 0;
    struct Written
    {
        qint64 at;
        qint64 frames;
    };
    // The looks that found more frames written, from the last one at or before the pace window's start.
    std::deque<Written> m_written;
};
