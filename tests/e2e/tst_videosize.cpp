// SPDX-License-Identifier: MIT
// Videos of a chosen size through pictoreel-cli, with the real converter and ffmpeg: frames fitted and filled, the
// stream's profile, level and peak bitrate, the index at the front, and a video that the check refuses.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "VideoProbe.h"

#include "TestPictures.h"

namespace {

QString binary(const char* name)
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QLatin1String(name));
}

struct Run
{
    int code = -1;
    QString err;
};

// pictoreel-cli with a work folder of its own (TEMP), so that no other run on the machine holds it; path goes in
// front of PATH.
Run runCli(const QStringList& arguments, const QString& path = {})
{
    QTemporaryDir work;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), work.path());
    if (!path.isEmpty())
        env.insert(QStringLiteral("PATH"), path + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    p.setProcessEnvironment(env);
    p.start(binary("pictoreel-cli"), arguments);
    if (!p.waitForFinished(300000))
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// The video's first frame as ffmpeg decodes it.
QImage firstFrame(const QString& video, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", QStringLiteral("file:") + video, "-frames:v", "1",
                                            "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    const QByteArray rgb = ffmpeg.readAllStandardOutput();
    if (rgb.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// What ffprobe says of the stream's form.
QStringList streamForm(const QString& video)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=profile,level,pix_fmt", "-of", "csv=p=0", "file:" + video});
    p.waitForFinished(60000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
}

// The top-level boxes of an MP4 file, in order.
QStringList topBoxes(const QString& path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    qint64 at = 0;
    while (at + 8 <= file.size()) {
        file.seek(at);
        const QByteArray head = file.read(16);
        quint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1)
            size = qFromBigEndian<quint64>(head.constData() + 8);
        boxes << QString::fromLatin1(head.mid(4, 4));
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

} // namespace

class TestVideoSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFile::exists(binary("pictoreel-cli"))); }

    // Pictures of every shape into frames of every shape, fitted and filled: the frame's size, the bars' place,
    // width and colour at the frame's edges, and a filled frame with picture at every edge.
    void framesOfAChosenSize_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QRgb>("bars");
        QTest::addColumn<int>("barLeft"); // expected widths; 0: none
        QTest::addColumn<int>("barTop");
        const QSize landscape(400, 300), portrait(300, 400), square(300, 300);
        const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), none = qRgb(1, 2, 3);
        const QStringList fit, fill{"--fill"}, onBlack{"--background", "black"};
        QTest::newRow("wide, landscape, fit") << "320x180" << QSize(320, 180) << landscape << fit << white << 40 << 0;
        QTest::newRow("wide, portrait, fit, black")
            << "320x180" << QSize(320, 180) << portrait << onBlack << black << 92 << 0;
        QTest::newRow("wide, square, fit, colour")
            << "320x180" << QSize(320, 180) << square << QStringList{"--background", "#20a040"}
            << qRgb(0x20, 0xa0, 0x40) << 70 << 0;
        QTest::newRow("vertical, landscape, fit")
            << "180x320" << QSize(180, 320) << landscape << fit << white << 0 << 92;
        QTest::newRow("square, portrait, fit")
            << "240x240" << QSize(240, 240) << portrait << onBlack << black << 30 << 0;
        QTest::newRow("wide, portrait, fill") << "320x180" << QSize(320, 180) << portrait << fill << none << 0 << 0;
        QTest::newRow("vertical, landscape, fill")
            << "180x320" << QSize(180, 320) << landscape << fill << none << 0 << 0;
        QTest::newRow("square, landscape, fill") << "240x240" << QSize(240, 240) << landscape << fill << none << 0 << 0;
        QTest::newRow("largest, fill: the portrait fills the landscape's frame")
            << "largest" << QSize(480, 360) << portrait << fill << none << 0 << 0;
    }
    void framesOfAChosenSize()
    {
        QFETCH(QString, size);
        QFETCH(QSize, frame);
        QFETCH(QSize, picture);
        QFETCH(QStringList, options);
        QFETCH(QRgb, bars);
        QFETCH(int, barLeft);
        QFETCH(int, barTop);
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("1.png"));
        QVERIFY(bandedPicture(picture).save(first));
        QStringList pictures{first};
        if (size == QLatin1String("largest")) { // a landscape picture after it sets the frame
            QVERIFY(bandedPicture(frame).save(dir.filePath(QStringLiteral("2.png"))));
            pictures << dir.filePath(QStringLiteral("2.png"));
        }
        const Run run =
            runCli(QStringList{"--slow", "1", "--size", size, "--output-dir", dir.path()} + options + pictures);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString video = dir.filePath(QStringLiteral("video.mp4"));
        const VideoProbe probe = probeVideo(video);
        QCOMPARE(QSize(probe.width, probe.height), frame);
        QCOMPARE(probe.frames, (int(pictures.size()) + 1) * 25); // and the black end frame, a second each

        const QImage image = firstFrame(video, frame);
        QVERIFY(!image.isNull());
        const int w = frame.width(), h = frame.height();
        // Bars: the background colour from the edge to the expected width (within the encoder's blur at the
        // border), picture just inside it.
        const auto checkBar = [&](QPoint edge, QPoint inward, int width) {
            for (int i = 0; i < width - 3; i += 4)
                QVERIFY2(near(image.pixel(edge + inward * i), bars, 40),
                         qPrintable(QStringLiteral("bar pixel %1 from the edge").arg(i)));
            QVERIFY2(!near(image.pixel(edge + inward * (width + 3)), bars, 60), "picture just inside the bar");
        };
        const QList<QPair<QPoint, QPoint>> sides{{QPoint(0, h / 2), QPoint(1, 0)},
                                                 {QPoint(w - 1, h / 2), QPoint(-1, 0)},
                                                 {QPoint(w / 2, 0), QPoint(0, 1)},
                                                 {QPoint(w / 2, h - 1), QPoint(0, -1)}};
        for (int i = 0; i < 4; ++i) {
            const int width = i < 2 ? barLeft : barTop;
            if (width > 0) {
                checkBar(sides[i].first, sides[i].second, width);
            } else {
                // No bar: the picture's own colours reach the edge (blue, red or green, never grey or white).
                const QRgb edge = image.pixel(sides[i].first);
                const bool pictureColour = near(edge, qRgb(255, 0, 0), 70) || near(edge, qRgb(0, 0, 255), 70) ||
                                           near(edge, qRgb(0, 255, 0), 70);
                QVERIFY2(pictureColour, qPrintable(QStringLiteral("edge %1: %2").arg(i).arg(edge, 6, 16)));
            }
        }
    }

    // Each fixed size is H.264 High 4:2:0 at the level it needs; a largest picture beyond level 5.1 gets no level
    // of ours, and pictoreel-cli says which size plays on TVs and phones. Every video has its index at the front.
    void profileAndLevel_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("level"); // ffprobe's: 41, 51
        QTest::addColumn<bool>("note");
        QTest::newRow("1920x1080") << "1080p" << QSize(640, 480) << "41" << false;
        QTest::newRow("1080x1920") << "vertical" << QSize(640, 480) << "41" << false;
        QTest::newRow("1280x720") << "720p" << QSize(640, 480) << "41" << false;
        QTest::newRow("3840x2160") << "4k" << QSize(640, 480) << "51" << false;
        QTest::newRow("largest within 4.1") << "largest" << QSize(640, 480) << "41" << false;
        QTest::newRow("largest beyond 5.1 (phone photo)") << "largest" << QSize(4032, 3024) << "" << true;
    }
    void profileAndLevel()
    {
        QFETCH(QString, size);
        QFETCH(QSize, picture);
        QFETCH(QString, level);
        QFETCH(bool, note);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QVERIFY(bandedPicture(picture).save(path));
        const Run run = runCli({"--slow", "1", "--size", size, "--output-dir", dir.path(), path});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        const QString video = dir.filePath(QStringLiteral("video.mp4"));
        const QStringList form = streamForm(video);
        QCOMPARE(form.value(0), QStringLiteral("High"));
        QCOMPARE(form.value(1), QStringLiteral("yuv420p"));
        if (!level.isEmpty())
            QCOMPARE(form.value(2), level);
        else
            QVERIFY2(form.value(2).toInt() > 51, qPrintable(form.join(',')));
        QCOMPARE(run.err.contains(QStringLiteral("Some TVs and phones cannot play frames this large (4032 × 3024). "
                                                 "The video size 3840 × 2160 makes a video they can play.")),
                 note);
        const QStringList boxes = topBoxes(video);
        QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"),
                 qPrintable(boxes.join(' ')));
    }

    // At the best quality, detailed (noisy) pictures shown fast ask for far more than level 4.1's 62.5 Mbit/s; no
    // one second of the video carries more than that.
    void peakBitrateWithinTheLevel()
    {
        QTemporaryDir dir;
        QStringList pictures;
        QRandomGenerator random(19);
        for (int i = 0; i < 40; ++i) {
            QImage noise(960, 540, QImage::Format_RGB32);
            for (int y = 0; y < noise.height(); ++y) {
                auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
                for (int x = 0; x < noise.width(); ++x)
                    line[x] = 0xff000000u | (random.generate() & 0xffffffu);
            }
            pictures << dir.filePath(QStringLiteral("n%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
            QVERIFY(noise.save(pictures.last(), "JPEG", 95));
        }
        const Run run =
            runCli(QStringList{"--fast", "25", "--quality", "100", "--size", "960x540", "--output-dir", dir.path()} +
                   pictures);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QProcess p;
        p.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,size", "-of", "csv=p=0",
                 "file:" + dir.filePath(QStringLiteral("video.mp4"))});
        QVERIFY(p.waitForFinished(60000));
        QList<QPair<double, qint64>> packets;
        for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
            packets.append({line.section(',', 0, 0).toDouble(), line.section(',', 1, 1).toLongLong()});
        QCOMPARE(packets.size(), 40);
        qint64 peak = 0, total = 0;
        for (const auto& start : packets) {
            qint64 bits = 0;
            for (const auto& packet : packets)
                if (packet.first >= start.first && packet.first < start.first + 1.0)
                    bits += packet.second * 8;
            peak = std::max(peak, bits);
        }
        for (const auto& packet : packets)
            total += packet.second * 8;
        // The bound must have bitten: unbounded, these pictures ask for several times the level's rate.
        QVERIFY2(total / 1.6 > 35e6, qPrintable(QString::number(total / 1.6 / 1e6)));
        QVERIFY2(peak <= 62500000, qPrintable(QStringLiteral("%1 Mbit in one second").arg(peak / 1e6)));
    }

    // An encoder that writes one frame too few: the run fails with the encoder's numbers, the earlier video stays.
    void aVideoShortOfAFrameIsRefused()
    {
        QTemporaryDir dir;
        const QString standIn = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(standIn));
        QFile script(standIn + QStringLiteral("/ffmpeg"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The real encoder, told to leave out the first frame.
        script.write(
            "#!/bin/sh\n"
            "for a; do shift; [ \"$a\" = -y ] && set -- \"$@\" -vf 'select=gt(n\\,0)'; set -- \"$@\" \"$a\"; done\n"
            "exec /usr/bin/ffmpeg \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        const QString earlier = dir.filePath(QStringLiteral("video.mp4"));
        {
            QFile video(earlier);
            QVERIFY(video.open(QIODevice::WriteOnly) && video.write("the earlier video") > 0);
        }
        QStringList pictures;
        for (int i = 0; i < 3; ++i) {
            pictures << dir.filePath(QStringLiteral("%1.png").arg(i));
            QVERIFY(bandedPicture(QSize(160, 120)).save(pictures.last()));
        }
        const Run run =
            runCli(QStringList{"--fast", "25", "--size", "320x240", "--output-dir", dir.path()} + pictures, standIn);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QLatin1String("2 frames instead of 3")), qPrintable(run.err));
        QFile video(earlier);
        QVERIFY(video.open(QIODevice::ReadOnly));
        QCOMPARE(video.readAll(), QByteArray("the earlier video"));
        // No partial video (nor the run's folder for it) is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("0.png"), QStringLiteral("1.png"), QStringLiteral("2.png"),
                              QStringLiteral("bin"), QStringLiteral("video.mp4")}));
    }
};

QTEST_MAIN(TestVideoSize)
#include "tst_videosize.moc"
