// SPDX-License-Identifier: MIT
// pictoreel-convert bringing pictures to a fixed frame (-frame WxH, -fit / -fill, -background): the real executable,
// its frames read back and looked at pixel by pixel.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

#include <cmath>

#include "PngCrc.h"

#include "TestPictures.h"

namespace {

QString converterPath()
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QStringLiteral("pictoreel-convert"));
}

struct Converted
{
    int exitCode = -1;
    QByteArray err;
    QImage frame;
};

Converted convert(const QStringList& frameOptions, const QString& in, const QString& out)
{
    // Options that name their own output kind come without the JPEG's.
    const QStringList kind = frameOptions.value(0) == QLatin1String("-out")
                                 ? QStringList()
                                 : QStringList{"-out", "jpeg", "-truecolors", "-yuv420"};
    QProcess process;
    process.start(converterPath(), kind + frameOptions + QStringList{"-o", out, in});
    Converted result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitCode();
    result.err = process.readAllStandardError();
    result.frame = QImage(out).convertToFormat(QImage::Format_RGB32);
    return result;
}

bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// How many pixels from the start of a row (or column) are the colour before something else begins.
int runLength(const QImage& image, QPoint from, QPoint step, QRgb colour)
{
    int n = 0;
    for (QPoint p = from; image.valid(p) && near(image.pixel(p), colour, 60); p += step)
        ++n;
    return n;
}

QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation)
{
    // A minimal Exif block: little-endian TIFF, one directory entry (orientation, SHORT, 1 value).
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff.append(char(orientation & 0xff)).append('\0').append(QByteArray(6, '\0'));
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xff)).append(payload);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A 4:2:0 frame by its 2 x 2 blocks: each block's average luma, then its two colour samples. The raw frame and the
// JPEG path use different matrices (BT.709 against the JPEG's BT.601), which mix colour into luma; a pixel's luma
// cannot be had from the JPEG without its own colour, but a block's can.
QByteArray blocks(const QByteArray& frame, QSize size)
{
    const int w = size.width(), h = size.height();
    const qsizetype plane = qsizetype(w) * h, chroma = plane / 4;
    QByteArray out(3 * chroma, '\0');
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const qsizetype c = qsizetype(y / 2) * (w / 2) + x / 2, i = qsizetype(y) * w + x;
            out[c] = char(
                qRound((uchar(frame[i]) + uchar(frame[i + 1]) + uchar(frame[i + w]) + uchar(frame[i + w + 1])) / 4.0));
            out[chroma + c] = frame[plane + c];
            out[2 * chroma + c] = frame[plane + chroma + c];
        }
    return out;
}

// The JPEG path's frame as the video takes it, by blocks (above): the JPEG's 4:2:0 samples (BT.601, full range) as
// ffmpeg decodes them, each block taken back to RGB and made BT.709 in the video's range, in floating point.
QByteArray decodedForTheEncoder(const QString& jpeg, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", jpeg, "-f", "rawvideo", "-pix_fmt", "yuvj420p", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray yuv = ffmpeg.readAllStandardOutput();
    const qsizetype chroma = qsizetype(size.width()) * size.height() / 4;
    if (yuv.size() != 6 * chroma)
        return {};
    QByteArray out = blocks(yuv, size);
    const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
    for (qsizetype c = 0; c < chroma; ++c) {
        const double l = uchar(out[c]), cb = uchar(out[chroma + c]) - 128.0, cr = uchar(out[2 * chroma + c]) - 128.0;
        const double r = l + 1.402 * cr, g = l - 0.344136 * cb - 0.714136 * cr, b = l + 1.772 * cb;
        const double luma = kr * r + kg * g + kb * b;
        out[c] = char(std::clamp(qRound(16 + 219 * luma / 255), 0, 255));
        out[chroma + c] = char(std::clamp(qRound(128 + 224 * (b - luma) / (2 * (1 - kb)) / 255), 0, 255));
        out[2 * chroma + c] = char(std::clamp(qRound(128 + 224 * (r - luma) / (2 * (1 - kr)) / 255), 0, 255));
    }
    return out;
}

