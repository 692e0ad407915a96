// SPDX-License-Identifier: MIT
// Converters side by side, dying within a picture or killed, and a picture that changed since its header was read.
#include "tst_videorun.h"

// Converters run side by side, yet the frames keep list order, skipped pictures leave no gap and the bar names
// the pictures in list order. With a converter per picture, pictures named slow* take longer, so later pictures
// end first; converters that take several pictures each are ended and replaced after so many.
void TestVideoRun::parallelConversionKeepsListOrder_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("perConverter");
    QTest::newRow("one at a time") << 1 << 1;
    QTest::newRow("two at once") << 2 << 1;
    QTest::newRow("more converters than pictures") << 12 << 1;
    QTest::newRow("two converters for the whole run") << 2 << 0;
    QTest::newRow("a new converter every two pictures") << 2 << 2;
}

void TestVideoRun::parallelConversionKeepsListOrder()
{
    QFETCH(int, jobs);
    QFETCH(int, perConverter);
    const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
    const QString tools = m_dir->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    writeExecutable(tools + QStringLiteral("/pictoreel-convert"),
                    "#!/bin/sh\ncase \"$6\" in */slow*) sleep 0.3 ;; esac\nexec " + shQuoted(realConverter) +
                        " \"$@\"\n");
    // The frames' checksums in frame order, as the encoder finds them.
    const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-summer"));
    writeExecutable(encoder, "#!/bin/sh\ni=1\nwhile [ -f temp/image$i.jpg ]; do md5sum < temp/image$i.jpg | "
                             "cut -d' ' -f1; i=$((i + 1)); done > " +
                                 shQuoted(m_record + "/sums.txt") + "\nexec ffmpeg \"$@\"\n");
    m_env.encoder = encoder;
    m_env.programFolder = tools;
    m_env.converterJobs = jobs;
    m_env.picturesPerConverter = perConverter;
    m_env.encodeWhileConverting = false; // the stand-in reads the frame files
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("10");
    const QStringList names = {"bad0.png", "slow1.png", "a.png",    "bad1.png", "slow2.png",
                               "b.png",    "c.png",     "bad2.png", "d.png"};
    QStringList expectedSums;
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].startsWith(QLatin1String("bad"))) {
            m_inputs.pictures << corrupt(names[i]);
            continue;
        }
        m_inputs.pictures << picture(names[i], 32, 24, i);
        const QString alone = m_dir->filePath(QStringLiteral("alone.jpg"));
        QCOMPARE(QProcess::execute(realConverter,
                                   {"-out", "jpeg", "-truecolors", "-yuv420", "-o", alone, m_inputs.pictures.last()}),
                 0);
        expectedSums << QString::fromLatin1(QCryptographicHash::hash(readFile(alone), QCryptographicHash::Md5).toHex());
    }

    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 6);
    QCOMPARE(recorded("sums.txt"), expectedSums);
    QCOMPARE(outcome.skipped.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(outcome.skipped[i].startsWith(m_pics + QStringLiteral("/bad%1.png: ").arg(i)));
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});

    // The bar: each picture once, in list order, by its path as given, its value never going back.
    QCOMPARE(reporter.picturesInHand(), m_inputs.pictures);
    checkRunProgress(reporter, m_inputs.pictures);
}

// A converter that dies within a picture costs that picture only: it is left out with the reason, and the
// pictures after it go to a new converter. The stand-in speaks the batch form through the real converter and
// dies on pictures named crash*.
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
    const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
    const QString tools = m_dir->filePath(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    writeExecutable(tools + QStringLiteral("/pictoreel-convert"),
                    "#!/bin/bash\nexport LC_ALL=C\n"
                    "while IFS= read -r -d '' out && IFS= read -r -d '' in; do\n"
                    "  case \"$in\" in */crash*) kill -SEGV $$ ;; esac\n"
                    "  err=$(" +
                        shQuoted(realConverter) +
                        " -out jpeg -truecolors -yuv420 -o \"$out\" \"$in\" 2>&1)\n"
                        "  status=$?\n"
                        "  if [ -n \"$err\" ]; then err=\"$err\"$'\\n'; fi\n"
                        "  printf '%d %d\\n%s' $status ${#err} \"$err\"\n"
                        "done\n");
    m_env.programFolder = tools;
    m_env.converterJobs = jobs;
    m_inputs.pictures = {
        picture(QStringLiteral("a.png"), 32, 24, 1),      picture(QStringLiteral("crash1.png"), 32, 24, 2),
        picture(QStringLiteral("b.png"), 32, 24, 3),      corrupt(QStringLiteral("bad.png")),
        picture(QStringLiteral("crash2.png"), 32, 24, 4), picture(QStringLiteral("c.png"), 32, 24, 5)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 3);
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
    m_env.encodeWhileConverting = true;
    m_inputs.slow = false;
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
