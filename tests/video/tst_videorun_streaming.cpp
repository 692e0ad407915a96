// SPDX-License-Identifier: MIT
// Frames streamed to the encoder as they are made, the bar, cancelling, and stages without a place.
#include "tst_videorun.h"

// The bar follows the frames the encoder has written out, not those it has taken in. The stand-in reports every
// frame taken in from its first block on, and the time written out in quarters, each after the test has seen
// the bar at the one before; then the real encoder makes the video.
void TestVideoRun::barFollowsTheFramesWritten()
{
    const QString go = m_record + QStringLiteral("/go");
    const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-in-steps"));
    writeExecutable(encoder,
                    "#!/bin/sh\n"
                    "prev=; for a do shift\n"
                    "  if [ \"$prev\" = -progress ]; then p=$a; a=/dev/null; fi\n"
                    // Every frame taken in first, as an encoder well ahead of what it writes out.
                    "  if [ \"$a\" = jpg2avi.frames ]; then cat jpg2avi.frames > frames.raw; a=frames.raw; fi\n"
                    "  set -- \"$@\" \"$a\"; prev=$a\ndone\n"
                    "for step in 1 2 3; do\n"
                    "  printf 'frame=4\\nout_time_us=%d\\nprogress=continue\\n' $((step * 2000000)) >> \"$p\"\n"
                    "  n=0; while [ ! -e " +
                        shQuoted(go) +
                        "$step ] && [ $n -lt 2400 ]; do\n"
                        "    sleep 0.05; n=$((n + 1)); done\n"
                        "done\n"
                        "ffmpeg \"$@\" && printf 'frame=4\\nout_time_us=7000000\\nprogress=end\\n' >> \"$p\"\n");
    m_env.encoder = encoder;
    m_inputs.secondsPerPicture = QStringLiteral("2");
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 24, 1), picture(QStringLiteral("b.png"), 32, 24, 2),
                         picture(QStringLiteral("c.png"), 32, 24, 3)};
    // Each picture and the end frame are held 2 s at 25 frames a second: every step written out is 50 frames.
    constexpr qint64 perStep = 50;
    RecordingReporter reporter;
    QList<qint64> written; // the frames written as the bar showed them
    reporter.onProgress = [&] {
        const ProgressValue now = reporter.current();
        if (now.stage != ProgressValue::Stage::Finishing || (!written.isEmpty() && written.last() == now.framesWritten))
            return;
        QCOMPARE(now.frames, 4 * perStep);
        written << now.framesWritten;
        QFile(go + QString::number(now.framesWritten / perStep)).open(QIODevice::WriteOnly);
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(written, (QList<qint64>{0, perStep, 2 * perStep, 3 * perStep, 4 * perStep}));
    checkRunProgress(reporter, m_inputs.pictures);
}

// Each picture is converted once, straight to its frame, and the encoder started first takes it through its pipe:
// SLOW with its end frame and FAST, pictures of one size and of several, as the largest picture or a size chosen,
// fit and fill. The frame is the largest accepted picture's (by area), or the size chosen.
void TestVideoRun::streamedInOnePass_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<QSize>("size"); // invalid: as the largest picture
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QSize>("frame"); // the video's
    QTest::newRow("FAST, one size") << false << false << QSize() << false << 4 << QSize(160, 120);
    QTest::newRow("SLOW, one size, end frame") << true << false << QSize() << false << 5 << QSize(160, 120);
    QTest::newRow("FAST, mixed, as the largest") << false << true << QSize() << false << 4 << QSize(240, 130);
    QTest::newRow("SLOW, mixed, as the largest, filled") << true << true << QSize() << true << 5 << QSize(240, 130);
    QTest::newRow("FAST, mixed, fixed size, filled") << false << true << QSize(80, 60) << true << 4 << QSize(80, 60);
    QTest::newRow("SLOW, mixed, fixed size, fitted") << true << true << QSize(80, 60) << false << 5 << QSize(80, 60);
}