// Luma-and-colour PSNR and the largest difference of two frames of equal length.
struct Agreement
{
    double psnr = 0;
    int maxDiff = 255;
};
Agreement agreement(const QByteArray& a, const QByteArray& b)
{
    Agreement result;
    if (a.size() != b.size() || a.isEmpty())
        return result;
    double squares = 0;
    result.maxDiff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const int d = qAbs(int(uchar(a[i])) - int(uchar(b[i])));
        squares += double(d) * d;
        result.maxDiff = qMax(result.maxDiff, d);
    }
    const double mse = squares / double(a.size());
    result.psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    return result;
}

QByteArray rawFrame(const QStringList& frameOptions, const QString& in, int* exitCode)
{
    QProcess process;
    process.start(converterPath(), QStringList{"-out", "yuv420p"} + frameOptions + QStringList{"-o", "-", in});
    if (!process.waitForFinished(60000))
        return {};
    *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// The same PNG with a suggested palette (a PLTE chunk in a truecolour picture) after its header: the same pixels,
// but a file the converter's quick way leaves to libspng.
QByteArray withSuggestedPalette(const QByteArray& png)
{
    const QByteArray typed = QByteArray("PLTE") + QByteArray(6, '\x40');
    char length[4], crc[4];
    qToBigEndian(quint32(typed.size() - 4), length);
    qToBigEndian(pngCrc32(typed), crc);
    const qsizetype afterHeader = 8 + 25;
    return png.left(afterHeader) + QByteArray(length, 4) + typed + QByteArray(crc, 4) + png.mid(afterHeader);
}

} // namespace

