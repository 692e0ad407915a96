// SPDX-License-Identifier: MIT
// Each kind decoded in its layouts, turned as it asks, or refused when damaged.
#include "tst_convertkinds.h"

namespace {

// WebP, lossy and lossless, with and without alpha.
void addWebpRows(const QImage& plain, const QImage& clear)
{
    // Each row holds the bytes, the file name the converter is given, the picture the frame must
    // match and the lowest PSNR in dB it must reach. The lossy rows get lower floors than the
    // lossless ones.
    QTest::newRow("webp lossy") << webpOf(plain, false, false) << "a.webp" << plain << 34.0;
    QTest::newRow("webp lossless") << webpOf(plain, true, false) << "a.webp" << plain << 45.0;
    // With alpha, the expected frame is onWhite(clear), because the converter must lay the
    // transparent band's colours over white.
    QTest::newRow("webp lossless with alpha, on white")
        << webpOf(clear, true, true) << "a.webp" << onWhite(clear) << 45.0;
    QTest::newRow("webp lossy with alpha, on white")
        << webpOf(clear, false, true) << "a.webp" << onWhite(clear) << 32.0;
}

// TIFF in its layouts, depths and compressions.
void addTiffRows(const QImage& plain, const QImage& clear)
{
    // One TIFF case: the row name, the encoder's settings, and whether the source is the gradient
    // with a transparent band.
    struct Tiff
    {
        const char* row;
        TiffSpec spec;
        bool alpha;
    };
    // Specs that give fewer fields keep TiffSpec's defaults (top-left orientation, strips). The
    // tiled deflate row writes orientation 1 itself only so that it can reach the tiled flag after
    // it.
    const Tiff tiffs[] = {
        {"tiff 8-bit rgb", {TiffLayout::Rgb, 8, COMPRESSION_NONE}, false},
        {"tiff 8-bit rgb, lzw", {TiffLayout::Rgb, 8, COMPRESSION_LZW}, false},
        {"tiff 8-bit rgb, deflate, tiled", {TiffLayout::Rgb, 8, COMPRESSION_ADOBE_DEFLATE, 1, true}, false},
        {"tiff 16-bit rgb", {TiffLayout::Rgb, 16, COMPRESSION_NONE}, false},
        {"tiff 16-bit rgb, deflate", {TiffLayout::Rgb, 16, COMPRESSION_ADOBE_DEFLATE}, false},
        {"tiff 8-bit cmyk", {TiffLayout::Cmyk, 8, COMPRESSION_NONE}, false},
        {"tiff 8-bit cmyk, lzw", {TiffLayout::Cmyk, 8, COMPRESSION_LZW}, false},
        {"tiff 16-bit cmyk", {TiffLayout::Cmyk, 16, COMPRESSION_NONE}, false},
        {"tiff 16-bit cmyk, deflate", {TiffLayout::Cmyk, 16, COMPRESSION_ADOBE_DEFLATE}, false},
        {"tiff 8-bit rgba, on white", {TiffLayout::Rgba, 8, COMPRESSION_NONE}, true},
        {"tiff 16-bit rgba, on white", {TiffLayout::Rgba, 16, COMPRESSION_LZW}, true},
    };
    // All eleven rows share the name a.tiff and a 42 dB floor. Each compares against onWhite of
    // its own source, so alpha and opaque rows take the same expected path.
    for (const Tiff& t : tiffs)
        QTest::newRow(t.row) << tiffOf(t.alpha ? clear : plain, t.spec) << "a.tiff" << onWhite(t.alpha ? clear : plain)
                             << 42.0;
    // A grey TIFF keeps only one value per pixel, so the reference is plain reduced through qGray.
    // It is still held as RGB32, because decodes requires a three-component frame.
    QImage grey(plain.size(), QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(plain.pixel(x, y));
            grey.setPixel(x, y, qRgb(g, g, g));
        }
    // Only layout and depth are set here; compression stays none and the picture is stored
    // unturned.
    QTest::newRow("tiff 16-bit grey") << tiffOf(plain, {TiffLayout::Grey, 16}) << "a.tiff" << grey << 42.0;
}

// HEIC and AVIF. The lossy coders keep 4:2:0 colour: flat areas come through well, the gradient's edges a little
// less.
void addHeifRows(const QImage& plain, const QImage& even, const QImage& evenClear, const QByteArray& evenAvif)
{
    // HEIC is checked at the even 64 x 48 and the odd 61 x 37. An odd size does not split evenly
    // under 4:2:0 colour, and decodes still requires the frame to come out at exactly 61 x 37.
    QTest::newRow("heic") << heic(even) << "a.heic" << even << 33.0;
    QTest::newRow("heic, odd size") << heic(plain) << "a.heic" << plain << 33.0;
    // heifOf is called directly because heic() has no alpha flag. The fields are, in order: HEVC,
    // orientation 1, no EXIF block, alpha.
    QTest::newRow("heic with alpha, on white")
        << heifOf(evenClear, {heif_compression_HEVC, 1, {}, true}) << "a.heic" << onWhite(evenClear) << 30.0;
    QTest::newRow("avif") << evenAvif << "a.avif" << even << 33.0;
    QTest::newRow("avif with alpha, on white") << avif(evenClear, 1, true) << "a.avif" << onWhite(evenClear) << 30.0;
}

// The content decides, never the name.
void addMisnamedRows(const QImage& even, const QByteArray& heicBytes, const QByteArray& avifBytes,
                     const QByteArray& webpBytes, const QByteArray& tiffBytes)
{
    // Every name carries a wrong extension. The expected picture is even (64 x 48), so the stored
    // member bytes must hold that gradient for these rows to pass.
    QTest::newRow("heic named .png") << heicBytes << "photo.png" << even << 33.0;
    QTest::newRow("avif named .jpg") << avifBytes << "photo.jpg" << even << 33.0;
    QTest::newRow("webp named .heic") << webpBytes << "photo.heic" << even << 34.0;
    QTest::newRow("tiff named .webp") << tiffBytes << "scan.webp" << even << 42.0;
    // The PNG is written into memory through a QBuffer, whose scope ends before png is used.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        even.save(&buffer, "PNG");
    }
    // The source is lossless, so the 42 dB floor measures only the loss in the JPEG frame the
    // converter writes.
    QTest::newRow("png named .tiff") << png << "scan.tiff" << even << 42.0;
}

} // namespace

