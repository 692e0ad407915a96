// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

#include "external/Processes.h"

class RunReporter;

// The one owner of the progress bar during a run. The run, the frame sizer and the waits for the tools tell it
// what is going on; only this object writes the bar, through the reporter.
//
// Once the run has worked for a few seconds, the bar's text ends with the time the current stage (converting,
// encoding) still needs, estimated from the time it has taken so far and the share of it done (the bar's value).
class RunProgress
{
public:
    static constexpr const char* kIdleText = "Progress Bar";
    // No estimate before the run has worked this long: the first pictures say little about the rest.
    static constexpr qint64 kTimeLeftAfterMs = 3000;
    // Milliseconds from any fixed point; tests drive it.
    using Clock = std::function<qint64()>;

    explicit RunProgress(RunReporter& reporter, Clock clock = {});

    // Item `item` of `count` (from 1) has begun: the bar stands at item / count and shows the text.
    void showItem(int item, int count, const QString& text);
    void setText(const QString& text);
    // The bar's value, kept within 0..100.
    void setValue(double percent);
    int value() const { return m_value; }
    QString text() const { return m_text; }

    // The ticks of a long wait for the tool working on the current item, one of `count` items: from the 50th
    // poll on the text gains "Please wait.. <n>", and every 150 polls the value creeps on within the item's share.
    Processes::TickFunction waitTicks(int count);
    // After a wait: the item's own text again.
    void endWait();
    // A stage begins whose progress the bar's value tells from 0 to 100: the time left is measured from here.
    void beginStage();
    // The same for a stage that has been under way out of sight (an encoder that ran beside the conversion): the
    // time left is counted from the value the bar has now, not from zero.
    void beginStageHere();
    // The ticks of the wait for the encoder making `frames` frames at `framesPerSecond`: the bar shows "Encoding:
    // frame k of N" with k the frames the encoder has written out, from the last block of its progress file. The
    // frames it has only taken in count for nothing: it holds dozens of them before it writes the first. The time
    // left counts from the first frame written.
    // With videoFile (the video as the encoder writes it), the frames found written in it count as well: they go on
    // while the encoder drains its look-ahead, when its progress file says nothing.
    Processes::TickFunction encodingTicks(const QString& progressFile, int frames, double framesPerSecond,
                                          const QString& videoFile = {});
    // "Encoding: frame k of N" at k / N.
    void showEncoded(int frame, int frames);
    // "about 40 s left", "about 3 min left".
    static QString timeLeftText(qint64 ms);
    // The last complete block of the encoder's progress output: the time written out (out_time_us, -1 without a
    // complete block) and whether the encoder has finished (progress=end).
    struct EncoderBlock
    {
        qint64 outTimeUs = -1;
        bool end = false;
    };
    static EncoderBlock lastBlock(const QByteArray& progress);
    // The frames of `frames` that a block says are written: those that start before the time written out, all of
    // them at the end. -1 without a complete block.
    static int writtenFrames(const EncoderBlock& block, double framesPerSecond, int frames);
    // The bar at rest: 0 and "Progress Bar".
    void reset();

private:
    void waitTick(int poll, int count, int startValue);
    // The text as the bar shows it: with the time left, when there is an estimate.
    QString shown(const QString& text) const;
    qint64 now() const;

    RunReporter& m_reporter;
    Clock m_clock;
    QElapsedTimer m_elapsed;
    qint64 m_runStart = 0;
    qint64 m_stageStart = 0;
    double m_fraction = 0;
    double m_stageBase = 0; // the bar's value when the stage began
    int m_value = 0;
    QString m_text = QLatin1String(kIdleText);
    bool m_animated = false;
};
