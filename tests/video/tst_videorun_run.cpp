// SPDX-License-Identifier: MIT
// Whole runs: frames streamed, the closing frame, clearing up; the header question; a failing encoder; nothing to
// convert.
#include "tst_videorun.h"

void TestVideoRun::checkRunEnd(const RecordingReporter& reporter, int frames, const QString& rate, const QString& q)
{
    // The rate and the quality reach ffmpeg as arguments of their own; libx264 gets -crf.
    const QStringList args = recorded("args.txt");
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-framerate")) + 1), rate);
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-q:v")) + 1), q);
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-crf")) + 1), q);
    QCOMPARE(args.value(args.indexOf(QStringLiteral("-i")) + 1), QStringLiteral("jpg2avi.frames"));

    // Cleared up: an empty frame folder, no script, log or marker; only the video in the output folder.
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
    QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});

    QCOMPARE(reporter.busy, (QList<bool>{true, false}));
    checkRunProgress(reporter, m_inputs.pictures);
    // The broken picture was refused by its header: the run never waits for it.
    for (const QString& shown : reporter.picturesInHand())
        QVERIFY2(!shown.endsWith(QLatin1String("/broken.png")), qPrintable(shown));
    // The real encoder's progress is read to its end.
    const auto finishing = std::find_if(reporter.progress.crbegin(), reporter.progress.crend(), [](const auto& p) {
        return p.stage == ProgressValue::Stage::Finishing;
    });
    QVERIFY(finishing != reporter.progress.crend());
    QCOMPARE(finishing->framesWritten, qint64(frames));
    QCOMPARE(finishing->frames, qint64(frames));
    QVERIFY(reporter.reports.isEmpty());
}

void TestVideoRun::run_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("q");
    QTest::addColumn<int>("frames"); // three pictures, the middle one corrupt
    // At 25 frames a second: SLOW 3 holds each picture and the black end frame 75 frames, FAST 5 each picture 5.
    QTest::newRow("SLOW 3 closes on a black frame") << true << "3" << 75 << "25"
                                                    << "18" << 225;
    QTest::newRow("FAST 5, lowest quality") << false << "5" << 0 << "25"
                                            << "35" << 10;
}

void TestVideoRun::run()
{
    QFETCH(bool, slow);
    QFETCH(QString, delay);
    QFETCH(int, slider);
    QFETCH(QString, rate);
    QFETCH(QString, q);
    QFETCH(int, frames);
    recordingEncoder();
    m_inputs.slow = slow;
    (slow ? m_inputs.secondsPerPicture : m_inputs.picturesPerSecond) = delay;
    m_inputs.quality = slider;
    const QString bad = corrupt(QStringLiteral("broken.png"));
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 64, 48, 1), bad, picture(QStringLiteral("b.png"), 48, 64, 2)};

    RecordingReporter reporter;
    bool busy = false;
    VideoRun run(m_inputs, reporter, m_env);
    int turnedAway = 0;
    reporter.onProgress = [&] {
        // A second start while the run is under way.
        if (run.run(busy).status == RunOutcome::Status::Ignored)
            ++turnedAway;
    };
    bool freeWhileTheMessageShows = false;
    reporter.onMessage = [&] {
        WorkFolderLock next(m_work);
        freeWhileTheMessageShows = next.tryLock();
    };
    const RunOutcome outcome = run.run(busy);
    reporter.onProgress = nullptr;
    QVERIFY(freeWhileTheMessageShows);

    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QVERIFY(turnedAway > 0);
    QVERIFY(!busy);
    QCOMPARE(outcome.videoPath, m_out + QStringLiteral("/video.mp4"));
    QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
    QCOMPARE(outcome.frames, frames);

    // The corrupt picture is left out and named once with the converter's reason; no frame file was written (the
    // frame folder is empty when the encoder starts: the frames go through its pipe).
    QCOMPARE(outcome.skipped.size(), 1);
    QVERIFY(outcome.skipped[0].startsWith(bad + QStringLiteral(": ")));
    QVERIFY(outcome.skipped[0].size() > bad.size() + 2);
    QCOMPARE(reporter.messages.value(0).count(bad), 1);
    QVERIFY(QFile::exists(m_record + QStringLiteral("/frames.txt")));
    QCOMPARE(frameFiles(), QStringList());
    QCOMPARE(reporter.messages.size(), 1);
    QVERIFY(reporter.messages[0].startsWith(VideoRun::doneMessage(outcome.videoPath)));
    QVERIFY(reporter.messages[0].contains(bad));

    checkRunEnd(reporter, frames, rate, q);
}

void TestVideoRun::failedEncoderKeepsThePreviousVideo()
{
    const QString encoder = m_dir->filePath(QStringLiteral("failing-ffmpeg"));
    writeExecutable(encoder, "#!/bin/sh\nfor a; do last=$a; done\nprintf 'half a video' > \"$last\"\n"
                             "echo 'frame=    1' >&2\necho 'boom: the encoder failed' >&2\nexit 1\n");
    m_env.encoder = encoder;
    const QString video = m_out + QStringLiteral("/video.mp4");
    QFile previous(video);
    QVERIFY(previous.open(QIODevice::WriteOnly));
    previous.write("the previous video");
    previous.close();
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};

    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QCOMPARE(reporter.messages,
             QStringList{QStringLiteral("The video could not be made.\nffmpeg: boom: the encoder failed")});
    QCOMPARE(readFile(video), QByteArray("the previous video"));
    QCOMPARE(allIn(m_out), QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
}

void TestVideoRun::allPicturesCorrupt()
{
    recordingEncoder();
    m_inputs.pictures = {corrupt(QStringLiteral("x1.png")), corrupt(QStringLiteral("x2.png"))};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QCOMPARE(outcome.skipped.size(), 2);
    QVERIFY(reporter.messages.value(0).startsWith(
        QStringLiteral("The video could not be made.\nNone of the pictures could be converted.")));
    // Not even the closing frame was made, and the encoder never ran.
    QVERIFY(!QFile::exists(m_record + QStringLiteral("/args.txt")));
    QVERIFY(allIn(m_out).isEmpty());
    QCOMPARE(allIn(m_work), QStringList{QStringLiteral("pictoreel.lock")});
}
