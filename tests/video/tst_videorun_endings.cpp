// SPDX-License-Identifier: MIT
// How a video ends: on black, with a fade to black, or on the last picture held; read back from the decoded frames.
#include "tst_videorun.h"

#include <cmath>

#include "video/EndFade.h"

namespace {

// The mean of each decoded frame's luma in its central half (the black end picture is square: bars beside it), in
// order.
QList<double> lumaMeans(const QString& video, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const qsizetype luma = qsizetype(size.width()) * size.height(), frame = luma * 3 / 2;
    QList<double> means;
    for (qsizetype at = 0; at + frame <= raw.size(); at += frame) {
        qint64 sum = 0, count = 0;
        for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
            for (int x = size.width() / 4; x < size.width() * 3 / 4; ++x, ++count)
                sum += static_cast<unsigned char>(raw[at + qsizetype(y) * size.width() + x]);
        means << double(sum) / double(count);
    }
    return means;
}

} // namespace

void TestVideoRun::endings_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("frames"); // two pictures of 2 s (SLOW) or at 5 a second (FAST), at 25 frames a second
    QTest::newRow("SLOW, black") << true << "black" << 150;
    QTest::newRow("SLOW, fade") << true << "fade" << 125;
    QTest::newRow("SLOW, hold") << true << "hold" << 150;
    QTest::newRow("FAST, black") << false << "black" << 10;
    QTest::newRow("FAST, fade") << false << "fade" << 35;
    QTest::newRow("FAST, hold") << false << "hold" << 35;
}

void TestVideoRun::endings()
{
    QFETCH(bool, slow);
    QFETCH(QString, ending);
    QFETCH(int, frames);
    m_env.encodeWhileConverting = true;
    m_inputs.slow = slow;
    m_inputs.secondsPerPicture = QStringLiteral("2");
    m_inputs.picturesPerSecond = QStringLiteral("5");
    QVERIFY(RunRequest::parseEnding(ending, m_inputs.ending));
    m_inputs.quality = 100;
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 64, 48, 1), picture(QStringLiteral("b.png"), 64, 48, 2)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, frames);
    const QList<double> means = lumaMeans(outcome.videoPath, QSize(64, 48));
    QCOMPARE(means.size(), frames);
    const int pictureFrames = slow ? 100 : 10; // the pictures' own frames, before any end
    const double lastPicture = means[pictureFrames - 1];
    QVERIFY2(lastPicture > 40, qPrintable(QString::number(lastPicture)));
    const double end = means.last();
    if (ending == QLatin1String("black") && slow) {
        QVERIFY2(end < 18, qPrintable(QString::number(end)));
    } else if (ending == QLatin1String("fade")) {
        // Darker step by step, half way at the middle, black at the end.
        for (int i = pictureFrames; i < frames; ++i)
            QVERIFY2(means[i] <= means[i - 1] + 0.5, qPrintable(QString::number(i)));
        const double middle = means[pictureFrames + 12];
        const double expected = 16 + (lastPicture - 16) * 12.0 / 25.0;
        QVERIFY2(std::abs(middle - expected) < 3, qPrintable(QStringLiteral("%1 %2").arg(middle).arg(expected)));
        QVERIFY2(end < 18, qPrintable(QString::number(end)));
    } else {
        // FAST on black and every hold end on the last picture.
        QVERIFY2(std::abs(end - lastPicture) < 1, qPrintable(QStringLiteral("%1 %2").arg(end).arg(lastPicture)));
    }
}

// A fade step moves luma toward 16 and colour toward 128, and its last step is black.
void TestVideoRun::fadeStepsTowardBlack()
{
    const QSize size(4, 2);
    QByteArray frame(8, char(216));
    frame += QByteArray(2, char(28));  // U
    frame += QByteArray(2, char(228)); // V
    const QByteArray half = EndFade::step(frame, size, 2, 4);
    QCOMPARE(half, QByteArray(8, char(116)) + QByteArray(2, char(78)) + QByteArray(2, char(178)));
    QCOMPARE(EndFade::step(frame, size, 4, 4), QByteArray(8, char(16)) + QByteArray(4, char(128)));
    QCOMPARE(EndFade::step(frame, size, 0, 4), frame);
}