void TestVideoRun::streamedInOnePass()
{
    QFETCH(bool, slow);
    QFETCH(bool, mixed);
    QFETCH(QSize, size);
    QFETCH(bool, fill);
    QFETCH(int, frames);
    QFETCH(QSize, frame);
    m_inputs.slow = slow;
    m_inputs.picturesPerSecond = QStringLiteral("25");
    m_inputs.secondsPerPicture = QStringLiteral("0.04");
    m_inputs.format.size = size;
    m_inputs.format.scaling = fill ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 160, 120, 1),
                         picture(QStringLiteral("b.png"), mixed ? 120 : 160, mixed ? 180 : 120, 2),
                         corrupt(QStringLiteral("bad.png")), picture(QStringLiteral("c.png"), 160, 120, 3),
                         picture(QStringLiteral("d.png"), mixed ? 240 : 160, mixed ? 130 : 120, 4)};
    recordingEncoder();
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, frames);
    QCOMPARE(outcome.skipped.size(), 1);
    const QStringList args = recorded("args.txt");
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("jpg2avi.frames"));
    QCOMPARE(frameFiles(), QStringList());
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    const VideoProbe video = probeVideo(outcome.videoPath);
    QCOMPARE(video.frames, frames);
    QCOMPARE(QSize(video.width, video.height), frame);
}

// The key case of the header question: three real pictures, the largest 1920 x 1080, and a PNG whose header claims
// 100000 x 100000. The converter refuses that one from its header: it is named once, left out, and sizes nothing;
// the video has the largest real picture's size.
void TestVideoRun::refusedHeaderDoesNotSizeTheFrame()
{
    recordingEncoder();
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("5");
    const QString huge = m_pics + QStringLiteral("/huge.png");
    {
        // Signature and IHDR (100000 x 100000, 8-bit RGB, its checksum right); no pixels.
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00802000000") +
                QByteArray::fromHex("27309c9f"));
    }
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 640, 480, 1), huge,
                         picture(QStringLiteral("b.png"), 1920, 1080, 2),
                         picture(QStringLiteral("c.png"), 800, 600, 3)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.skipped.size(), 1);
    QVERIFY2(outcome.skipped[0].startsWith(huge + QStringLiteral(": picture too large")),
             qPrintable(outcome.skipped[0]));
    QCOMPARE(reporter.messages.size(), 1);
    QCOMPARE(reporter.messages[0].count(huge), 1);
    QVERIFY(reporter.messages[0].contains(QLatin1String("could not be converted and were left out")));
    QVERIFY(!reporter.picturesInHand().contains(huge));
    const VideoProbe video = probeVideo(outcome.videoPath);
    QCOMPARE(video.frames, 3 * 5); // FAST 5: 5 frames a picture at 25 a second
    QCOMPARE(QSize(video.width, video.height), QSize(1920, 1080));
}

// An encoder that fails after a few frames: its own reason is the run's, said once (the frames are not encoded
// again), the conversion stops, and nothing is left behind.
void TestVideoRun::encoderFailingWhileFed()
{
    const QString encoder = m_dir->filePath(QStringLiteral("ffmpeg-dying"));
    writeExecutable(encoder, "#!/bin/sh\nhead -c 2000 jpg2avi.frames > /dev/null\necho 'broken down' >&2\n"
                             "echo x >> " +
                                 shQuoted(m_record + "/starts.txt") + "\nexit 1\n");
    m_env.encoder = encoder;
    m_inputs.slow = false;
    // More than a pipe holds, and for longer than the encoder lives.
    for (int i = 1; i <= 40; ++i)
        m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QVERIFY2(outcome.message.contains(QLatin1String("broken down")), qPrintable(outcome.message));
    QCOMPARE(recorded("starts.txt").size(), 1);
    QVERIFY(!reporter.picturesInHand().contains(m_pics + QStringLiteral("/p40.png")));
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QVERIFY(allIn(m_out).isEmpty());
    QVERIFY(childProcesses().isEmpty());
}

