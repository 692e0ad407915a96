// SPDX-License-Identifier: MIT
// Reading a written video back: what ffprobe says against what the run asked for.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "external/Processes.h"
#include "video/VideoCheck.h"

class TestVideoCheck : public QObject
{
    Q_OBJECT

private slots:
    void compare_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status"); // VideoCheck::Result::Status
        QTest::addColumn<QString>("problem");
        const int matches = int(VideoCheck::Result::Status::Matches);
        const int differs = int(VideoCheck::Result::Status::Differs);
        const int unreadable = int(VideoCheck::Result::Status::Unreadable);
        // Asked: 25 frames of 640 x 480 at 1/3 frame per second, 75 s.
        QTest::newRow("as asked") << "width=640\nheight=480\nnb_read_packets=25\nduration=75.000000\n" << matches << "";
        QTest::newRow("container rounding") << "width=640\nheight=480\nnb_read_packets=25\nduration=75.0417\n"
                                            << matches << "";
        QTest::newRow("one frame too few") << "width=640\nheight=480\nnb_read_packets=24\nduration=72.000000\n"
                                           << differs << "24 frames instead of 25, 72.000 s long instead of 75.000 s";
        QTest::newRow("another size") << "width=640\nheight=360\nnb_read_packets=25\nduration=75.0\n"
                                      << differs << "640 x 360 pixels instead of 640 x 480";
        QTest::newRow("rate rounded") << "width=640\nheight=480\nnb_read_packets=25\nduration=50.0\n"
                                      << differs << "50.000 s long instead of 75.000 s";
        QTest::newRow("no duration") << "width=640\nheight=480\nnb_read_packets=25\nduration=N/A\n"
                                     << differs << "? s long instead of 75.000 s";
        QTest::newRow("no stream") << "duration=75.0\n" << unreadable << "it holds no video stream";
        QTest::newRow("ffprobe's own error")
            << "file:/v/video.mp4: Invalid data found when processing input\n"
            << unreadable << "file:/v/video.mp4: Invalid data found when processing input";
        QTest::newRow("empty") << "" << unreadable << "it holds no video stream";
    }
    void compare()
    {
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(QString, problem);
        const VideoCheck::Result result = VideoCheck::compare(output, {25, QSize(640, 480), 1.0 / 3});
        QCOMPARE(int(result.status), status);
        QCOMPARE(result.problem, problem);
    }

    void framesPerSecond_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("perSecond");
        QTest::newRow("FAST") << "25" << 25.0;
        QTest::newRow("FAST fraction") << "2.5" << 2.5;
        QTest::newRow("SLOW") << "1/3" << 1.0 / 3;
        QTest::newRow("SLOW fraction") << "1/0.5" << 2.0;
        QTest::newRow("nonsense") << "x" << 0.0;
        QTest::newRow("zero seconds") << "1/0" << 0.0;
    }
    void framesPerSecond()
    {
        QFETCH(QString, rate);
        QFETCH(double, perSecond);
        QCOMPARE(VideoCheck::framesPerSecond(rate), perSecond);
    }

    // The real prober on real videos: the one asked for matches, one a frame short does not; a name that looks like
    // an option stays a name; a prober that cannot be started says so.
    void realVideos()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString video = dir.filePath(QStringLiteral("-v.mp4"));
        const auto make = [&](int frames) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"),
                         {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=2", "-frames:v",
                          QString::number(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-y", video});
            return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        };
        Processes processes;
        const VideoCheck::Expected expected{6, QSize(320, 240), 2};
        QVERIFY(make(6));
        VideoCheck::Result result = VideoCheck::check(processes, QStringLiteral("ffprobe"), video, expected);
        QVERIFY2(result.matches(), qPrintable(result.problem));
        QCOMPARE(result.frames, 6);
        QCOMPARE(result.seconds, 3.0);

        QVERIFY(make(5));
        result = VideoCheck::check(processes, QStringLiteral("ffprobe"), video, expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Differs));
        QCOMPARE(result.problem, QStringLiteral("5 frames instead of 6, 2.500 s long instead of 3.000 s"));

        result = VideoCheck::check(processes, QStringLiteral("ffprobe"), dir.filePath("missing.mp4"), expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Unreadable));
        QVERIFY2(result.problem.contains(QLatin1String("No such file")), qPrintable(result.problem));

        result = VideoCheck::check(processes, dir.filePath("no-prober"), video, expected);
        QCOMPARE(int(result.status), int(VideoCheck::Result::Status::Unreadable));
        QVERIFY2(result.problem.contains(QLatin1String("could not be started")), qPrintable(result.problem));
    }
};

QTEST_MAIN(TestVideoCheck)
#include "tst_videocheck.moc"
