// SPDX-License-Identifier: MIT
// Bad, special and vanishing pictures among good ones.
#include "tst_robust.h"

void TestRobust::makeBadPictures(QList<BadPicture>& bad)
{
    QDir suite(qEnvironmentVariable("PICTOREEL_PNGSUITE"));
    const QStringList corrupt = suite.entryList({QStringLiteral("x*.png")}, QDir::Files, QDir::Name);
    QVERIFY(corrupt.size() >= 14);
    QDir().mkpath(path(QStringLiteral("pics/suite")));
    for (const QString& name : corrupt)
        QVERIFY(QFile::copy(suite.filePath(name), path(QStringLiteral("pics/suite/") + name)));

    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(texturedPicture(96, 64, 5).save(&buffer, "PNG"));
    }
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

    for (const QString& name : corrupt)
        bad.append({path(QStringLiteral("pics/suite/") + name), {}});
    for (const qsizetype cut : {qsizetype(8), qsizetype(33), png.size() / 2})
        bad.append({fileWith(QStringLiteral("pics/cut-%1.png").arg(cut), png.left(cut)), {}});
    bad.append({fileWith(QStringLiteral("pics/empty.png"), {}), QStringLiteral("empty")});
    bad.append({fileWith(QStringLiteral("pics/notes.png"), "shopping list\n"),
                QStringLiteral("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture")});
    const QByteArray huge = pngClaiming(100000, 100000);
    QVERIFY(huge.size() < 400);
    bad.append({fileWith(QStringLiteral("pics/huge.png"), huge), QStringLiteral("too large")});
    bad.append({fileWith(QStringLiteral("pics/anim.png"), gif),
                QStringLiteral("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture")});
}

void TestRobust::makeGoodPictures(QStringList& good)
{
    QImage deep = texturedPicture(80, 60, 6).convertToFormat(QImage::Format_RGBA64);
    deep.setPixelColor(0, 0, QColor(10, 20, 30, 40));
    QVERIFY(deep.save(path(QStringLiteral("pics/deep16.png"))));
    QVERIFY(savePicture(path(QStringLiteral("pics/photo.png")), 90, 60, 8, "JPEG"));
    QVERIFY(savePicture(path(QStringLiteral("pics/bitmap.png")), 70, 50, 9, "BMP"));
    good = QStringList{picture(QStringLiteral("pics/first.png"), 96, 64, 1), path(QStringLiteral("pics/deep16.png")),
                       path(QStringLiteral("pics/photo.png")), path(QStringLiteral("pics/bitmap.png")),
                       picture(QStringLiteral("pics/last.png"), 96, 64, 2)};
}

// Broken, empty, disguised and oversized pictures among good ones: the good ones all make frames, in order,
// and every bad one is named with the converter's reason.
void TestRobust::badPicturesInARun()
{
    QList<BadPicture> bad;
    makeBadPictures(bad);
    if (QTest::currentTestFailed())
        return;
    QStringList good;
    makeGoodPictures(good);
    if (QTest::currentTestFailed())
        return;
    // Good and bad interleaved, so a failure in the middle must not cost the pictures after it.
    QStringList arguments{"--fast", "25", "--output-dir", m_out, "--", good[0]};
    for (int i = 0; i < bad.size(); ++i) {
        arguments << bad[i].path;
        if (i % 5 == 4 && 1 + i / 5 < good.size() - 1)
            arguments << good[1 + i / 5];
    }
    for (const QString& g : good.mid(1))
        if (!arguments.contains(g))
            arguments << g;
    previousVideo(m_out);
    takeSnapshot({QStringLiteral("out/video.mp4")});

    const Result r = cli(arguments);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, m_out + QStringLiteral("/video.mp4\n"));
    const Probe v = probe(m_out + QStringLiteral("/video.mp4"));
    QCOMPARE(v.codec, QStringLiteral("h264"));
    QCOMPARE(v.frames, int(good.size())); // pictures of no kind read here: the frame files' road, a frame each
    QCOMPARE(QSize(v.width, v.height), QSize(96, 64));

    const qsizetype section = r.err.indexOf(kLeftOut);
    QVERIFY2(section >= 0, qPrintable(r.err));
    const QStringList named = r.err.mid(section + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(named.size(), bad.size());
    for (int i = 0; i < bad.size(); ++i) {
        // One line each, in the order given: the picture, then why.
        QVERIFY2(named[i].startsWith(bad[i].path + QStringLiteral(": ")), qPrintable(named[i]));
        QVERIFY2(named[i].size() > bad[i].path.size() + 4, qPrintable(named[i]));
        QVERIFY2(named[i].contains(bad[i].reason), qPrintable(named[i]));
    }
    for (const QString& g : good)
        QVERIFY2(!r.err.mid(section).contains(g), qPrintable(g));
    expectCleanEnd();
}

