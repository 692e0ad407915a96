// SPDX-License-Identifier: MIT
// The one owner of the progress bar: items, the long-wait animation, the encoder's progress, the time left, and the
// bar at rest.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "IsoBoxes.h"
#include "RunFakes.h"
#include "video/RunProgress.h"
#include "video/WrittenFrames.h"

class TestRunProgress : public QObject
{
    Q_OBJECT

private slots:
    void itemsSetValueAndText()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 3, QStringLiteral("Processing: a.png"));
        progress.showItem(3, 3, QStringLiteral("Processing: c.png"));
        QCOMPARE(reporter.values, (QList<int>{33, 100}));
        QCOMPARE(reporter.texts, (QStringList{"Processing: a.png", "Processing: c.png"}));
        progress.setValue(250);
        QCOMPARE(progress.value(), 100);
        progress.reset();
        QCOMPARE(reporter.values.last(), 0);
        QCOMPARE(reporter.texts.last(), QStringLiteral("Progress Bar"));
    }

    void shortWaitLeavesTheBarAlone()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 2, QStringLiteral("Processing: a.png"));
        const auto tick = progress.waitTicks(2);
        for (int poll = 1; poll < 50; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts, QStringList{QStringLiteral("Processing: a.png")});
        QCOMPARE(reporter.values, QList<int>{50});
    }

    void longWaitAnimation()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.showItem(1, 2, QStringLiteral("Processing: a.png"));
        reporter.texts.clear();
        reporter.values.clear();
        const auto tick = progress.waitTicks(2);
        for (int poll = 1; poll <= 1000; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts.first(), QStringLiteral("Processing: a.png, Please wait.. 0"));
        for (int i = 0; i + 1 < reporter.texts.size(); ++i)
            QCOMPARE(reporter.texts.at(i), QStringLiteral("Processing: a.png, Please wait.. %1").arg(i));
        QCOMPARE(reporter.texts.last(), QStringLiteral("Processing: a.png"));
        // Value 50 of item 1 of 2: steps of 5 every 150 polls, never past 95.
        QVERIFY(!reporter.values.isEmpty());
        QCOMPARE(reporter.values.first(), 50);
        for (int i = 0; i < reporter.values.size(); ++i)
            QCOMPARE(reporter.values.at(i), std::min(50 + 5 * i, 95));
    }

    void longWaitWithoutText()
    {
        RecordingReporter reporter;
        RunProgress progress(reporter);
        progress.setText(QString());
        progress.setValue(100);
        const auto tick = progress.waitTicks(1);
        for (int poll = 1; poll <= 300; ++poll)
            tick(poll);
        progress.endWait();
        QCOMPARE(reporter.texts.at(1), QStringLiteral("Please wait.. 0"));
        QCOMPARE(reporter.texts.last(), QStringLiteral("Progress Bar"));
        // The last item starts at 100 already; the bar never goes beyond it.
        for (int v : reporter.values)
            QVERIFY(v >= 0 && v <= 100);
    }

    void timeLeftTexts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second") << qint64(200) << "about 1 s left";
        QTest::newRow("seconds, rounded up") << qint64(39001) << "about 40 s left";
        QTest::newRow("last seconds") << qint64(59999) << "about 1 min left";
        QTest::newRow("minutes, rounded") << qint64(200000) << "about 3 min left";
    }
    void timeLeftTexts()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(RunProgress::timeLeftText(ms), text);
    }

    // From the stage's pace: a quarter done in 10 s leaves 30 s; nothing before the run has worked 3 s, nothing
    // once the stage is done.
    void timeLeftFollowsTheStage()
    {
        RecordingReporter reporter;
        qint64 now = 1000;
        RunProgress progress(reporter, [&] { return now; });
        now += 500;
        progress.beginStage();
        now += 2000;
        progress.showItem(1, 4, QStringLiteral("Processing: a.png"));
        now += 8000;
        progress.showItem(1, 4, QStringLiteral("Processing: a.png"));
        progress.showItem(4, 4, QStringLiteral("Processing: d.png"));
        now += 1000;
        progress.beginStage();
        progress.showEncoded(0, 10);
        now += 2000;
        progress.showEncoded(5, 10);
        QCOMPARE(reporter.texts,
                 (QStringList{"Processing: a.png", "Processing: a.png, about 30 s left", "Processing: d.png",
                              "Encoding: frame 0 of 10", "Encoding: frame 5 of 10, about 2 s left"}));
        QCOMPARE(reporter.values.last(), 50);

        // A stage that was under way out of sight: its time left counts from where the bar stood when it began.
        now += 1000;
        progress.showEncoded(6, 10);
        progress.beginStageHere();
        now += 2000;
        progress.showEncoded(8, 10);
        QCOMPARE(reporter.texts.last(), QStringLiteral("Encoding: frame 8 of 10, about 2 s left"));
    }

    void framesWrittenByTheEncoder_data()
    {
        QTest::addColumn<QByteArray>("progress");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("written"); // of 10
        QTest::newRow("nothing yet") << QByteArray() << 1.0 << -1;
        QTest::newRow("block being written") << QByteArray("frame=3\nout_time_us=4000000\n") << 1.0 << -1;
        // Frames taken in but none written out: the encoder's look-ahead.
        QTest::newRow("taken in, none out") << QByteArray("frame=9\nout_time_us=0\nprogress=continue\n") << 1.0 << 0;
        QTest::newRow("nothing to tell yet") << QByteArray("frame=0\nout_time_us=N/A\nprogress=continue\n") << 1.0 << 0;
        QTest::newRow("before the start") << QByteArray("out_time_us=-40000\nprogress=continue\n") << 25.0 << 0;
        QTest::newRow("first frame out") << QByteArray("frame=9\nout_time_us=61\nprogress=continue\n") << 0.5 << 1;
        QTest::newRow("SLOW, 2 s a frame")
            << QByteArray("frame=10\nout_time_us=6000061\nprogress=continue\n") << 0.5 << 4;
        QTest::newRow("FAST, 25 a second")
            << QByteArray("frame=10\nout_time_us=200000\nprogress=continue\n") << 25.0 << 5;
        QTest::newRow("last complete block") << QByteArray("out_time_us=1000000\nprogress=continue\nframe=10\n"
                                                           "out_time_us=3000000\nprogress=continue\nout_time_us=9")
                                             << 1.0 << 3;
        // The last frames' time is not all counted in the last block: the end is the end.
        QTest::newRow("end") << QByteArray("frame=10\nout_time_us=8000000\nprogress=end\n") << 1.0 << 10;
        QTest::newRow("past the end") << QByteArray("out_time_us=99000000\nprogress=continue\n") << 1.0 << 10;
        // A block without the time says nothing (the rest of a block read before).
        QTest::newRow("block without time")
            << QByteArray("progress=continue\nframe=4\nprogress=continue\n") << 1.0 << -1;
    }
    void framesWrittenByTheEncoder()
    {
        QFETCH(QByteArray, progress);
        QFETCH(double, rate);
        QFETCH(int, written);
        QCOMPARE(RunProgress::writtenFrames(RunProgress::lastBlock(progress), rate, 10), written);
    }

    // The ticks read what the encoder added since the last one; a tick without a new frame written changes
    // nothing. Frames only taken in do not move the bar.
    void encodingTicksFollowTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress"));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        const auto tick = progress.encodingTicks(path, 8, 0.5);
        tick(1); // no file yet
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        file.write("frame=8\nout_time_us=0\nprogress=continue\nframe=8\nout_time_us=2000000\nprogress=continue\n"
                   "frame=8\nout_time_us=");
        tick(2);
        tick(3);
        file.write("10000000\nprogress=continue\n");
        tick(4);
        tick(5);
        file.write("frame=8\nout_time_us=14000000\nprogress=end\n");
        tick(6);
        QCOMPARE(reporter.texts,
                 (QStringList{"Encoding: frame 1 of 8", "Encoding: frame 5 of 8", "Encoding: frame 8 of 8"}));
        QCOMPARE(reporter.values, (QList<int>{12, 62, 100}));
    }

    // The time left is told by the pace of the frames written, not by the wait before the first of them.
    void timeLeftFromTheFirstFrameWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress"));
        RecordingReporter reporter;
        qint64 now = 0;
        RunProgress progress(reporter, [&] { return now; });
        now = 10000;
        progress.beginStage();
        const auto tick = progress.encodingTicks(path, 10, 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        file.write("frame=10\nout_time_us=0\nprogress=continue\n");
        tick(1);
        now += 20000; // the look-ahead: 20 s without a frame out
        file.write("frame=10\nout_time_us=1000000\nprogress=continue\n");
        tick(2);
        now += 4000; // then a frame out every 2 s
        file.write("frame=10\nout_time_us=3000000\nprogress=continue\n");
        tick(3);
        QCOMPARE(reporter.texts.last(), QStringLiteral("Encoding: frame 3 of 10, about 14 s left"));
    }

    // The pictures in an MP4 as it grows, read in pieces of any size: one per slice that begins a picture; other
    // units (the encoder's SEI, a picture's second slice) and boxes before the samples count for nothing.
    void framesCountedInTheVideoFile_data()
    {
        QTest::addColumn<int>("piece");
        for (const int piece : {1, 3, 7, 1000})
            QTest::newRow(qPrintable(QStringLiteral("pieces of %1").arg(piece))) << piece;
    }
    void framesCountedInTheVideoFile()
    {
        QFETCH(int, piece);
        const auto unit = [](QByteArray body) { return bigEndian32(quint32(body.size())) + body; };
        QByteArray file = isoBox("ftyp", "isomiso2avc1") + isoBox("free", {}) + QByteArray("\0\0\0\0mdat", 8);
        QList<int> after; // the count once each unit is in
        const QList<QByteArray> units{QByteArray("\x06\x05\x10" + QByteArray(40, 'x')),     // SEI
                                      QByteArray("\x65\x88\x84", 3) + QByteArray(300, 'p'), // IDR, picture 1
                                      QByteArray("\x41\x9a\x02", 3) + QByteArray(50, 'q'),  // picture 2
                                      QByteArray("\x41\x40\x02", 3) + QByteArray(50, 'r'),  // its second slice
                                      QByteArray("\x01\x9e", 2)};                           // picture 3, bare
        int expected = 0;
        for (const QByteArray& u : units) {
            file += unit(u);
            expected += (u[0] & 0x1f) != 6 && (u[1] & 0x80) ? 1 : 0;
            after << expected;
        }
        WrittenFrames frames(QString{});
        for (qsizetype at = 0; at < file.size(); at += piece)
            frames.take(file.mid(at, piece));
        QCOMPARE(frames.count(), after.last());
        QCOMPARE(after, (QList<int>{0, 1, 2, 2, 3}));
        // Cut within the last unit's header: not counted until it is there.
        WrittenFrames cut(QString{});
        cut.take(file.left(file.size() - 1));
        QCOMPARE(cut.count(), 2);
    }

    // A video the real encoder wrote, index in front (+faststart) as the run writes it: every frame found.
    void framesCountedInARealVideo()
    {
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("v.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5", "-frames:v", "23", "-c:v",
                      "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", video});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            QSKIP("ffmpeg with libx264 is not at hand");
        WrittenFrames frames(video);
        QCOMPARE(frames.update(), 23);
        QCOMPARE(frames.update(), 23); // nothing new
    }
};

QTEST_GUILESS_MAIN(TestRunProgress)
#include "tst_runprogress.moc"