// WebP and TIFF rows use the odd 61 x 37 gradient. HEIF and misnamed rows use the even 64 x 48
// one, except the odd-size HEIC row.
void TestConvertKinds::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<double>("minPsnr");

    const QImage plain = gradient(61, 37, false);
    const QImage clear = gradient(61, 37, true);
    const QImage even = gradient(64, 48, false);
    const QImage evenClear = gradient(64, 48, true);
    addWebpRows(plain, clear);
    addTiffRows(plain, clear);
    addHeifRows(plain, even, evenClear, m_avif);
    addMisnamedRows(even, m_heic, m_avif, m_webp, m_tiff);
}

// Writes the row's bytes under its name in a fresh temporary folder, runs the converter once
// without a memory cap, and reads frame.jpg back as JPEG.
void TestConvertKinds::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QImage, expected);
    QFETCH(double, minPsnr);
    // heifOf returns nothing when libheif lacks the encoder; that case fails here instead of
    // converting an empty file.
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString in = dir.filePath(name), out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY2(result.err.isEmpty(), result.err.constData()); // no library chatter on stderr
    const QImage frame = QImage::fromData(readFile(out), "JPEG");
    QCOMPARE(frame.size(), expected.size());
    QCOMPARE(frame.format(), QImage::Format_RGB32); // three components, no grey frame for a grey TIFF's sake
    // Both pictures are brought to RGB32 first, so the score does not depend on either one's
    // stored format, such as the alpha of an onWhite result.
    const double quality =
        psnr(frame.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(quality >= minPsnr, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
}

// Each layout is the frame's quadrant letters read row by row. For EXIF 6, the stored RGBY (R G
// over B Y, 64 x 32) turned a quarter clockwise gives 32 x 64 with B R over Y G, which is "BRYG".
void TestConvertKinds::orientation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    // The colours of the frame's quadrants, top left, top right, bottom left, bottom right. Stored: "RGBY".
    QTest::addColumn<QByteArray>("layout");

    const QImage stored = quadrants();
    const QSize wide(64, 32), tall(32, 64);
    const QByteArray lossless = webpOf(stored, true, false);
    QTest::newRow("webp, no exif") << lossless << wide << QByteArray("RGBY");
    QTest::newRow("webp exif 6") << webpWithExif(lossless, wide, exifOrientation(6)) << tall << QByteArray("BRYG");
    QTest::newRow("webp exif 3") << webpWithExif(lossless, wide, exifOrientation(3)) << wide << QByteArray("YBGR");
    QTest::newRow("webp exif 8, Exif-prefixed block")
        << webpWithExif(lossless, wide, exifOrientation(8, true)) << tall << QByteArray("GYRB");
    // Twelve bytes leave the EXIF block incomplete. The converter must ignore it and keep the
    // picture as stored, not refuse the file.
    QTest::newRow("webp exif block cut short")
        << webpWithExif(lossless, wide, exifOrientation(6).left(12)) << wide << QByteArray("RGBY");

    // The same turns as WebP give the same layouts. Orientation 4 flips top to bottom (RGBY
    // becomes BYRG), and 5 swaps rows and columns (RGBY becomes RBGY).
    QTest::newRow("tiff orientation 6") << tiffOf(stored, {TiffLayout::Rgb, 8, COMPRESSION_NONE, 6}) << tall
                                        << QByteArray("BRYG");
    QTest::newRow("tiff orientation 3") << tiffOf(stored, {TiffLayout::Rgb, 8, COMPRESSION_LZW, 3}) << wide
                                        << QByteArray("YBGR");
    QTest::newRow("tiff orientation 4, tiled")
        << tiffOf(stored, {TiffLayout::Rgb, 8, COMPRESSION_NONE, 4, true}) << wide << QByteArray("BYRG");
    QTest::newRow("tiff orientation 5") << tiffOf(stored, {TiffLayout::Rgb, 16, COMPRESSION_NONE, 5}) << tall
                                        << QByteArray("RBGY");

    // HEIF turns by its container's boxes (irot, imir); its EXIF block is never applied on top of them.
    QTest::newRow("heic irot 6") << heic(stored, 6) << tall << QByteArray("BRYG");
    QTest::newRow("heic irot 3") << heic(stored, 3) << wide << QByteArray("YBGR");
    // imir 2 mirrors left to right, so R G over B Y becomes G R over Y B.
    QTest::newRow("heic imir 2") << heic(stored, 2) << wide << QByteArray("GRYB");
    QTest::newRow("heic irot 6 and exif 6: turned once")
        << heic(stored, 6, exifOrientation(6)) << tall << QByteArray("BRYG");
    QTest::newRow("heic exif 6 alone: a record, not applied")
        << heic(stored, 1, exifOrientation(6)) << wide << QByteArray("RGBY");
    QTest::newRow("avif irot 8") << avif(stored, 8) << tall << QByteArray("GYRB");
}