class TestConvertFrame : public QObject
{
    Q_OBJECT

private slots:
    // Pictures of every shape into frames of every shape, fitted and filled: the frame's size, the bars (where, how
    // wide, what colour) and, filled, no bar at all and the overflow cut equally from both ends.
    void shapes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("background");
        QTest::addColumn<int>("barLeft"); // expected bar widths in pixels; -1: none on that axis
        QTest::addColumn<int>("barTop");
        const QSize wide(640, 360), tall(360, 640), square(400, 400);
        QTest::newRow("landscape 4:3 in 16:9, fit") << QSize(400, 300) << wide << false << "white" << 80 << -1;
        QTest::newRow("portrait in 16:9, fit, black") << QSize(300, 400) << wide << false << "black" << 185 << -1;
        QTest::newRow("square in 16:9, fit, colour") << QSize(200, 200) << wide << false << "#2080c0" << 140 << -1;
        QTest::newRow("landscape in vertical, fit") << QSize(400, 300) << tall << false << "white" << -1 << 185;
        QTest::newRow("landscape in square, fit") << QSize(400, 300) << square << false << "black" << -1 << 50;
        QTest::newRow("same shape, enlarged") << QSize(64, 36) << wide << false << "black" << -1 << -1;
        QTest::newRow("same shape, reduced") << QSize(1280, 720) << wide << false << "black" << -1 << -1;
        QTest::newRow("portrait in 16:9, fill") << QSize(300, 400) << wide << true << "black" << -1 << -1;
        QTest::newRow("landscape in vertical, fill") << QSize(400, 300) << tall << true << "black" << -1 << -1;
        QTest::newRow("landscape in square, fill") << QSize(400, 300) << square << true << "black" << -1 << -1;
        QTest::newRow("wide strip in 16:9, fill") << QSize(1000, 100) << wide << true << "white" << -1 << -1;
    }
    void shapes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, frame);
        QFETCH(bool, fill);
        QFETCH(QString, background);
        QFETCH(int, barLeft);
        QFETCH(int, barTop);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.png"));
        QVERIFY(bandedPicture(picture).save(in));
        const QRgb bg = QColor(background).rgb();
        const QStringList options{"-frame", QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()),
                                  fill ? "-fill" : "-fit", "-background", QColor(bg).name().mid(1)};
        const Converted c = convert(options, in, dir.filePath(QStringLiteral("frame.jpg")));
        QVERIFY2(c.exitCode == 0, c.err.constData());
        QCOMPARE(c.frame.size(), frame);

        const int w = frame.width(), h = frame.height();
        const QPoint centre(w / 2, h / 2);
        if (barLeft >= 0) {
            QVERIFY(qAbs(runLength(c.frame, QPoint(0, h / 2), QPoint(1, 0), bg) - barLeft) <= 2);
            QVERIFY(qAbs(runLength(c.frame, QPoint(w - 1, h / 2), QPoint(-1, 0), bg) - barLeft) <= 2);
        }
        if (barTop >= 0) {
            QVERIFY(qAbs(runLength(c.frame, QPoint(w / 2, 0), QPoint(0, 1), bg) - barTop) <= 2);
            QVERIFY(qAbs(runLength(c.frame, QPoint(w / 2, h - 1), QPoint(0, -1), bg) - barTop) <= 2);
        }
        // Without a bar on an axis the picture reaches the frame's edges there: no background at the four middles
        // of the edges it fills, whatever colour the background is.
        const QList<QPoint> edges{QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1)};
        for (int i = 0; i < 4; ++i)
            if (!(i < 2 ? barLeft > 0 : barTop > 0))
                QVERIFY2(!near(c.frame.pixel(edges[i]), bg, 40), qPrintable(QStringLiteral("edge %1").arg(i)));
        QVERIFY(near(c.frame.pixel(centre), qRgb(255, 0, 0), 40));
        if (fill) {
            // The blue and the green band lie at the two ends of the picture's long side: what is cut, is cut
            // equally, so both show equally wide (or both not at all).
            const bool acrossWide = picture.width() * frame.height() >= picture.height() * frame.width();
            const QPoint start = acrossWide ? QPoint(0, h / 2) : QPoint(w / 2, 0);
            const QPoint end = acrossWide ? QPoint(w - 1, h / 2) : QPoint(w / 2, h - 1);
            const QPoint step = acrossWide ? QPoint(1, 0) : QPoint(0, 1);
            const bool pictureWide = picture.width() >= picture.height();
            if (pictureWide == acrossWide) {
                const int blue = runLength(c.frame, start, step, qRgb(0, 0, 255));
                const int green = runLength(c.frame, end, -step, qRgb(0, 255, 0));
                QVERIFY2(qAbs(blue - green) <= 2, qPrintable(QStringLiteral("%1 against %2").arg(blue).arg(green)));
            }
        }
    }

    // Made smaller, fine detail is averaged, not picked: a one-pixel checkerboard halved is an even grey, where
    // picking pixels would give black or white.
    void shrinkAverages()
    {
        QImage checker(640, 360, QImage::Format_RGB32);
        for (int y = 0; y < checker.height(); ++y)
            for (int x = 0; x < checker.width(); ++x)
                checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("checker.png"));
        QVERIFY(checker.save(in));
        for (const char* size : {"320x180", "212x120"}) {
            const Converted c = convert({"-frame", size}, in, dir.filePath(QStringLiteral("frame.jpg")));
            QVERIFY2(c.exitCode == 0, c.err.constData());
            for (const QPoint p : {QPoint(10, 10), QPoint(100, 60), QPoint(c.frame.width() - 3, c.frame.height() - 3)})
                QVERIFY2(near(c.frame.pixel(p), qRgb(128, 128, 128), 20),
                         qPrintable(QStringLiteral("%1 at %2,%3: %4")
                                        .arg(size)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(qGray(c.frame.pixel(p)))));
        }
    }

    // A photo turned by its Exif orientation is fitted as it is seen: a 400x300 picture stored turned a quarter is
    // a portrait, so it gets bars at the sides of a wide frame.
    void orientationBeforeFitting()
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && bandedPicture(QSize(400, 300)).save(&buffer, "JPEG", 95));
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(withOrientation(jpeg, 6)) > 0);
        file.close();
        const Converted c = convert({"-frame", "640x360", "-background", "000000"}, in, dir.filePath("frame.jpg"));
        QVERIFY2(c.exitCode == 0, c.err.constData());
        QCOMPARE(c.frame.size(), QSize(640, 360));
        QVERIFY(qAbs(runLength(c.frame, QPoint(0, 180), QPoint(1, 0), qRgb(0, 0, 0)) - 185) <= 2);
    }

    // The batch form takes the frame options once, for every picture.
    void batchForm()
    {
        QTemporaryDir dir;
        QVERIFY(bandedPicture(QSize(300, 400)).save(dir.filePath("a.png")));
        QVERIFY(bandedPicture(QSize(800, 450)).save(dir.filePath("b.png")));
        QProcess batch;
        batch.start(converterPath(),
                    {"-out", "jpeg", "-truecolors", "-yuv420", "-fill", "-frame", "320x180", "-batch"});
        QVERIFY(batch.waitForStarted());
        for (const char* name : {"a", "b"})
            batch.write(QFile::encodeName(dir.filePath(QStringLiteral("%1.jpg").arg(QLatin1String(name)))) + '\0' +
                        QFile::encodeName(dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(name)))) + '\0');
        batch.closeWriteChannel();
        QVERIFY(batch.waitForFinished(60000));
        QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0 0\n0 0 0\n"));
        QCOMPARE(QImage(dir.filePath("a.jpg")).size(), QSize(320, 180));
        QCOMPARE(QImage(dir.filePath("b.jpg")).size(), QSize(320, 180));
    }

    // The raw frame (-out yuv420p) is the JPEG path's frame in the video's colours (BT.709), block for block within
    // what the JPEG's quantisation and its rounding of the colour add: fitted, filled, on a colour and turned by Exif.
    void rawFrameAgreesWithTheJpegPath_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("turned");
        QTest::newRow("fitted on white") << QSize(300, 400) << QStringList{"-frame", "320x180"} << false;
        QTest::newRow("filled") << QSize(300, 400) << QStringList{"-frame", "320x180", "-fill"} << false;
        QTest::newRow("fitted on a colour")
            << QSize(400, 300) << QStringList{"-frame", "180x320", "-background", "2080c0"} << false;
        QTest::newRow("same size") << QSize(64, 48) << QStringList{"-frame", "64x48"} << false;
        QTest::newRow("turned by Exif") << QSize(400, 300) << QStringList{"-frame", "320x180"} << true;
    }
    void rawFrameAgreesWithTheJpegPath()
    {
        QFETCH(QSize, picture);
        QFETCH(QStringList, options);
        QFETCH(bool, turned);
        QTemporaryDir dir;
        const QString in = dir.filePath(turned ? QStringLiteral("in.jpg") : QStringLiteral("in.png"));
        const QImage drawn = texturedPicture(picture.width(), picture.height(), 3);
        if (turned) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, "JPEG", 95));
            QFile file(in);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(withOrientation(jpeg, 6)) > 0);
        } else {
            QVERIFY(drawn.save(in));
        }
        const QString jpegFrame = dir.filePath(QStringLiteral("frame.jpg"));
        const Converted c = convert(options, in, jpegFrame);
        QVERIFY2(c.exitCode == 0, c.err.constData());
        const QByteArray viaJpeg = decodedForTheEncoder(jpegFrame, c.frame.size());
        int exitCode = -1;
        const QByteArray raw = rawFrame(options, in, &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(raw.size(), qsizetype(c.frame.width()) * c.frame.height() * 3 / 2);
        const Agreement a = agreement(blocks(raw, c.frame.size()), viaJpeg);
        QVERIFY2(a.psnr >= 50 && a.maxDiff <= 4,
                 qPrintable(QStringLiteral("PSNR %1 dB, largest difference %2").arg(a.psnr, 0, 'f', 1).arg(a.maxDiff)));
    }

    // A large JPEG the frame shrinks is decoded at a reduced size (libjpeg's n/8 scaling) before the frame's own
    // scaling: the frame still agrees with the same picture's lossless PNG brought to the frame the full way (placed,
    // cut and turned alike), fitted or filled, shrunk a little, a lot, or to exactly a reduced size.
    void largeJpegDecodedSmaller_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("orientation");
        QTest::newRow("turned, fitted, an eighth") << QStringList{"-frame", "320x180"} << 6;
        QTest::newRow("turned, fitted, a half") << QStringList{"-frame", "900x1600"} << 6;
        QTest::newRow("filled, a quarter") << QStringList{"-frame", "320x180", "-fill"} << 1;
        QTest::newRow("turned, filled") << QStringList{"-frame", "320x180", "-fill"} << 8;
        QTest::newRow("shrunk a little") << QStringList{"-frame", "2000x1500"} << 1;
    }
    void largeJpegDecodedSmaller()
    {
        QFETCH(QStringList, options);
        QFETCH(int, orientation);
        QImage drawn = bandedPicture(QSize(2400, 1800));
        {
            QPainter painter(&drawn);
            QLinearGradient shade(0, 0, 2400, 1800);
            shade.setColorAt(0, QColor(255, 255, 255, 160));
            shade.setColorAt(1, QColor(0, 0, 0, 160));
            painter.fillRect(drawn.rect(), shade);
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, "JPEG", 95));
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(withOrientation(jpeg, quint16(orientation))) > 0);
        file.close();
        // As a viewer shows it: 6 turns a quarter clockwise, 8 a quarter the other way.
        const int turn = orientation == 6 ? 90 : orientation == 8 ? -90 : 0;
        const QString png = dir.filePath(QStringLiteral("shown.png"));
        QVERIFY(drawn.transformed(QTransform().rotate(turn)).save(png));

        int jpegExit = -1, pngExit = -1;
        const QByteArray fromJpeg = rawFrame(options, in, &jpegExit);
        const QByteArray fromPng = rawFrame(options, png, &pngExit);
        QCOMPARE(jpegExit, 0);
        QCOMPARE(pngExit, 0);
        const Agreement a = agreement(fromJpeg, fromPng);
        QVERIFY2(a.psnr >= 45, qPrintable(QStringLiteral("PSNR %1 dB").arg(a.psnr, 0, 'f', 1)));
    }

    // Known colours land on their values in the video's range: black 16, white 235, grey in its middle, colour at
    // 128 for every grey, and pure red, green and blue where BT.709 (the matrix the video is tagged with) puts them.
    void rawFrameLevels()
    {
        QTemporaryDir dir;
        const struct
        {
            QRgb rgb;
            int y, cb, cr;
        } cases[] = {{qRgb(0, 0, 0), 16, 128, 128},        {qRgb(255, 255, 255), 235, 128, 128},
                     {qRgb(128, 128, 128), 126, 128, 128}, {qRgb(255, 0, 0), 63, 102, 240},
                     {qRgb(0, 255, 0), 173, 42, 26},       {qRgb(0, 0, 255), 32, 240, 118}};
        for (const auto& k : cases) {
            QImage flat(8, 4, QImage::Format_RGB32);
            flat.fill(k.rgb);
            const QString in = dir.filePath(QStringLiteral("flat.png"));
            QVERIFY(flat.save(in));
            int exitCode = -1;
            const QByteArray raw = rawFrame({"-frame", "8x4"}, in, &exitCode);
            QCOMPARE(exitCode, 0);
            QCOMPARE(raw.size(), 48);
            QCOMPARE(int(uchar(raw[0])), k.y);
            QCOMPARE(int(uchar(raw[31])), k.y);
            QCOMPARE(int(uchar(raw[32])), k.cb);
            QCOMPARE(int(uchar(raw[40])), k.cr);
        }
    }

    // The common PNG (8-bit RGB or RGBA) is decoded a quicker way than libspng's; both give the same frame, byte for
    // byte, with and without transparency, at the picture's own size and scaled.
    void rawFrameSameByEitherPngReader_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("rgb, own size") << false << QStringList{"-frame", "64x48"};
        QTest::newRow("rgba, own size") << true << QStringList{"-frame", "64x48"};
        QTest::newRow("rgb, fitted") << false << QStringList{"-frame", "90x50"};
        QTest::newRow("rgba, filled") << true << QStringList{"-frame", "90x50", "-fill"};
    }
    void rawFrameSameByEitherPngReader()
    {
        QFETCH(bool, translucent);
        QFETCH(QStringList, options);
        QImage drawn = texturedPicture(64, 48, 5);
        if (translucent) {
            drawn = drawn.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    drawn.setPixel(x, y, (drawn.pixel(x, y) & 0xffffff) | uint((x * 7 + y * 3) % 256) << 24);
        }
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && drawn.save(&buffer, "PNG"));
        QCOMPARE(int(uchar(png[25])), translucent ? 6 : 2); // the colour type the quick way takes
        QTemporaryDir dir;
        QByteArray frames[2];
        for (int i = 0; i < 2; ++i) {
            QFile file(dir.filePath(QStringLiteral("in%1.png").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(i ? withSuggestedPalette(png) : png) > 0);
            file.close();
            int exitCode = -1;
            frames[i] = rawFrame(options, file.fileName(), &exitCode);
            QCOMPARE(exitCode, 0);
        }
        QCOMPARE(frames[0].size(), qsizetype(options[1] == QLatin1String("64x48") ? 64 * 48 : 90 * 50) * 3 / 2);
        QVERIFY(frames[0] == frames[1]);
    }

    // The batch form to standard output: each answer is followed by its frame, a picture that fails by its reason
    // and no frame, so the frames arrive in the order asked for through the one pipe; no file is written.
    void rawFramesThroughTheBatch()
    {
        QTemporaryDir dir;
        QVERIFY(bandedPicture(QSize(300, 400)).save(dir.filePath("a.png")));
        QFile bad(dir.filePath("bad.png"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("\x89PNG\r\n\x1a\n no picture") > 0);
        bad.close();
        QVERIFY(bandedPicture(QSize(800, 450)).save(dir.filePath("b.png")));
        QProcess batch;
        batch.start(converterPath(), {"-out", "yuv420p", "-frame", "32x18", "-fill", "-batch"});
        QVERIFY(batch.waitForStarted());
        for (const char* name : {"a", "bad", "b"})
            batch.write(QByteArray("-") + '\0' +
                        QFile::encodeName(dir.filePath(QStringLiteral("%1.png").arg(QLatin1String(name)))) + '\0');
        batch.closeWriteChannel();
        QVERIFY(batch.waitForFinished(60000));
        QCOMPARE(batch.exitCode(), 0);
        QByteArray out = batch.readAllStandardOutput();
        constexpr int frameBytes = 32 * 18 * 3 / 2;
        QVERIFY(out.startsWith("0 0 0\n"));
        out.remove(0, 6 + frameBytes);
        // The bad picture's answer: refused, a reason code, the reason in words (without the file's name).
        const qsizetype lineEnd = out.indexOf('\n');
        const QList<QByteArray> fields = out.left(lineEnd).split(' ');
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0], QByteArray("1"));
        QVERIFY(fields[1].toInt() > 0);
        const int reasonLength = fields[2].toInt();
        QVERIFY(reasonLength > 0 && !out.mid(lineEnd + 1, reasonLength).contains("bad.png"));
        out.remove(0, lineEnd + 1 + reasonLength);
        QVERIFY(out.startsWith("0 0 0\n"));
        QCOMPARE(out.size(), 6 + frameBytes);
        // The filled frame of b: its middle is the red band (Y about 63 in the video's range, BT.709).
        QVERIFY(qAbs(int(uchar(out[6 + 9 * 32 + 16])) - 63) <= 6);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    }

    void badOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("odd width") << QStringList{"-frame", "321x180"};
        QTest::newRow("no height") << QStringList{"-frame", "320x"};
        QTest::newRow("trailing text") << QStringList{"-frame", "320x180p"};
        QTest::newRow("too large") << QStringList{"-frame", "16386x16"};
        QTest::newRow("zero") << QStringList{"-frame", "0x0"};
        QTest::newRow("no value") << QStringList{"-frame"};
        QTest::newRow("colour name") << QStringList{"-background", "red"};
        QTest::newRow("short hex") << QStringList{"-background", "fff"};
        QTest::newRow("raw pixels without a frame") << QStringList{"-out", "yuv420p"};
    }
    void badOptions()
    {
        QFETCH(QStringList, options);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in.png"));
        QVERIFY(bandedPicture(QSize(40, 30)).save(in));
        const Converted c = convert(options, in, dir.filePath(QStringLiteral("frame.jpg")));
        QCOMPARE(c.exitCode, 2);
        QVERIFY(c.err.startsWith("usage: pictoreel-convert"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("frame.jpg"))));
    }
};

QTEST_MAIN(TestConvertFrame)
#include "tst_convertframe.moc"
