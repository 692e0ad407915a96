// SPDX-License-Identifier: MIT
#include <QtTest>

#include <algorithm>
#include <cmath>

#include "video/FrameTiming.h"

// Every picture held for its time at a standard rate: the rate chosen for each delay, the frames each picture starts
// at, the total, and the keyframe expression the encoder evaluates.
class FrameTimingTest : public QObject
{
    Q_OBJECT

private slots:
    void timing_data()
    {
        QTest::addColumn<bool>("slow");
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QList<qint64>>("starts"); // of pictures 0, 1, 2, ...
        QTest::addColumn<bool>("noted");
        using Starts = QList<qint64>;
        QTest::newRow("SLOW 3 at 25") << true << 3.0 << 25 << 25.0 << Starts{0, 75, 150, 225} << false;
        QTest::newRow("SLOW 1 at 24") << true << 1.0 << 24 << 24.0 << Starts{0, 24, 48} << false;
        QTest::newRow("SLOW 3600 at 60") << true << 3600.0 << 60 << 60.0 << Starts{0, 216000, 432000} << false;
        // 2.5 frames a picture: 3 and 2 by turns, the total exact.
        QTest::newRow("SLOW 0.1 at 25") << true << 0.1 << 25 << 25.0 << Starts{0, 3, 5, 8, 10} << false;
        QTest::newRow("SLOW 1.37 at 25: 34.25 frames")
            << true << 1.37 << 25 << 25.0 << Starts{0, 34, 69, 103, 137} << false;
        QTest::newRow("SLOW 0.01: shorter than a frame") << true << 0.01 << 25 << 100.0 << Starts{0, 1, 2} << true;
        QTest::newRow("FAST 1 at 25") << false << 1.0 << 25 << 25.0 << Starts{0, 25, 50} << false;
        QTest::newRow("FAST 25 at 25") << false << 25.0 << 25 << 25.0 << Starts{0, 1, 2} << false;
        QTest::newRow("FAST 5 at 30") << false << 5.0 << 30 << 30.0 << Starts{0, 6, 12} << false;
        QTest::newRow("FAST 0.5 at 25") << false << 0.5 << 25 << 25.0 << Starts{0, 50, 100} << false;
        QTest::newRow("FAST 10 at 25: 30") << false << 10.0 << 25 << 30.0 << Starts{0, 3, 6} << true;
        QTest::newRow("FAST 10 at 50") << false << 10.0 << 50 << 50.0 << Starts{0, 5, 10} << false;
        QTest::newRow("FAST 12 at 25: 24") << false << 12.0 << 25 << 24.0 << Starts{0, 2, 4} << true;
        QTest::newRow("FAST 60 at 25: 60") << false << 60.0 << 25 << 60.0 << Starts{0, 1, 2} << true;
        QTest::newRow("FAST 7 at 25: 3 or 4 frames")
            << false << 7.0 << 25 << 25.0 << Starts{0, 4, 7, 11, 14, 18, 21, 25} << true;
        QTest::newRow("FAST 40 at 25: 50") << false << 40.0 << 25 << 50.0 << Starts{0, 1, 3, 4, 5} << true;
        QTest::newRow("FAST 100: its own rate") << false << 100.0 << 25 << 100.0 << Starts{0, 1, 2} << true;
        QTest::newRow("a rate not offered: 25") << false << 1.0 << 23 << 25.0 << Starts{0, 25} << false;
    }
    void timing()
    {
        QFETCH(bool, slow);
        QFETCH(double, delay);
        QFETCH(int, chosen);
        QFETCH(double, rate);
        QFETCH(QList<qint64>, starts);
        QFETCH(bool, noted);
        const FrameTiming timing = FrameTiming::choose(slow, delay, chosen);
        QCOMPARE(timing.framesPerSecond(), rate);
        for (int i = 0; i < starts.size(); ++i)
            QCOMPARE(timing.startFrame(i), starts.at(i));
        QCOMPARE(timing.note().isEmpty(), !noted);
        // Each picture's time is exact to the frame, and so is the total.
        const double seconds = slow ? delay : 1 / delay;
        for (int i = 0; i < 1000; ++i)
            QVERIFY(std::abs(timing.startFrame(i) / rate - i * seconds) <= 0.5 / rate + 1e-9);
        QCOMPARE(timing.totalFrames(1000), timing.startFrame(1000));
        QVERIFY(timing.framesOf(0) >= 1);

        // The keyframes the encoder forces by the expression, evaluated as ffmpeg does (n the frame, n_forced the
        // keyframes so far): exactly the pictures' first frames.
        const QString expression = timing.keyframeExpression();
        QVERIFY(expression.startsWith(QLatin1String("expr:gte(n,round(n_forced*")));
        const double perPicture = expression.section(QLatin1Char('*'), 1).chopped(2).toDouble();
        QList<qint64> forced;
        for (qint64 n = 0; n < timing.startFrame(200); ++n)
            if (double(n) >= std::round(double(forced.size()) * perPicture))
                forced << n;
        QCOMPARE(forced.size(), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(forced.at(i), timing.startFrame(i));
    }

    void rateText()
    {
        QCOMPARE(FrameTiming::choose(true, 3, 30).rateText(), QStringLiteral("30"));
        QCOMPARE(FrameTiming::choose(false, 100, 25).rateText(), QStringLiteral("100"));
        QCOMPARE(FrameTiming::choose(false, 62.5, 25).rateText(), QStringLiteral("62.5"));
        QCOMPARE(FrameTiming::standardRates(), (QList<int>{24, 25, 30, 50, 60}));
    }

    // Pictures of their own times: however many, the rounding of each to whole frames never adds up, and the
    // keyframes fall half a frame before each next picture's first frame.
    void ownTimes()
    {
        const FrameTiming timing = FrameTiming::choose(true, 2, 24);
        double elapsed = 0;
        qint64 frames = 0;
        QList<int> held;
        for (int i = 0; i < 1000; ++i)
            held << timing.hold(elapsed, i % 2 ? 0.1 : 0.35);
        for (const int f : held)
            frames += f;
        // 500 x 0.1 s and 500 x 0.35 s at 24 a second: 225 s, 5400 frames, each picture 2 to 9 frames.
        QCOMPARE(frames, qint64(5400));
        QVERIFY(*std::min_element(held.cbegin(), held.cend()) >= 2);
        QVERIFY(*std::max_element(held.cbegin(), held.cend()) <= 9);
        // Seconds 0 are the delay's frames.
        elapsed = 0;
        QCOMPARE(timing.hold(elapsed, 0), 48);
        QCOMPARE(FrameTiming::choose(true, 1, 25).keyframeTimes({2, 0.5, 0}),
                 QStringLiteral("1.990000,2.510000,3.510000"));
        // Beyond what one argument takes: no list (the encoder then places keyframes itself).
        QCOMPARE(FrameTiming::choose(true, 1, 25).keyframeTimes(QList<double>(20000, 1)), QString());
    }
};

QTEST_GUILESS_MAIN(FrameTimingTest)
#include "tst_frametiming.moc"
