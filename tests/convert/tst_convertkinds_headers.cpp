// SPDX-License-Identifier: MIT
// The header question: every kind's size as shown (turned as it asks) or the reason it is refused, read from the
// header alone, in the batch form the run speaks; and a run of pictoreel-cli over every kind that streams its frames.
#include "tst_convertkinds.h"

#include <QStandardPaths>

#include "convert/ConvertStatus.h"

namespace {

QByteArray encodedAs(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Signature and IHDR of a PNG that claims width x height (8-bit RGB), with the right checksum; no pixels follow.
QByteArray pngHeaderClaiming(quint32 width, quint32 height, bool damagedChecksum = false)
{
    QByteArray chunk("IHDR");
    for (const quint32 side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((side >> shift) & 0xff));
    chunk.append("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xffffffffu;
    for (const char byte : chunk) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    crc = ~crc ^ (damagedChecksum ? 1u : 0u);
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xff));
    return png;
}

// One answer of the batch form: "STATUS REASON LENGTH", then LENGTH bytes.
struct Answer
{
    int status = -1, reason = -1;
    QByteArray text;
};

Answer askHeader(const QString& picture)
{
    QProcess converter;
    converter.start(binary("pictoreel-convert"), {"-header", "-batch"});
    Answer answer;
    if (!converter.waitForStarted())
        return answer;
    converter.write(QByteArray("-") + '\0' + QFile::encodeName(picture) + '\0');
    converter.closeWriteChannel();
    if (!converter.waitForFinished(20000) || converter.exitCode() != 0)
        return answer;
    const QByteArray out = converter.readAllStandardOutput();
    const qsizetype end = out.indexOf('\n');
    const QList<QByteArray> fields = out.left(end).split(' ');
    if (end < 0 || fields.size() != 3)
        return answer;
    answer.status = fields[0].toInt();
    answer.reason = fields[1].toInt();
    answer.text = out.mid(end + 1);
    return fields[2].toInt() == answer.text.size() ? answer : Answer();
}

} // namespace

void TestConvertKinds::headerQuestion_data()
{
    QTest::addColumn<QByteArray>("bytes");  // written to the picture file; "<folder>" makes a folder of it
    QTest::addColumn<int>("reason");        // PC_REASON_NONE: answered
    QTest::addColumn<QByteArray>("answer"); // the answer, or the start of the reason
    const QImage wide = gradient(64, 48, false);
    const QByteArray tiff6 = tiffOf(wide, {TiffLayout::Rgb, 8, COMPRESSION_NONE, ORIENTATION_RIGHTTOP});
    const QByteArray heic6 = heic(wide, 6), avifPlain = avif(wide), webpLossless = webpOf(wide, true, false);

    QTest::newRow("png") << encodedAs(wide, "PNG") << int(PC_REASON_NONE) << QByteArray("PNG 64 48");
    QTest::newRow("png header of 1 x 1 alone")
        << pngHeaderClaiming(1, 1) << int(PC_REASON_NONE) << QByteArray("PNG 1 1");
    QTest::newRow("jpeg") << encodedAs(wide, "JPEG") << int(PC_REASON_NONE) << QByteArray("JPEG 64 48");
    QTest::newRow("jpeg exif 6, turned") << jpegWithExif(exifOrientation(6), encodedAs(wide, "JPEG"))
                                         << int(PC_REASON_NONE) << QByteArray("JPEG 48 64");
    QTest::newRow("jpeg exif 3, not turned")
        << jpegWithExif(exifOrientation(3), encodedAs(wide, "JPEG")) << int(PC_REASON_NONE) << QByteArray("JPEG 64 48");
    // A large APP segment before the frame header, past the first bytes read.
    QByteArray padded = encodedAs(wide, "JPEG");
    for (int i = 0; i < 3; ++i)
        padded.insert(2, app1Segment(QByteArray(65000, 'x')));
    QTest::newRow("jpeg, frame header after 190 kB") << padded << int(PC_REASON_NONE) << QByteArray("JPEG 64 48");
    QTest::newRow("bmp") << encodedAs(wide, "BMP") << int(PC_REASON_NONE) << QByteArray("BMP 64 48");
    QTest::newRow("webp") << m_webp << int(PC_REASON_NONE) << QByteArray("WebP 64 48");
    QTest::newRow("webp exif 8, turned") << webpWithExif(webpLossless, wide.size(), exifOrientation(8))
                                         << int(PC_REASON_NONE) << QByteArray("WebP 48 64");
    QTest::newRow("tiff") << m_tiff << int(PC_REASON_NONE) << QByteArray("TIFF 64 48");
    QTest::newRow("tiff orientation 6, turned") << tiff6 << int(PC_REASON_NONE) << QByteArray("TIFF 48 64");
    QTest::newRow("heic rotated, turned") << heic6 << int(PC_REASON_NONE) << QByteArray("HEIC 48 64");
    QTest::newRow("avif") << avifPlain << int(PC_REASON_NONE) << QByteArray("AVIF 64 48");

    QTest::newRow("png claiming 100000 x 100000")
        << pngHeaderClaiming(100000, 100000) << int(PC_REASON_TOO_LARGE) << QByteArray("picture too large");
    QTest::newRow("heic storing 20000 x 20000")
        << withStoredSize(m_heic, 20000, 20000) << int(PC_REASON_TOO_LARGE) << QByteArray("picture too large");
    QTest::newRow("webp claiming 16000 x 16000")
        << losslessClaiming(webpLossless, 16000, 16000) << int(PC_REASON_TOO_LARGE) << QByteArray("picture too large");
    QTest::newRow("png with a damaged header")
        << pngHeaderClaiming(64, 48, true) << int(PC_REASON_CORRUPT) << QByteArray("corrupt PNG");
    QTest::newRow("jpeg cut in its header")
        << encodedAs(wide, "JPEG").left(30) << int(PC_REASON_TRUNCATED) << QByteArray("truncated JPEG header");
    QTest::newRow("tiff cut in its directory")
        << m_tiff.left(m_tiff.size() - 30) << int(PC_REASON_TRUNCATED) << QByteArray("truncated TIFF");
    QTest::newRow("heic cut short") << m_heic.left(m_heic.size() / 8) << int(PC_REASON_TRUNCATED)
                                    << QByteArray("truncated HEIC");
    QTest::newRow("empty") << QByteArray() << int(PC_REASON_UNKNOWN_KIND) << QByteArray("empty file");
    QTest::newRow("text") << QByteArray("not a picture\n") << int(PC_REASON_UNKNOWN_KIND)
                          << QByteArray("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture");
    QTest::newRow("a folder") << QByteArray("<folder>") << int(PC_REASON_UNREADABLE)
                              << QByteArray("not a regular file");
}