// A named pipe, a device or a folder given as a picture is skipped at once (a pipe would block a reader for
// ever, a device never ends), named with the reason, and the other pictures make the video. pictoreel-cli takes
// a folder as a folder of pictures; the window's list can hold one as a picture, so that case runs as the window's
// run.
void TestRobust::specialFilesAsPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "pipe";
    QTest::newRow("device") << "device";
    QTest::newRow("folder, in the window's run") << "folder";
}

void TestRobust::specialFilesAsPictures()
{
    QFETCH(QString, kind);
    QString special = path(QStringLiteral("pics/x.png"));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0644), 0);
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(special));
    else
        special = QStringLiteral("/dev/zero");
    const QStringList pictures{picture("pics/a.png", 64, 48, 1), special, picture("pics/c.png", 64, 48, 3)};
    takeSnapshot({QStringLiteral("out/video.mp4")});
    QStringList skipped;
    if (kind == QLatin1String("folder")) {
        FakeInputs inputs;
        inputs.slow = false;
        inputs.picturesPerSecond = QStringLiteral("5");
        inputs.outputFolder = m_out;
        inputs.pictures = pictures;
        RunEnvironment environment;
        environment.programFolder = binDir();
        environment.workRoot = m_work;
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        skipped = outcome.skipped;
    } else {
        const Result r = cli(QStringList{"--fast", "5", "--output-dir", m_out} + pictures);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        skipped = r.err.mid(r.err.indexOf(kLeftOut) + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2 * 5); // FAST 5: 5 frames at 25
    QCOMPARE(skipped, QStringList{special + QStringLiteral(": not a regular file")});
    expectCleanEnd();
}

// A picture removed after it was put in the list: the others still make the video, and the missing one is
// named with the reason.
void TestRobust::pictureDeletedBeforeTheRun()
{
    const QString a = picture("pics/a.png", 64, 48, 1);
    const QString gone = picture("pics/gone.png", 64, 48, 2);
    const QString c = picture("pics/c.png", 64, 48, 3);
    QVERIFY(QFile::remove(gone));
    takeSnapshot({QStringLiteral("out/video.mp4")});
    const Result r = cli({"--fast", "2", "--output-dir", m_out, a, gone, c});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2 * 12); // FAST 2: 12 frames at 24
    QVERIFY2(r.err.contains(kLeftOut + QLatin1Char('\n') + gone +
                            QStringLiteral(": cannot open (No such file or directory)")),
             qPrintable(r.err));
    expectCleanEnd();
}

// The same while the run is under way, in the window's run: the picture goes once the run has
// begun, before any converter has reached it (converters read a few pictures ahead of the bar).
void TestRobust::pictureDeletedDuringTheRun()
{
    FakeInputs inputs;
    inputs.slow = false;
    inputs.outputFolder = m_out;
    const QString gone = picture("pics/c.png", 64, 48, 3);
    inputs.pictures = {picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2), gone,
                       picture("pics/d.png", 64, 48, 4)};
    RunEnvironment environment;
    environment.programFolder = binDir();
    environment.workRoot = m_work;
    environment.pollIntervalMs = 10;
    RecordingReporter reporter;
    reporter.onProgress = [&] {
        if (reporter.inHand() == QLatin1String("a.png"))
            QFile::remove(gone);
    };
    takeSnapshot({QStringLiteral("out/video.mp4"), QStringLiteral("pics/c.png")});
    bool busy = false;
    const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
    reporter.onProgress = nullptr;
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.frames, 3 * 25); // FAST 1: 25 frames a picture
    QCOMPARE(probe(outcome.videoPath).frames, 3 * 25);
    QCOMPARE(outcome.skipped, QStringList{gone + QStringLiteral(": cannot open (No such file or directory)")});
    QVERIFY(reporter.messages.value(0).contains(gone));
    expectCleanEnd();
}