// The input is named "photo" with no extension, so only the content can pick the decoder.
void TestConvertKinds::orientation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QByteArray, layout);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("photo")), out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QImage frame = QImage::fromData(readFile(out), "JPEG");
    QCOMPARE(frame.size(), size);
    // Each quadrant away from its edges, where the lossy coders blur the colours into each other.
    const int w = frame.width(), h = frame.height();
    // Pixels within 3 of an edge or 4 of a centre line are skipped. At 64 x 32, x runs 3 to 60
    // without 29 to 35, and y runs 3 to 28 without 13 to 19.
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            if (qAbs(x - w / 2) < 4 || qAbs(y - h / 2) < 4)
                continue;
            // The index is 0 or 1 for the top half and 2 or 3 for the bottom half, left before
            // right, matching the layout string's order.
            const char letter = layout.at((y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1));
            const QRgb want = quadrantColour(letter), got = frame.pixel(x, y);
            // off is the largest of the three channel differences. Up to 30 is allowed for the
            // drift of the lossy coders.
            const int off = qMax(qAbs(qRed(got) - qRed(want)),
                                 qMax(qAbs(qGreen(got) - qGreen(want)), qAbs(qBlue(got) - qBlue(want))));
            QVERIFY2(off <= 30, qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4 (%5)")
                                               .arg(x)
                                               .arg(y)
                                               .arg(got, 6, 16)
                                               .arg(want, 6, 16)
                                               .arg(QLatin1Char(letter))));
        }
}

// Brought to a fixed frame as the other kinds are: the kinds read from the open file take the same way.