void TestConvertKinds::headerQuestion()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, reason);
    QFETCH(QByteArray, answer);
    QVERIFY(!bytes.isEmpty() || QByteArray(QTest::currentDataTag()) == "empty");
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("picture"));
    QVERIFY(bytes == "<folder>" ? QDir().mkdir(picture) : writeFile(picture, bytes));
    const Answer got = askHeader(picture);
    QCOMPARE(got.reason, reason);
    QCOMPARE(got.status, reason == PC_REASON_NONE ? int(PC_STATUS_DONE) : int(PC_STATUS_REFUSED));
    QVERIFY2(reason == PC_REASON_NONE ? got.text == answer : got.text.startsWith(answer), got.text.constData());
    // The single form says the same.
    QProcess alone;
    alone.start(binary("pictoreel-convert"), {"-header", picture});
    QVERIFY(alone.waitForFinished(20000));
    QCOMPARE(alone.exitCode(), got.status);
    QCOMPARE(alone.readAllStandardOutput(), reason == PC_REASON_NONE ? answer + '\n' : QByteArray());
}

// A run at the default size over a JPEG, a HEIC, a WebP and a PNG: the frame is the largest picture's, and every
// frame goes to the encoder through its pipe in one pass (the frame folder holds no file when the encoder starts,
// and the encoder reads the pipe).
void TestConvertKinds::everyKindStreamsInOnePass()
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics")), tools = dir.filePath(QStringLiteral("tools"));
    for (const char* sub : {"pics", "out", "work", "tools"})
        QVERIFY(QDir().mkpath(dir.filePath(QLatin1String(sub))));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("work")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY(!ffmpeg.isEmpty());
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    QVERIFY(writeFile(tools + QStringLiteral("/ffmpeg"),
                      "#!/bin/sh\nprev=; for a do [ \"$prev\" = -i ] && echo \"input $a\" >> '" + record.toUtf8() +
                          "'; prev=$a; done\nls -A temp | sed 's/^/file /' >> '" + record.toUtf8() + "'\nexec '" +
                          ffmpeg.toUtf8() + "' \"$@\"\n"));
    QVERIFY(QFile::setPermissions(tools + QStringLiteral("/ffmpeg"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QList<std::pair<QString, QByteArray>> files = {
        {"1.jpg", jpegWithExif(exifOrientation(6), encodedAs(gradient(80, 40, false), "JPEG"))}, // shown 40 x 80
        {"2.heic", m_heic},
        {"3.webp", m_webp},
        {"4.png", encodedAs(gradient(72, 52, false), "PNG")},
    };
    QStringList arguments{"--fast", "25", "--output-dir", dir.filePath(QStringLiteral("out")), "--"};
    for (const auto& [name, bytes] : files) {
        QVERIFY(writeFile(pics + QLatin1Char('/') + name, bytes));
        arguments << pics + QLatin1Char('/') + name;
    }
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("work")));
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(binary("pictoreel-cli"), arguments);
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("left out")), qPrintable(err));
    const VideoProbe video = probeVideo(dir.filePath(QStringLiteral("out/video.mp4")));
    QCOMPARE(video.frames, 4);
    // The largest by area is the PNG's 72 x 52 (3744 pixels; the JPEG as shown is 40 x 80, 3200).
    QCOMPARE(QSize(video.width, video.height), QSize(72, 52));
    QCOMPARE(QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{QStringLiteral("input jpg2avi.frames")});
}
