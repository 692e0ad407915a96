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
    m_env.encodeWhileConverting = false;
    m_inputs.secondsPerPicture = QStringLiteral("2");
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 24, 1), picture(QStringLiteral("b.png"), 32, 24, 2),
                         picture(QStringLiteral("c.png"), 32, 24, 3)};
    RecordingReporter reporter;
    QList<qint64> written; // the frames written as the bar showed them
    reporter.onProgress = [&] {
        const ProgressValue now = reporter.current();
        if (now.stage != ProgressValue::Stage::Finishing || (!written.isEmpty() && written.last() == now.framesWritten))
            return;
        QCOMPARE(now.frames, qint64(4));
        written << now.framesWritten;
        QFile(go + QString::number(now.framesWritten)).open(QIODevice::WriteOnly);
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(written, (QList<qint64>{0, 1, 2, 3, 4}));
    checkRunProgress(reporter, m_inputs.pictures);
}

// With the frame known before the conversion, each picture is converted once, straight to its frame, and the
// encoder started first takes it through its pipe. The video is the one the frame files make, frame for frame
// (the same count and size; within what the JPEG frames and, for the largest picture fitted on white, the frame
// sizer's own drawing change): SLOW with its end frame and FAST, pictures of one size and of several, fit and fill.
void TestVideoRun::streamedAsTheFramesFilesMakeIt_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<bool>("mixed");
    QTest::addColumn<QSize>("size"); // invalid: as the largest picture
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("frames");
    QTest::addColumn<double>("psnr"); // the lowest average PSNR against the frame files' video
    // Measured: 46 to 52 dB, and 38 dB where the frame sizer drew the frames of another size its own way.
    QTest::newRow("FAST, one size") << false << false << QSize() << false << 4 << 43.0;
    QTest::newRow("SLOW, one size, end frame") << true << false << QSize() << false << 5 << 43.0;
    QTest::newRow("FAST, mixed, as the largest") << false << true << QSize() << false << 4 << 35.0;
    QTest::newRow("SLOW, mixed, as the largest, filled") << true << true << QSize() << true << 5 << 43.0;
    QTest::newRow("FAST, mixed, fixed size, filled") << false << true << QSize(80, 60) << true << 4 << 43.0;
    QTest::newRow("SLOW, mixed, fixed size, fitted") << true << true << QSize(80, 60) << false << 5 << 43.0;
}

void TestVideoRun::streamedAsTheFramesFilesMakeIt()
{
    QFETCH(bool, slow);
    QFETCH(bool, mixed);
    QFETCH(QSize, size);
    QFETCH(bool, fill);
    QFETCH(int, frames);
    QFETCH(double, psnr);
    m_inputs.slow = slow;
    m_inputs.picturesPerSecond = QStringLiteral("10");
    m_inputs.secondsPerPicture = QStringLiteral("1");
    m_inputs.format.size = size;
    m_inputs.format.scaling = fill ? VideoFormat::Scaling::Fill : VideoFormat::Scaling::Fit;
    // The best quality: what the encoder loses would hide what the two roads do differently.
    m_inputs.quality = 100;
    // Larger than the black 128 x 128 picture of the end frame, which the frame files' road measures as well.
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 160, 120, 1),
                         picture(QStringLiteral("b.png"), mixed ? 120 : 160, mixed ? 180 : 120, 2),
                         corrupt(QStringLiteral("bad.png")), picture(QStringLiteral("c.png"), 160, 120, 3),
                         picture(QStringLiteral("d.png"), mixed ? 240 : 160, mixed ? 130 : 120, 4)};
    QStringList videos;
    for (const bool streamed : {true, false}) {
        recordingEncoder();
        m_env.encodeWhileConverting = streamed;
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.frames, frames);
        QCOMPARE(outcome.skipped.size(), 1);
        const QStringList args = recorded("args.txt");
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1),
                 streamed ? QStringLiteral("jpg2avi.frames") : QStringLiteral("temp/image%d.jpg"));
        QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
        videos << m_dir->filePath(streamed ? QStringLiteral("streamed.mp4") : QStringLiteral("files.mp4"));
        QVERIFY(QFile::rename(outcome.videoPath, videos.last()));
    }
    const VideoProbe streamed = probeVideo(videos[0]), files = probeVideo(videos[1]);
    QCOMPARE(streamed.frames, frames);
    QCOMPARE(files.frames, frames);
    QCOMPARE(QSize(streamed.width, streamed.height), QSize(files.width, files.height));
    QCOMPARE(streamed.duration, files.duration);
    const double measured = averagePsnr(videos[0], videos[1]);
    QVERIFY2(measured >= psnr, qPrintable(QString::number(measured)));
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

// Cancel while the frames are brought to one size (many frames of two shapes): the sizing stops at the frame
// in hand instead of redrawing the rest, and the run ends cancelled with nothing left.
void TestVideoRun::cancelDuringFrameSizing()
{
    CancelToken cancel;
    m_env.cancel = &cancel;
    m_env.encodeWhileConverting = false;
    m_inputs.slow = false;
    constexpr int count = 40;
    for (int i = 1; i <= count; ++i)
        m_inputs.pictures << (i % 2 ? picture(QStringLiteral("w%1.png").arg(i), 640, 360, i)
                                    : picture(QStringLiteral("t%1.png").arg(i), 360, 640, i));
    RecordingReporter reporter;
    int sizingTextsAtCancel = -1;
    // The values shown once every picture is converted: the frames are being sized.
    const auto sizing = [&reporter] {
        return std::count_if(reporter.progress.cbegin(), reporter.progress.cend(), [](const ProgressValue& p) {
            return p.stage == ProgressValue::Stage::Pictures && p.picturesDone == count;
        });
    };
    reporter.onProgress = [&] {
        if (sizingTextsAtCancel < 0 && sizing() > 0) {
            sizingTextsAtCancel = int(sizing());
            cancel.cancel();
        }
    };
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
    QCOMPARE(outcome.message, VideoRun::cancelledMessage());
    QVERIFY(sizingTextsAtCancel > 0);
    // The bar names no frame after the one in hand when the cancel came.
    QCOMPARE(int(sizing()), sizingTextsAtCancel);
    QVERIFY(allIn(m_out).isEmpty());
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
}