void TestConvertKinds::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason");

    // One kind to damage: its name for rows and file extension, its good bytes, and the reason a
    // cut-short copy must give.
    struct Kind
    {
        const char* name;
        QByteArray bytes;
        QByteArray truncated; // the reason for a file cut short
    };
    const Kind kinds[] = {{"heic", m_heic, "truncated HEIC"},
                          {"avif", m_avif, "truncated AVIF"},
                          {"webp", m_webp, "truncated WebP"},
                          {"tiff", m_tiff, "truncated TIFF"}};
    for (const Kind& k : kinds) {
        const qsizetype size = k.bytes.size();
        // Each file is cut at 12 bytes, at 40, at half, and one byte short. The row name carries
        // the cut and the full size, and every cut must report "truncated" plus the kind.
        for (const qsizetype cut : {qsizetype(12), qsizetype(40), size / 2, size - 1})
            QTest::newRow(qPrintable(QStringLiteral("%1 cut at %2 of %3").arg(k.name).arg(cut).arg(size)))
                << k.bytes.left(cut) << QStringLiteral("cut.%1").arg(k.name) << k.truncated;
        // Whatever fills the picture's data instead: refused with a reason (never a crash or a hang).
        QByteArray scrambled = k.bytes;
        // Every seventh byte from a third of the way in is XORed with 0x5a, leaving the first
        // third as written. Only the common prefix of the reason is required.
        for (qsizetype i = size / 3; i < size; i += 7)
            scrambled[i] = char(scrambled.at(i) ^ 0x5a);
        QTest::newRow(qPrintable(QStringLiteral("%1 with scrambled data").arg(k.name)))
            << scrambled << QStringLiteral("bad.%1").arg(k.name) << QByteArray("pictoreel-convert: ");
    }

    // Sizes over the limits, refused from the header before the pixels are decoded.
    QTest::newRow("heic claiming 20000 x 20000")
        << withStoredSize(m_heic, 20000, 20000) << "huge.heic" << QByteArray("too large");
    // 12000 x 9000 is 108,000,000 pixels, while neither side alone is as large as the 20000 of the
    // row above.
    QTest::newRow("heic claiming 12000 x 9000 (over 100 MP)")
        << withStoredSize(m_heic, 12000, 9000) << "huge.heic" << QByteArray("too large");
    // One side of 16385 with the other only 8, so the area is small and the side length alone must
    // trip the limit.
    QTest::newRow("avif claiming 16385 x 8")
        << withStoredSize(m_avif, 16385, 8) << "huge.avif" << QByteArray("too large");
    QTest::newRow("webp 16384 x 16384") << losslessClaiming(webpOf(gradient(16, 8, false), true, false), 16384, 16384)
                                        << "huge.webp" << QByteArray("too large");
    // The VP8X canvas says 640 x 480, unlike the stored picture, and this must be named as
    // corrupt, not as too large.
    QTest::newRow("webp canvas unlike its picture")
        << webpWithExif(m_webp, QSize(640, 480), exifOrientation(1)) << "odd.webp" << QByteArray("corrupt WebP");
    // A single row keeps the area at 20000 pixels, so the width alone must trip the limit.
    QImage wide(20000, 1, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    QTest::newRow("tiff 20000 wide") << tiffOf(wide, {TiffLayout::Rgb, 8, COMPRESSION_ADOBE_DEFLATE}) << "wide.tiff"
                                     << QByteArray("too large");

    // Relatives that are no pictures read here.
    QByteArray video = m_heic;
    // Offset 8 is the major brand of the leading ftyp box; it follows the box's big-endian size
    // and its type.
    video.replace(8, 4, "isom");
    // The compatible brands run from offset 16 to the end of the box, whose length is its first
    // four bytes read big-endian. Each one becomes "mp42", so no HEIF brand is left.
    for (qsizetype at = 16; at + 4 <= qFromBigEndian<quint32>(video.constData()); at += 4)
        video.replace(at, 4, "mp42");
    QTest::newRow("mp4 named .heic") << video << "clip.heic"
                                     << QByteArray("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF");
    QByteArray wave = m_webp;
    // Offset 8 of a RIFF file is its form type; with "WAVE" there, the file is RIFF but not WebP.
    wave.replace(8, 4, "WAVE");
    QTest::newRow("wav named .webp") << wave << "sound.webp" << QByteArray("not a PNG, JPEG, BMP");
    // What libtiff cannot bring to RGB is named as such.
    TiffSpec floats{TiffLayout::Rgb, 32};
    QTest::newRow("tiff 32-bit samples") << tiffOf(gradient(16, 8, false), floats) << "deep.tiff"
                                         << QByteArray("unsupported TIFF");
}

// A refusal must exit with 1 and print one line. That line starts with the program name and the
// input path in its encoded form, then contains the row's reason.
void TestConvertKinds::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString in = dir.filePath(name), out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitCode, 1);
    // One line: the file and why.
    QVERIFY2(result.err.startsWith("pictoreel-convert: " + QFile::encodeName(in) + ": ") && result.err.count('\n') == 1,
             result.err.constData());
    QVERIFY2(result.err.contains(reason), result.err.constData());
    // A refused file leaves no frame behind, not even a partly written one.
    QVERIFY(!QFile::exists(out));
}
