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
    QProcess process;
    process.start(converterPath(),
                  QStringList{"-out", "jpeg", "-truecolors", "-yuv420"} + frameOptions + QStringList{"-o", out, in});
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
        QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0\n0 0\n"));
        QCOMPARE(QImage(dir.filePath("a.jpg")).size(), QSize(320, 180));
        QCOMPARE(QImage(dir.filePath("b.jpg")).size(), QSize(320, 180));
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
