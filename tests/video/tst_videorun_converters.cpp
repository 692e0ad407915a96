// SPDX-License-Identifier: MIT
// Converters side by side, dying within a picture or killed, and a picture that changed since its header was read.
#include "tst_videorun.h"

// Converters run side by side, yet the frames reach the encoder in list order, pictures left out leave no gap and
// the bar names the pictures in list order. Pictures named slow* take longer, so later pictures end first. The
// encoder's stand-in keeps the raw frames it was handed; each must be, byte for byte, the frame the converter makes
// of its picture alone.
void TestVideoRun::parallelConversionKeepsListOrder_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("two at once") << 2;
    QTest::newRow("more converters than pictures") << 12;
}

void TestVideoRun::parallelConversionKeepsListOrder()
{
    QFETCH(int, jobs);
    const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
    m_env.programFolder = batchStandIn("  case \"$in\" in */slow*) sleep 0.3 ;; esac");
    const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-keeper"));
    writeExecutable(encoder, "#!/bin/sh\nfor a do shift\n"
                             "  if [ \"$a\" = jpg2avi.frames ]; then cat jpg2avi.frames > " +
                                 shQuoted(m_record + "/frames.raw") + "; a=" + shQuoted(m_record + "/frames.raw") +
                                 "; fi\n  set -- \"$@\" \"$a\"\ndone\nexec ffmpeg \"$@\"\n");
    m_env.encoder = encoder;
    m_env.converterJobs = jobs;
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("10");
    const QStringList names = {"bad0.png", "slow1.png", "a.png",    "bad1.png", "slow2.png",
                               "b.png",    "c.png",     "bad2.png", "d.png"};
    QByteArray expected;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].startsWith(QLatin1String("bad"))) {
            m_inputs.pictures << corrupt(names[i]);
            continue;
        }
        // Of two shapes: each is brought to the frame of the larger.
        m_inputs.pictures << picture(names[i], i % 2 ? 32 : 24, i % 2 ? 24 : 32, i);
        const QString alone = m_dir->filePath(QStringLiteral("alone.raw"));
        QCOMPARE(QProcess::execute(realConverter, {"-out", "yuv420p", "-frame", "32x24", "-fit", "-background",
                                                   "ffffff", "-o", alone, m_inputs.pictures.last()}),
                 0);
        // FAST 10 at 30 frames a second: each frame handed on 3 times.
        expected += readFile(alone).repeated(3);
    }

    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 6 * 3); // FAST 10 at 30 frames a second: 3 frames a picture
    QCOMPARE(readFile(m_record + QStringLiteral("/frames.raw")), expected);
    QCOMPARE(outcome.skipped.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(outcome.skipped[i].startsWith(m_pics + QStringLiteral("/bad%1.png: ").arg(i)));
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});

    // The bar: each converted picture once, in list order, by its path as given, its value never going back; the
    // pictures refused by their headers are never in hand.
    QStringList converted = m_inputs.pictures;
    converted.removeIf([](const QString& path) { return QFileInfo(path).fileName().startsWith(QLatin1String("bad")); });
    QCOMPARE(reporter.picturesInHand(), converted);
    checkRunProgress(reporter, m_inputs.pictures);
}

// A converter that dies within a picture costs that picture only: it is left out with the reason, and the
// pictures after it go to a new converter. The stand-in speaks the batch form through the real converter and
// dies on pictures named crash*; started for one picture (the end frame), it is the real converter.
void TestVideoRun::converterDyingWithinAPicture_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one converter") << 1;
    QTest::newRow("two converters") << 2;
}

void TestVideoRun::converterDyingWithinAPicture()
{
    QFETCH(int, jobs);
    recordingEncoder();
    m_env.programFolder = batchStandIn("  case \"$in\" in */crash*) kill -SEGV $$ ;; esac");
    m_env.converterJobs = jobs;
    m_inputs.pictures = {
        picture(QStringLiteral("a.png"), 32, 24, 1),      picture(QStringLiteral("crash1.png"), 32, 24, 2),
        picture(QStringLiteral("b.png"), 32, 24, 3),      corrupt(QStringLiteral("bad.png")),
        picture(QStringLiteral("crash2.png"), 32, 24, 4), picture(QStringLiteral("c.png"), 32, 24, 5)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 4 * 75); // a, b, c and the SLOW video's end frame, 3 s each at 25 a second
    // In list order, the one refused by its header among those whose converter died.
    QCOMPARE(outcome.skipped.size(), 3);
    QCOMPARE(outcome.skipped[0], m_pics + QStringLiteral("/crash1.png: the converter ended abnormally"));
    QVERIFY(outcome.skipped[1].startsWith(m_pics + QStringLiteral("/bad.png: ")));
    QVERIFY(!outcome.skipped[1].contains(QLatin1String("converter")));
    QCOMPARE(outcome.skipped[2], m_pics + QStringLiteral("/crash2.png: the converter ended abnormally"));
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
}

// A picture that has another size by the time it is converted than its header said at the start: it is brought
// to the frame the headers gave, like every other, and no frame is lost.
void TestVideoRun::pictureWhoseHeaderLied()
{
    recordingEncoder();
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("25"); // a frame a picture
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 24, 1), picture(QStringLiteral("b.png"), 32, 24, 2),
                         picture(QStringLiteral("c.png"), 32, 24, 3)};
    RecordingReporter reporter;
    bool replaced = false;
    reporter.onProgress = [&] {
        if (!replaced && reporter.inHand() == QLatin1String("a.png"))
            replaced = !picture(QStringLiteral("c.png"), 64, 30, 9).isEmpty();
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    reporter.onProgress = nullptr;
    QVERIFY(replaced);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QVERIFY(outcome.skipped.isEmpty());
    const VideoProbe video = probeVideo(outcome.videoPath);
    QCOMPARE(video.frames, 3);
    QCOMPARE(QSize(video.width, video.height), QSize(32, 24));
    const QStringList args = recorded("args.txt");
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("jpg2avi.frames"));
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
}

// A converter killed while the frames stream to the encoder costs the picture it had in hand: that one is named,
// a new converter takes the pictures after it and the video is made of the rest, with nothing left running.
void TestVideoRun::converterKilledMidStream()
{
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("25");
    // One converter: whether it is killed within a picture or waiting for the next, the next one is its.
    m_env.converterJobs = 1;
    constexpr int count = 16;
    for (int i = 1; i <= count; ++i)
        m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
    RecordingReporter reporter;
    pid_t killed = 0;
    reporter.onProgress = [&] {
        if (killed == 0 && reporter.inHand() == QLatin1String("p4.png"))
            for (const pid_t child : childProcesses(QByteArrayLiteral("pictoreel-conve")))
                if (killed == 0 && ::kill(child, SIGKILL) == 0)
                    killed = child;
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    reporter.onProgress = nullptr;
    QVERIFY(killed > 0);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.skipped.size(), 1);
    QVERIFY2(outcome.skipped[0].endsWith(QLatin1String(": the converter ended abnormally")),
             qPrintable(outcome.skipped[0]));
    QCOMPARE(outcome.frames, count - 1);
    QCOMPARE(probeVideo(outcome.videoPath).frames, count - 1);
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QVERIFY(childProcesses().isEmpty());
}
