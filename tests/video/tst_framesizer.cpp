// SPDX-License-Identifier: MIT
// Frames of one size: the largest-area frame sets the size, every other frame is scaled with its shape kept and
// centred on white; and the JPEG writer underneath.

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "RunFakes.h"
#include "core/AppError.h"
#include "video/FrameSizer.h"
#include "video/JpegWriter.h"
#include "video/RunProgress.h"

namespace {

QString framePath(const QTemporaryDir& dir, int i)
{
    return dir.filePath(QStringLiteral("image%1.jpg").arg(i));
}

void writeFrame(const QString& path, const QImage& image)
{
    QVERIFY(image.save(path, "JPEG", 100));
}

QImage solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Colour channels of JPEG pixels drift a little; near is close enough.
bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class TestFrameSizer : public QObject
{
    Q_OBJECT

private slots:
    void drawnRect_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QRectF>("drawn");
        QTest::addColumn<QRect>("pixels");
        // The first row is height-limited: 480/481 is smaller than 640/641, so the picture is
        // drawn 641*480/481, about 639.67, wide, at x of about 0.17. pixelRect still yields the
        // full 640x480, so a fraction of a pixel of margin never becomes a white column.
        QTest::newRow("641x481 in 640x480: height-limited, a fraction of margin")
            << QSize(641, 481) << QSize(640, 480) << QRectF(320 - 641.0 / 481 * 480 / 2, 0, 641.0 / 481 * 480, 480)
            << QRect(0, 0, 640, 480);
        // Scale is min(800/600, 600/800) = 0.75, giving 450x600, centred at x = (800 - 450) / 2 =
        // 175.
        QTest::newRow("portrait in landscape of equal area")
            << QSize(600, 800) << QSize(800, 600) << QRectF(175, 0, 450, 600) << QRect(175, 0, 450, 600);
        // Scale min(4, 3) = 3 enlarges 100x100 to 300x300 at x = (400 - 300) / 2 = 50.
        QTest::newRow("small square enlarged")
            << QSize(100, 100) << QSize(400, 300) << QRectF(50, 0, 300, 300) << QRect(50, 0, 300, 300);
        // Scale min(5, 3.75) = 3.75 gives 480x480 at x = 80.
        QTest::newRow("black end frame in 640x480")
            << QSize(128, 128) << QSize(640, 480) << QRectF(80, 0, 480, 480) << QRect(80, 0, 480, 480);
        // Scale min(0.3, 4) = 0.3 gives 300x30 at y = (400 - 30) / 2 = 185.
        QTest::newRow("wide strip: bars above and below")
            << QSize(1000, 100) << QSize(300, 400) << QRectF(0, 185, 300, 30) << QRect(0, 185, 300, 30);
        QTest::newRow("same size") << QSize(320, 240) << QSize(320, 240) << QRectF(0, 0, 320, 240)
                                   << QRect(0, 0, 320, 240);
    }
    // Each coordinate of the fractional rectangle is matched within 1e-6, not exactly; the failure
    // message prints what came back. Then the integer rectangle that pixelRect derives from that
    // same rectangle must match the expected pixel rectangle.
    void drawnRect()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, target);
        QFETCH(QRectF, drawn);
        QFETCH(QRect, pixels);
        const QRectF got = FrameSizer::drawnRect(picture, target);
        QVERIFY2(
            std::abs(got.x() - drawn.x()) < 1e-6 && std::abs(got.y() - drawn.y()) < 1e-6 &&
                std::abs(got.width() - drawn.width()) < 1e-6 && std::abs(got.height() - drawn.height()) < 1e-6,
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
        QCOMPARE(FrameSizer::pixelRect(got), pixels);
    }

    // Area decides which frame is largest. 1000x100 is 100000 and 300x400 is 120000, so the second
    // frame wins even though 1000 is the longest side. Two frames of 480000 keep the first, so a
    // tie never replaces the size already found.
    void largestAreaWins_data()
    {
        QTest::addColumn<QList<QSize>>("frames");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("area, not the larger sides") << QList<QSize>{{1000, 100}, {300, 400}} << QSize(300, 400);
        QTest::newRow("equal areas keep the first") << QList<QSize>{{800, 600}, {600, 800}} << QSize(800, 600);
        QTest::newRow("largest last") << QList<QSize>{{64, 48}, {100, 80}, {321, 241}} << QSize(321, 241);
    }
    void largestAreaWins()
    {
        QFETCH(QList<QSize>, frames);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        // Frames are numbered from 1, so list index i becomes image(i+1).jpg.
        for (int i = 0; i < frames.size(); ++i)
            writeFrame(framePath(dir, i + 1), solid(frames[i].width(), frames[i].height(), Qt::gray));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        int height = 0, width = 0;
        // The size comes back through the out-parameters, height first and then width. The test
        // swaps them back into a QSize.
        sizer.largestSize(int(frames.size()), height, width);
        QCOMPARE(QSize(width, height), expected);
        // Readable frames must produce no report at all.
        QVERIFY(reporter.reports.isEmpty());
    }

    // The second frame is text, not a picture. It is reported once, and measuring goes on to the
    // third frame, whose 80x60 still becomes the largest size.
    void unreadableFrameIsReportedAndMeasuringGoesOn()
    {
        QTemporaryDir dir;
        writeFrame(framePath(dir, 1), solid(40, 30, Qt::gray));
        QFile broken(framePath(dir, 2));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        writeFrame(framePath(dir, 3), solid(80, 60, Qt::gray));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        int height = 0, width = 0;
        sizer.largestSize(3, height, width);
        QCOMPARE(QSize(width, height), QSize(80, 60));
        QCOMPARE(reporter.reports.size(), 1);
        // The report's location text and line number are compared verbatim, exactly as the
        // reporter receives them.
        QCOMPARE(reporter.reports[0].location, QStringLiteral("in Reelcast2021/08/31.Form1.GetImagesSizes "));
        QCOMPARE(reporter.reports[0].line, 104);
        // The description must name the file that failed, so it can be found.
        QVERIFY(reporter.reports[0].description.contains(QStringLiteral("image2.jpg")));
    }

    void framesAreRedrawnCentredOnWhite()
    {
        QTemporaryDir dir;
        writeFrame(framePath(dir, 1), solid(400, 300, Qt::blue));  // the target already
        // The red frame is scaled by min(4, 3) = 3, so x = 20 and x = 380 fall in the white bars
        // and x = 60 and (340, 5) fall inside the red.
        writeFrame(framePath(dir, 2), solid(100, 100, Qt::red));   // enlarged to 300x300 at x = 50
        // The green frame is scaled by min(0.5, 3) = 0.5, giving 400x50 at y = 125. So rows 60 and
        // 240 are white and (5, 150) is green.
        writeFrame(framePath(dir, 3), solid(800, 100, Qt::green)); // reduced to 400x50 at y = 125
        // The hash is taken before the run so the test can prove that the frame already at 400x300
        // is left byte for byte alone. That also explains why redrawnCount is 2 and not 3.
        const QByteArray firstBefore = sha1Of(framePath(dir, 1));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.resizeAll(3, 300, 400, 3);
        QCOMPARE(sizer.redrawnCount(), 2);

        for (int i = 1; i <= 3; ++i)
            QCOMPARE(QImageReader(framePath(dir, i)).size(), QSize(400, 300));
        // A frame of the right size is not encoded a second time.
        QCOMPARE(sha1Of(framePath(dir, 1)), firstBefore);

        const QImage two(framePath(dir, 2));
        QVERIFY(near(two.pixel(20, 150), qRgb(255, 255, 255)));
        QVERIFY(near(two.pixel(380, 150), qRgb(255, 255, 255)));
        // Colour checks inside the picture use a wider tolerance of 40, because scaling and a
        // second JPEG encode both shift the channels.
        QVERIFY(near(two.pixel(60, 150), qRgb(255, 0, 0), 40));
        QVERIFY(near(two.pixel(340, 5), qRgb(255, 0, 0), 40));
        const QImage three(framePath(dir, 3));
        QVERIFY(near(three.pixel(200, 60), qRgb(255, 255, 255)));
        QVERIFY(near(three.pixel(200, 240), qRgb(255, 255, 255)));
        QVERIFY(near(three.pixel(5, 150), qRgb(0, 255, 0), 40));

    }

    // The only frame is 641x481 and the target is the even 640x480. The frame is redrawn even
    // though it is the largest, and pixelRect makes it cover every edge pixel.
    void oddSizedLargestFrameIsRedrawnToTheEvenSize()
    {
        QTemporaryDir dir;
        const QColor colour(30, 90, 160);
        writeFrame(framePath(dir, 1), solid(641, 481, colour));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.resizeAll(1, 480, 640, 1);
        QCOMPARE(sizer.redrawnCount(), 1);
        const QImage frame(framePath(dir, 1));
        QCOMPARE(frame.size(), QSize(640, 480));
        // Filled edge to edge: the fraction of a pixel of margin leaves no white column or row.
        for (const QPoint& p :
             {QPoint(0, 240), QPoint(639, 240), QPoint(320, 0), QPoint(320, 479), QPoint(0, 0), QPoint(639, 479)})
            QVERIFY2(near(frame.pixel(p), colour.rgb()), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }

    // Two frames are passed, while the last argument is 1, one fewer. Progress values are still
    // checked never to exceed 100.
    void endFrameProgressStaysWithinTheBar()
    {
        // With the closing frame there is one frame more than pictures.
        QTemporaryDir dir;
        writeFrame(framePath(dir, 1), solid(64, 48, Qt::gray));
        writeFrame(framePath(dir, 2), solid(128, 128, Qt::black));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.resizeAll(2, 48, 64, 1);
        for (const int value : reporter.values)
            QVERIFY(value <= 100);
        const QImage end(framePath(dir, 2));
        // The 128x128 black frame goes into 64x48 at scale min(0.5, 0.375) = 0.375, giving 48x48
        // at x = 8. So x = 2 is in the white bar and x = 32 is black.
        QCOMPARE(end.size(), QSize(64, 48));
        QVERIFY(near(end.pixel(2, 24), qRgb(255, 255, 255)));
        QVERIFY(near(end.pixel(32, 24), qRgb(0, 0, 0)));
    }

    void anUnreadableFrameStopsTheRedrawThere_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("one worker") << 1;
        QTest::newRow("two workers") << 2;
    }
    // Frame 2 is broken and four good frames follow it. With one worker and with two, the run must
    // throw and name image2.jpg, count only frame 1 as redrawn, and leave frames 3 to 6 at their
    // own 100x100. Frame 3 must even keep its exact bytes.
    void anUnreadableFrameStopsTheRedrawThere()
    {
        // The workers run ahead of the bar; what they made of the frames after the broken one must not stay.
        QFETCH(int, workers);
        QTemporaryDir dir;
        writeFrame(framePath(dir, 1), solid(100, 100, Qt::red));
        QFile broken(framePath(dir, 2));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        for (int i = 3; i <= 6; ++i)
            writeFrame(framePath(dir, i), solid(100, 100, Qt::green));
        const QByteArray thirdBefore = sha1Of(framePath(dir, 3));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.setWorkerCount(workers);
        try {
            sizer.resizeAll(6, 300, 400, 6);
            // Reached only if resizeAll returned normally, which this test treats as a failure.
            QFAIL("no error raised");
        } catch (const AppError& e) {
            // The error number is compared as the exact value 481.
            QCOMPARE(e.number(), 481);
            QVERIFY2(e.description().contains(QStringLiteral("image2.jpg")), qPrintable(e.description()));
        }
        QCOMPARE(sizer.redrawnCount(), 1);
        QCOMPARE(QImageReader(framePath(dir, 1)).size(), QSize(400, 300));
        for (int i = 3; i <= 6; ++i)
            QCOMPARE(QImageReader(framePath(dir, i)).size(), QSize(100, 100));
        QCOMPARE(sha1Of(framePath(dir, 3)), thirdBefore);
        // Nothing but the frames is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"image1.jpg", "image2.jpg", "image3.jpg", "image4.jpg", "image5.jpg", "image6.jpg"}));
    }

    void scaledFramesMatchASmoothScale_data()
    {
        // Shrinking by a step the JPEG decoder makes itself, by one it only approaches, and enlarging.
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("target");
        // 1600x1200 goes to 400x300, exactly a quarter.
        QTest::newRow("a quarter, decoded to size") << QSize(1600, 1200) << QSize(400, 300);
        // 1200x840 into 400x300 is width-limited at scale 1/3, giving 400x280 at y = 10.
        QTest::newRow("a third, decoded at 3/8 and scaled the rest") << QSize(1200, 840) << QSize(400, 300);
        // 160x120 into 400x300 is scaled up by exactly 2.5.
        QTest::newRow("enlarged two and a half times") << QSize(160, 120) << QSize(400, 300);
    }
    void scaledFramesMatchASmoothScale()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, target);
        // Smooth content: what is compared is the scaling, not how each filter treats fine detail.
        QImage picture(frame, QImage::Format_RGB32);
        // The picture is a horizontal red ramp and a vertical green ramp, with a fixed blue of
        // 128. Integer division keeps each channel between 0 and 254.
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 255 / frame.width(), y * 255 / frame.height(), 128));
        }
        {
            // The painter lives inside its own block so it is destroyed, and finishes painting,
            // before the picture is saved.
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(20, 200, 60));
            painter.drawEllipse(
                QRectF(frame.width() * 0.3, frame.height() * 0.3, frame.width() * 0.4, frame.height() * 0.4));
        }
        QTemporaryDir dir;
        writeFrame(framePath(dir, 1), picture);
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.resizeAll(1, target.height(), target.width(), 1);
        const QImage got = QImage(framePath(dir, 1)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(got.size(), target);

        // The reference frame is built the way the redraw should look: the same pixel rectangle,
        // filled by Qt's smooth scale onto white.
        const QRect where = FrameSizer::pixelRect(FrameSizer::drawnRect(frame, target));
        QImage expected(target, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.drawImage(where.topLeft(),
                              picture.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        double difference = 0;
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                difference +=
                    std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        }
        // The mean absolute difference is taken per channel over every pixel of the target. Below
        // 3 out of 255 passes, even though the JPEG encode and the different filters make the two
        // frames differ slightly.
        const double mean = difference / (3.0 * target.width() * target.height());
        QVERIFY2(mean < 3.0, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    }

    // The same five pictures are redrawn once with one worker and once with two, each time in a
    // fresh folder. The frames are 100 to 260 pixels wide and all 90 high. Their hashes must match
    // byte for byte, so the output cannot depend on how the work was split.
    void redrawnFramesDoNotDependOnTheWorkers()
    {
        QList<QByteArray> sums[2];
        for (int workers = 1; workers <= 2; ++workers) {
            QTemporaryDir dir;
            for (int i = 1; i <= 5; ++i)
                writeFrame(framePath(dir, i), texturedPicture(60 + 40 * i, 90, i));
            RecordingReporter reporter;
            RunProgress progress(reporter);
            FrameSizer sizer(dir.path(), reporter, progress);
            sizer.setWorkerCount(workers);
            sizer.resizeAll(5, 120, 160, 5);
            QCOMPARE(sizer.redrawnCount(), 5);
            for (int i = 1; i <= 5; ++i)
                sums[workers - 1].append(sha1Of(framePath(dir, i)));
        }
        QCOMPARE(sums[0], sums[1]);
    }

    // The frame is saved as PNG under a .jpg name, 100x100 red. It is enlarged to 300x300 at x =
    // 50, so (20, 150) is white and (200, 150) is red.
    void aFrameThatIsNoJpegIsRedrawnAllTheSame()
    {
        // The redraw decodes JPEG itself; anything else goes through Qt's readers.
        QTemporaryDir dir;
        QVERIFY(solid(100, 100, Qt::red).save(framePath(dir, 1), "PNG"));
        RecordingReporter reporter;
        RunProgress progress(reporter);
        FrameSizer sizer(dir.path(), reporter, progress);
        sizer.resizeAll(1, 300, 400, 1);
        QCOMPARE(sizer.redrawnCount(), 1);
        QImageReader reader(framePath(dir, 1));
        // The reader reports the format found in the content, so "jpeg" proves the file was
        // encoded again as JPEG.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage frame = reader.read();
        QCOMPARE(frame.size(), QSize(400, 300));
        QVERIFY(near(frame.pixel(20, 150), qRgb(255, 255, 255)));
        QVERIFY(near(frame.pixel(200, 150), qRgb(255, 0, 0), 40));
    }

    // A file that already holds non-picture content is overwritten by a readable 64x48 JPEG.
    void writeJpeg()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.jpg"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content that is not a picture");
        old.close();
        JpegWriter().write(texturedPicture(64, 48, 3), path, 100);
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(64, 48));
        // Quality 100 is the encoder's best: more bytes than a low quality.
        const QString low = dir.filePath(QStringLiteral("low.jpg"));
        JpegWriter().write(texturedPicture(64, 48, 3), low, 10);
        // Comparing file sizes of the same picture shows that the quality argument actually
        // reaches the encoder.
        QVERIFY(QFileInfo(path).size() > QFileInfo(low).size());
    }

    void writeJpegFailures_data()
    {
        QTest::addColumn<bool>("nullPicture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("folder missing") << false << "no/such/folder/f.jpg"
                                        << "Cannot save the image. GDI+ Error:7";
        QTest::newRow("nothing to write") << true << "f.jpg"
                                          << "Cannot save the image. GDI+ Error:2";
    }
    // Each failure must throw AppError with the exact description text, and no file may be left at
    // the path afterwards.
    void writeJpegFailures()
    {
        QFETCH(bool, nullPicture);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QTemporaryDir dir;
        try {
            // A null QImage gives the writer nothing to encode. The other row writes into folders
            // that do not exist.
            JpegWriter().write(nullPicture ? QImage() : texturedPicture(8, 8, 1), dir.filePath(name), 100);
            QFAIL("no error raised");
        } catch (const AppError& e) {
            QCOMPARE(e.description(), description);
        }
        QVERIFY(!QFile::exists(dir.filePath(name)));
    }
};

QTEST_GUILESS_MAIN(TestFrameSizer)
#include "tst_framesizer.moc"
