// SPDX-License-Identifier: MIT
// Videos every player shows alike, through pictoreel-cli with the real converter and ffmpeg: a standard rate, each
// picture held for its time by repeated frames and starting on a keyframe, the total exact, the colours BT.709 and
// said in the stream, decoded within 2 levels of the pictures; seeking into any picture shows that picture; a
// thumbnailer makes a picture of a one-picture video.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

QString binary(const char* name)
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QLatin1String(name));
}

// pictoreel-cli with a work folder of its own (TEMP); its error output, or "failed: ..." when it did not succeed.
QString runCli(const QStringList& arguments, bool* ok)
{
    QTemporaryDir work;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), work.path());
    p.setProcessEnvironment(env);
    p.start(binary("pictoreel-cli"), arguments);
    *ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAllStandardError());
}

QString output(const QString& program, const QStringList& arguments, QByteArray* bytes = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput();
    if (bytes)
        *bytes = out;
    return QString::fromLatin1(out).trimmed();
}

// The colours every picture shows in its four quadrants, as the players are to show them again.
const QRgb kPatches[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(224, 172, 140)};

// Picture `index` (from 1): the four patches, and a grey square in the middle whose level tells the picture.
int pictureGrey(int index)
{
    return 40 + 20 * index;
}

QImage picture(QSize size, int index)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width() / 2, h = size.height() / 2;
    painter.fillRect(0, 0, w, h, kPatches[0]);
    painter.fillRect(w, 0, size.width() - w, h, kPatches[1]);
    painter.fillRect(0, h, w, size.height() - h, kPatches[2]);
    painter.fillRect(w, h, size.width() - w, size.height() - h, kPatches[3]);
    const int g = pictureGrey(index);
    painter.fillRect(w - w / 3, h - h / 3, 2 * w / 3, 2 * h / 3, QColor(g, g, g));
    return image;
}

// The frame shown at `seconds`, as ffmpeg seeks to it and converts it to RGB by the stream's colour description.
QImage frameAt(const QString& video, QSize size, double seconds)
{
    QByteArray rgb;
    output(QStringLiteral("ffmpeg"),
           {"-v", "error", "-ss", QString::number(seconds, 'f', 6), "-i", "file:" + video, "-frames:v", "1", "-f",
            "rawvideo", "-pix_fmt", "rgb24", "-sws_flags", "accurate_rnd+full_chroma_int", "-"},
           &rgb);
    if (rgb.size() != qsizetype(size.width()) * size.height() * 3)
        return {};
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// Which picture a frame shows by its middle's grey: 1.., 0 for the black end frame, -1 for none.
int shownPicture(const QImage& frame)
{
    if (frame.isNull())
        return -1;
    const QRgb middle = frame.pixel(frame.width() / 2, frame.height() / 2);
    if (qRed(middle) < 8 && qGreen(middle) < 8 && qBlue(middle) < 8)
        return 0;
    const int index = int(std::lround((qGreen(middle) - 40) / 20.0));
    return qAbs(pictureGrey(index) - qGreen(middle)) <= 4 ? index : -1;
}

struct Expected
{
    double rate = 25;
    int framesPerPicture = 0; // 0: rounded per picture from secondsPerPicture
    double secondsPerPicture = 1;
    qint64 start(int picture) const
    {
        // A delay as typed, such as 0.3 s at 25 a second, is 7.5 frames, not the 7.4999... of its binary form.
        return framesPerPicture ? qint64(picture) * framesPerPicture
                                : std::llround(picture * std::round(secondsPerPicture * rate * 1e9) / 1e9);
    }
};

} // namespace

class TestHeldPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFile::exists(binary("pictoreel-cli"))); }

    void video_data()
    {
        QTest::addColumn<QStringList>("timing"); // pictoreel-cli's options
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("endFrame");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("framesPerPicture");
        QTest::addColumn<QString>("level"); // ffprobe's
        const QSize small(320, 240), hd(1280, 720), fullHd(1920, 1080), uhd(3840, 2160);
        QTest::newRow("SLOW 1, 1 picture, 720p") << QStringList{"--slow", "1"} << 1 << hd << true << 25.0 << 25 << "41";
        QTest::newRow("SLOW 3, 2 pictures") << QStringList{"--slow", "3"} << 2 << small << true << 25.0 << 75 << "41";
        QTest::newRow("SLOW 1, 9 pictures, at 24")
            << QStringList{"--slow", "1", "--rate", "24"} << 9 << small << true << 24.0 << 24 << "41";
        QTest::newRow("SLOW 0.3, 2 pictures, 1080p")
            << QStringList{"--slow", "0.3"} << 2 << fullHd << true << 25.0 << 0 << "41";
        QTest::newRow("FAST 1, 2 pictures, 720p")
            << QStringList{"--fast", "1"} << 2 << hd << false << 25.0 << 25 << "41";
        QTest::newRow("FAST 10, 9 pictures: 30 fps")
            << QStringList{"--fast", "10"} << 9 << small << false << 30.0 << 3 << "41";
        QTest::newRow("FAST 25, 9 pictures") << QStringList{"--fast", "25"} << 9 << small << false << 25.0 << 1 << "41";
        QTest::newRow("FAST 60, 9 pictures, 1080p")
            << QStringList{"--fast", "60"} << 9 << fullHd << false << 60.0 << 1 << "42";
        QTest::newRow("SLOW 0.2, 1 picture, 4K at 50")
            << QStringList{"--slow", "0.2", "--rate", "50"} << 1 << uhd << true << 50.0 << 10 << "52";
    }
    void video()
    {
        QFETCH(QStringList, timing);
        QFETCH(int, pictures);
        QFETCH(QSize, size);
        QFETCH(bool, endFrame);
        QFETCH(double, rate);
        QFETCH(int, framesPerPicture);
        QFETCH(QString, level);
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 1; i <= pictures; ++i) {
            paths << dir.filePath(QStringLiteral("%1.png").arg(i));
            QVERIFY(picture(size, i).save(paths.last()));
        }
        bool ok = false;
        const QString err =
            runCli(timing + QStringList{"--size", VideoSizeText(size), "--output-dir", dir.path()} + paths, &ok);
        QVERIFY2(ok, qPrintable(err));
        const QString video = dir.filePath(QStringLiteral("video.mp4"));
        const int shown = pictures + (endFrame ? 1 : 0);
        Expected expected{rate, framesPerPicture,
                          timing.at(0) == QLatin1String("--slow") ? timing.at(1).toDouble()
                                                                  : 1 / timing.at(1).toDouble()};
        const qint64 total = expected.start(shown);

        // The stream: rate, frames, duration, colour description, profile and level.
        const QStringList stream =
            output(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                    "stream=r_frame_rate,nb_read_packets,color_primaries,color_transfer,color_space,color_range,"
                    "profile,level:format=duration",
                    "-of", "default=nw=1", "file:" + video})
                .split(QLatin1Char('\n'));
        const auto value = [&](const char* key) {
            for (const QString& line : stream)
                if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                    return line.section(QLatin1Char('='), 1);
            return QString();
        };
        QCOMPARE(value("r_frame_rate"), QStringLiteral("%1/1").arg(rate));
        QCOMPARE(value("nb_read_packets").toLongLong(), total);
        QVERIFY2(std::abs(value("duration").toDouble() - total / rate) < 0.5 / rate, qPrintable(value("duration")));
        QCOMPARE(value("color_primaries"), QStringLiteral("bt709"));
        QCOMPARE(value("color_transfer"), QStringLiteral("bt709"));
        QCOMPARE(value("color_space"), QStringLiteral("bt709"));
        QCOMPARE(value("color_range"), QStringLiteral("tv"));
        QCOMPARE(value("profile"), QStringLiteral("High"));
        QCOMPARE(value("level"), level);

        // Keyframes exactly where the pictures begin.
        const QStringList flags =
            output(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags",
                                               "-of", "csv=p=0", "file:" + video})
                .split(QLatin1Char('\n'));
        QCOMPARE(flags.size(), total);
        QList<qint64> keyframes, starts;
        for (int i = 0; i < flags.size(); ++i)
            if (flags.at(i).startsWith(QLatin1Char('K')))
                keyframes << i;
        for (int i = 0; i < shown; ++i)
            if (starts.isEmpty() || expected.start(i) != starts.last())
                starts << expected.start(i);
        QCOMPARE(keyframes, starts);

        // Seeking: the middle of every picture, its first frame and the frame before it show the right picture.
        for (int i = 0; i < shown; ++i) {
            const int want = i < pictures ? i + 1 : 0;
            const qint64 first = expected.start(i), next = expected.start(i + 1);
            // The picture's middle frame (its only one when it has one), just before its time: ffmpeg shows the first
            // frame at or after the time asked.
            const double middle = (first + (next - first) / 2 - 0.1) / rate;
            QCOMPARE(shownPicture(frameAt(video, size, std::max(0.0, middle))), want);
            // A seek shows the first frame at or after the time: just before a frame's time is that frame. The
            // first pictures' changes and the last's, exactly (each seek starts ffmpeg once).
            if (i > 2 && i < shown - 1)
                continue;
            QCOMPARE(shownPicture(frameAt(video, size, std::max(0.0, (first - 0.1) / rate))), want);
            if (i > 0)
                QCOMPARE(shownPicture(frameAt(video, size, (first - 1.1) / rate)), i);
        }

        // True colours: the patches of the first picture within 2 levels of the source.
        const QImage frame = frameAt(video, size, 0);
        QVERIFY(!frame.isNull());
        const QPoint centres[4] = {{size.width() / 8, size.height() / 8},
                                   {size.width() * 7 / 8, size.height() / 8},
                                   {size.width() / 8, size.height() * 7 / 8},
                                   {size.width() * 7 / 8, size.height() * 7 / 8}};
        for (int k = 0; k < 4; ++k) {
            const QRgb got = frame.pixel(centres[k]);
            QVERIFY2(qAbs(qRed(got) - qRed(kPatches[k])) <= 2 && qAbs(qGreen(got) - qGreen(kPatches[k])) <= 2 &&
                         qAbs(qBlue(got) - qBlue(kPatches[k])) <= 2,
                     qPrintable(QStringLiteral("patch %1: %2,%3,%4 instead of %5,%6,%7")
                                    .arg(k)
                                    .arg(qRed(got))
                                    .arg(qGreen(got))
                                    .arg(qBlue(got))
                                    .arg(qRed(kPatches[k]))
                                    .arg(qGreen(kPatches[k]))
                                    .arg(qBlue(kPatches[k]))));
        }
    }

    // A FAST rate that divides no standard rate keeps the one chosen and says so; each picture's time stays exact
    // to the frame.
    void aRateThatDividesNoneIsSaid()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (int i = 1; i <= 3; ++i) {
            paths << dir.filePath(QStringLiteral("%1.png").arg(i));
            QVERIFY(picture(QSize(160, 120), i).save(paths.last()));
        }
        bool ok = false;
        const QString err =
            runCli(QStringList{"--fast", "7", "--size", "160x120", "--output-dir", dir.path()} + paths, &ok);
        QVERIFY2(ok, qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("The video runs at 25 frames per second: at 7 pictures a second each "
                                             "picture is shown for 3 or 4 frames")),
                 qPrintable(err));
        QCOMPARE(output(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_packets",
                                                    "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0",
                                                    "file:" + dir.filePath(QStringLiteral("video.mp4"))}),
                 QStringLiteral("11")); // round(3 x 25 / 7)
    }

    // A thumbnailer makes a picture of a one-picture SLOW video (it failed on one stored at 1/3 fps).
    void aThumbnailerShowsAOnePictureVideo()
    {
        const QString thumbnailer = QStandardPaths::findExecutable(QStringLiteral("ffmpegthumbnailer"));
        if (thumbnailer.isEmpty())
            QSKIP("ffmpegthumbnailer is not installed (scripts/install-deps.sh installs it)");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.png"));
        QVERIFY(picture(QSize(320, 240), 5).save(path));
        bool ok = false;
        const QString err = runCli({"--slow", "3", "--size", "320x240", "--output-dir", dir.path(), path}, &ok);
        QVERIFY2(ok, qPrintable(err));
        const QString thumb = dir.filePath(QStringLiteral("thumb.png"));
        QProcess p;
        // At the thumbnailer's own time (a tenth of the way): inside the picture.
        p.start(thumbnailer, {"-i", dir.filePath(QStringLiteral("video.mp4")), "-o", thumb, "-s", "0"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QImage image(thumb);
        QCOMPARE(image.size(), QSize(320, 240));
        QCOMPARE(shownPicture(image), 5);
    }

private:
    static QString VideoSizeText(QSize size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }
};

QTEST_GUILESS_MAIN(TestHeldPictures)
#include "tst_heldpictures.moc"
