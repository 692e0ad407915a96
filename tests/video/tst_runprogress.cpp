// SPDX-License-Identifier: MIT
// The run's progress as values: the share of the whole run and the time left over a run by a clock the test drives,
// the waits, the encoder's progress read from its file and from the video as it grows.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "IsoBoxes.h"
#include "RunFakes.h"
#include "video/EncoderProgress.h"
#include "video/RunProgress.h"
#include "video/WrittenFrames.h"

class TestRunProgress : public QObject
{
    Q_OBJECT

private:
    static constexpr qint64 kRunStart = 5000;

    // Runs the pictures of `paths` through a RunProgress by a clock of the test's: the headers, the pictures converted
    // one by one while the encoder takes their frames and writes them out, the encoder finishing, the check. The
    // encoder takes frames in up to heldFrames ahead of those it wrote, and writes one every msPerFrame once it
    // holds that many (or has them all). Records when each value was shown; returns when the run ended.
    static qint64 simulate(RecordingReporter& reporter, QList<qint64>& at, const QStringList& paths,
                           int framesPerPicture, int msPerPicture, int msPerFrame, int heldFrames)
    {
        const int pictures = int(paths.size());
        qint64 now = kRunStart;
        reporter.onProgress = [&] { at << now; };
        RunProgress progress(reporter, [&] { return now; });
        const qint64 frames = qint64(pictures) * framesPerPicture + 1; // and the end frame

        progress.start();
        for (int i = 0; i < pictures; ++i) {
            progress.readingHeaders(i, pictures, paths[i]);
            now += 5;
        }
        progress.beginPictures(pictures, frames);
        qint64 fed = 0, written = 0, writing = -1; // writing: when the next frame is written
        const auto encoderAt = [&](qint64 t) {
            while (writing >= 0 && writing <= t && written < fed) {
                ++written;
                writing += msPerFrame;
            }
            if (writing < 0 && (fed >= heldFrames || fed == frames))
                writing = t + msPerFrame;
        };
        const auto tick = [&](const Processes::TickFunction& ticks, qint64 until) {
            while (now < until) {
                now = std::min(until, now + 100);
                encoderAt(now);
                ticks(0);
            }
        };
        const auto writtenNow = [&] { return written; };
        for (int i = 1; i <= pictures + 1; ++i) {
            if (i <= pictures)
                progress.pictureInHand(i, paths[i - 1]);
            const qint64 framesOfIt = i <= pictures ? framesPerPicture : 1;
            tick(progress.waitTicks(writtenNow), now + msPerPicture);
            // Back-pressure: a frame goes in only while the encoder holds fewer than heldFrames.
            for (qint64 f = 0; f < framesOfIt; ++f) {
                while (fed >= written + heldFrames)
                    tick(progress.waitTicks(writtenNow), now + 10);
                ++fed;
                encoderAt(now);
            }
            progress.pictureDone(std::min(i, pictures));
            progress.setFramesWritten(written);
        }
        progress.beginFinishing(frames);
        encoderAt(now);
        const Processes::TickFunction finishing = progress.finishingTicks(writtenNow);
        while (written < frames)
            tick(finishing, now + 100);
        progress.beginChecking();
        now += 200;
        progress.finish();
        progress.reset();
        return now;
    }

private slots:
    // A whole run by a clock the test drives: the headers, the pictures converted one by one while the encoder
    // writes out frames, the encoder finishing, the check. The bar never goes back, is full only at the end, names
    // each picture by the path it was given; from 20 % on the time left is within 30 % of the rest of the run (once
    // the rest is more than the estimate's rounding).
    void wholeRun_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("framesPerPicture");
        QTest::addColumn<int>("msPerPicture"); // the converters' pace
        QTest::addColumn<int>("msPerFrame");   // the encoder's pace, frames written
        QTest::addColumn<int>("heldFrames");   // the frames the encoder takes in before it writes the first
        // Where the encoder's pace is not what the converters' suggests, the time left holds from its third frame.
        QTest::addColumn<bool>("asExpected");
        // One frame a picture: the encoder holds them all and writes them after the last picture.
        QTest::newRow("encoder after the pictures") << 40 << 1 << 400 << 1500 << 41 << true;
        QTest::newRow("encoder after, twice as fast as expected") << 40 << 1 << 400 << 700 << 41 << false;
        // Many frames a picture: the encoder writes beside the conversion and holds the converters back.
        QTest::newRow("encoder beside, encoder-bound") << 40 << 50 << 100 << 40 << 40 << true;
        QTest::newRow("encoder beside, converter-bound") << 40 << 25 << 2000 << 20 << 40 << true;
    }
    void wholeRun()
    {
        QFETCH(int, pictures);
        QFETCH(int, framesPerPicture);
        QFETCH(int, msPerPicture);
        QFETCH(int, msPerFrame);
        QFETCH(int, heldFrames);
        QFETCH(bool, asExpected);
        RecordingReporter reporter;
        QList<qint64> at; // when each value was shown
        QStringList paths;
        for (int i = 1; i <= pictures; ++i)
            paths << QStringLiteral("/home/u/My Pictures/p%1.png").arg(i);
        const qint64 end = simulate(reporter, at, paths, framesPerPicture, msPerPicture, msPerFrame, heldFrames);

        checkRunProgress(reporter, paths);
        QCOMPARE(reporter.picturesInHand(), paths);
        QCOMPARE(reporter.progress.at(reporter.progress.size() - 2).percent, 100);
        QVERIFY(reporter.progress.at(reporter.progress.size() - 3).percent <= RunProgress::kBeforeTheEnd);
        const qint64 begin = kRunStart;
        int checked = 0;
        for (qsizetype i = 0; i < reporter.progress.size(); ++i) {
            const ProgressValue& value = reporter.progress.at(i);
            const qint64 rest = end - at.at(i);
            if (value.percent < 20 || value.secondsLeft < 0 || rest < 5000 || (!asExpected && value.framesWritten < 3))
                continue;
            ++checked;
            const double error = (value.secondsLeft * 1000.0 - double(rest)) / double(rest);
            QVERIFY2(std::abs(error) <= 0.3, qPrintable(QStringLiteral("at %1 % (%2 s in): %3 s left said, %4 s real")
                                                            .arg(value.percent)
                                                            .arg((at.at(i) - begin) / 1000.0)
                                                            .arg(value.secondsLeft)
                                                            .arg(rest / 1000.0)));
            // The bar tells the share of the run gone by as well.
            const double gone = 100.0 * double(at.at(i) - begin) / double(end - begin);
            QVERIFY2(std::abs(value.percent - gone) <= 15,
                     qPrintable(QStringLiteral("bar %1 % when %2 % had gone by").arg(value.percent).arg(gone)));
        }
        QVERIFY(checked > 10);
    }

    // Nothing is estimated before a few pictures are settled; a wait on one picture is told in steps, from the
    // moment it was taken in hand; pictures left out take their frames out of the video's count.
    void waitsAndFirstPictures()
    {
        RecordingReporter reporter;
        qint64 now = 0;
        RunProgress progress(reporter, [&] { return now; });
        progress.start();
        progress.beginPictures(3, 4);
        progress.pictureInHand(1, QStringLiteral("/p/a.png"));
        QCOMPARE(reporter.current().secondsLeft, -1);
        QCOMPARE(reporter.current().picture, QStringLiteral("/p/a.png"));
        const Processes::TickFunction ticks = progress.waitTicks();
        now = 6050;
        ticks(1);
        QCOMPARE(reporter.current().waitedMs, 6000);
        QCOMPARE(reporter.current().secondsLeft, -1);
        progress.pictureDone(1, 1); // left out
        progress.pictureInHand(2, QStringLiteral("/p/b.png"));
        QCOMPARE(reporter.current().waitedMs, 0);
        QCOMPARE(reporter.current().frames, 3);
        QCOMPARE(reporter.current().picturesDone, 1);
        QCOMPARE(reporter.current().secondsLeft, -1);
        now = 8000;
        progress.pictureDone(2);
        progress.pictureInHand(3, QStringLiteral("/p/c.png"));
        // 4 s a picture: 4 s for the last, and four times the conversion's 12 s for the encoder.
        QCOMPARE(reporter.current().secondsLeft, 52);
        QVERIFY(reporter.current().percent > 0);
    }

    // The encoder's progress file, read as it grows: only what was added since the last look, the frames written
    // out (never those only taken in), and the pictures found in the video while the file says nothing.
    void encoderProgressFollowsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("progress"));
        EncoderProgress encoder(path, 0.5);
        QCOMPARE(encoder.written(8), 0); // no file yet
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        file.write("frame=8\nout_time_us=0\nprogress=continue\nframe=8\nout_time_us=2000000\nprogress=continue\n"
                   "frame=8\nout_time_us=");
        QCOMPARE(encoder.written(8), 1);
        file.write("10000000\nprogress=continue\n");
        QCOMPARE(encoder.written(8), 5);
        QCOMPARE(encoder.written(8), 5);
        file.write("frame=8\nout_time_us=14000000\nprogress=end\n");
        QCOMPARE(encoder.written(8), 8);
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
        QCOMPARE(EncoderProgress::writtenFrames(EncoderProgress::lastBlock(progress), rate, 10), qint64(written));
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
