// SPDX-License-Identifier: MIT
// Pictures held for times of their own: where each picture begins in the decoded video, and its keyframes.
#include "tst_videorun.h"

#include <cmath>

namespace {

// The first frame of each run of equal decoded frames.
QList<int> changesOf(const QStringList& sums)
{
    QList<int> starts;
    for (int i = 0; i < sums.size(); ++i)
        if (i == 0 || sums[i] != sums[i - 1])
            starts << i;
    return starts;
}

// The frames (from the packets' times at the video's rate) that are keyframes.
QList<int> keyframesOf(const QString& video, int rate)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "packet=pts_time,flags", "-of", "csv=p=0", QStringLiteral("file:") + video});
    p.waitForFinished(60000);
    QList<int> keys;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() >= 2 && fields[1].contains('K'))
            keys << int(std::lround(fields[0].toDouble() * rate));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

void TestVideoRun::picturesHeldForTheirOwnTimes_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QList<double>>("durations"); // by row; 0 is the delay
    QTest::addColumn<QList<int>>("starts");       // the first frame of each picture and of the black end frame
    QTest::addColumn<int>("frames");
    // At 25 frames a second; a picture's start is its time so far rounded to the frame (a half upwards).
    QTest::newRow("the delay") << "1" << QList<double>{} << QList<int>{0, 25, 50, 75} << 100;
    QTest::newRow("each its own") << "1" << QList<double>{2, 0.5, 3} << QList<int>{0, 50, 63, 138} << 163;
    QTest::newRow("decimals") << "1" << QList<double>{0.1, 0.25, 1.04} << QList<int>{0, 3, 9, 35} << 60;
    QTest::newRow("mixed with the delay") << "2" << QList<double>{0, 1.5, 0} << QList<int>{0, 50, 88, 138} << 188;
}

void TestVideoRun::picturesHeldForTheirOwnTimes()
{
    QFETCH(QString, delay);
    QFETCH(QList<double>, durations);
    QFETCH(QList<int>, starts);
    QFETCH(int, frames);
    m_env.encodeWhileConverting = true; // the times are held on the frame pipe
    m_inputs.slow = true;
    m_inputs.secondsPerPicture = delay;
    m_inputs.durations = durations;
    m_inputs.quality = 100;
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 64, 48, 1), picture(QStringLiteral("b.png"), 64, 48, 2),
                         picture(QStringLiteral("c.png"), 64, 48, 3)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, frames);
    const QStringList sums = frameSums(outcome.videoPath);
    QCOMPARE(sums.size(), frames);
    // Each picture's first frame shows a new picture (frames within a held picture may still be refined).
    const QList<int> changes = changesOf(sums);
    for (const int start : std::as_const(starts))
        QVERIFY2(changes.contains(start), qPrintable(QString::number(start)));
    QCOMPARE(keyframesOf(outcome.videoPath, 25), starts);
    const double duration = probeVideo(outcome.videoPath).duration;
    QVERIFY2(std::abs(duration - frames / 25.0) < 0.02, qPrintable(QString::number(duration)));
}

// A time out of its range is refused before anything is touched; FAST ignores the times.
void TestVideoRun::durationOutOfRange()
{
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 64, 48, 1), picture(QStringLiteral("b.png"), 64, 48, 2)};
    for (const double seconds : {0.05, 3600.5, -1.0}) {
        m_inputs.durations = {1, seconds};
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
        QCOMPARE(outcome.status, RunOutcome::Status::Invalid);
        QCOMPARE(outcome.message, QStringLiteral("A picture's duration must be from 0.1 to 3600 seconds."));
    }
    m_inputs.slow = false;
    m_inputs.picturesPerSecond = QStringLiteral("5");
    m_inputs.durations = {3, 0.05};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 10);
}