// Cancel while the frames stream to the encoder: the converters and the encoder end, no frame, pipe or partial
// video is left, and the earlier video stays.
void TestVideoRun::cancelWhileStreaming()
{
    CancelToken cancel;
    m_env.cancel = &cancel;
    m_inputs.slow = false;
    for (int i = 1; i <= 30; ++i)
        m_inputs.pictures << picture(QStringLiteral("p%1.png").arg(i), 320, 240, i);
    QFile earlier(m_out + QStringLiteral("/video.mp4"));
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier") == 7);
    earlier.close();
    RecordingReporter reporter;
    reporter.onProgress = [&] {
        if (reporter.inHand() == QLatin1String("p8.png"))
            cancel.cancel();
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    reporter.onProgress = nullptr;
    QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
    QVERIFY(!reporter.picturesInHand().contains(m_pics + QStringLiteral("/p9.png")));
    QVERIFY(childProcesses().isEmpty());
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(readFile(m_out + QStringLiteral("/video.mp4")), QByteArray("earlier"));
}

// A work root that takes a few new entries only (a small disk for root, whom permissions do not stop; a
// folder without write permission otherwise): the run's own folder or its frame folder cannot be made. Every
// later stage depends on them, so the run shows the report of line 102 once and ends there: no converter is
// started (one once wrote its frames into "/"), the earlier video stays and nothing is left.
void TestVideoRun::stageWithoutAPlaceStopsTheRun_data()
{
    QTest::addColumn<int>("entries"); // entries the work root's disk takes, its own folder and the lock among them
    QTest::newRow("the run's own folder") << 3;
    QTest::newRow("the frame folder") << 4;
}

void TestVideoRun::stageWithoutAPlaceStopsTheRun()
{
    QFETCH(int, entries);
    QProcess mount;
    if (::geteuid() == 0) {
        mount.start(QStringLiteral("mount"),
                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                     QStringLiteral("size=1m,mode=0700,nr_inodes=%1").arg(entries), QStringLiteral("tmpfs"), m_work});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("mounting a small tmpfs is not allowed here");
    } else if (entries != 3) {
        QSKIP("only root can give the work root room for a few entries");
    } else {
        QVERIFY(QFile(m_work + QStringLiteral("/pictoreel.lock")).open(QIODevice::WriteOnly));
        QVERIFY(QFile::setPermissions(m_work, QFile::ReadOwner | QFile::ExeOwner));
    }
    struct Unmount
    {
        QString folder;
        ~Unmount()
        {
            if (::geteuid() == 0)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), folder});
            else
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } unmount{m_work};
    const auto inRoot = [] {
        return QDir(QStringLiteral("/")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList rootBefore = inRoot();
    {
        QFile previous(m_out + QStringLiteral("/video.mp4"));
        QVERIFY(previous.open(QIODevice::WriteOnly) && previous.write("the previous video") > 0);
    }
    recordingEncoder();
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1), picture(QStringLiteral("b.png"), 32, 32, 2)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);

    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QVERIFY2(outcome.message.startsWith(QStringLiteral("The video was not made: ")), qPrintable(outcome.message));
    QCOMPARE(reporter.messages, QStringList{outcome.message});
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports[0].line, 102);
    QCOMPARE(reporter.reports[0].location, QStringLiteral("in Reelcast2021/08/31.Form1.PushButton2_Click "));
    QVERIFY2(reporter.reports[0].description.contains(QStringLiteral(": cannot create the folder (")),
             qPrintable(reporter.reports[0].description));
    QVERIFY(reporter.picturesInHand().isEmpty());
    QVERIFY(!QFile::exists(m_record + QStringLiteral("/args.txt")));
    QCOMPARE(readFile(m_out + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
    QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QCOMPARE(inRoot(), rootBefore);
    QCOMPARE(reporter.busy, (QList<bool>{true, false}));
}
