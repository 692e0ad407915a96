// SPDX-License-Identifier: MIT
// The formats and layouts decoded, EXIF orientation, and damaged or unsupported input refused.
#include "tst_convert.h"

namespace {

// BMP in every layout common writers use.
void addBmpRows(const QImage& smooth)
{
    // Colour counts of 2, 16 and 200 fit the 1-, 4- and 8-bit palettes. bmpPalette asserts that
    // the colours it finds fit in 1 << bitsPerPixel entries.
    const QImage two = patternImage(37, 23, 2, 1);
    const QImage sixteen = patternImage(37, 23, 16, 2);
    const QImage many = patternImage(41, 29, 200, 3);
    // One row: its tag, the picture that is written and expected back, and the layout makeBmp
    // writes it in.
    struct Bmp
    {
        const char* row;
        QImage image;
        BmpSpec spec;
    };
    const Bmp bmps[] = {
        {"bmp 1-bit bottom-up", two, {BmpLayout::Palette, 1, false}},
        {"bmp 1-bit top-down", two, {BmpLayout::Palette, 1, true}},
        {"bmp 4-bit bottom-up", sixteen, {BmpLayout::Palette, 4, false}},
        {"bmp 4-bit top-down", sixteen, {BmpLayout::Palette, 4, true}},
        {"bmp 8-bit bottom-up", many, {BmpLayout::Palette, 8, false}},
        {"bmp 8-bit top-down", many, {BmpLayout::Palette, 8, true}},
        {"bmp rle8", many, {BmpLayout::Rle8, 8, false}},
        {"bmp rle4", sixteen, {BmpLayout::Rle4, 4, false}},
        {"bmp 24-bit bottom-up", smooth, {BmpLayout::Rgb24, 24, false}},
        {"bmp 24-bit top-down", smooth, {BmpLayout::Rgb24, 24, true}},
        {"bmp 24-bit os/2 core header", smooth, {BmpLayout::Core24, 24, false}},
        {"bmp 32-bit bottom-up", smooth, {BmpLayout::Rgb32, 32, false}},
        {"bmp 32-bit top-down", smooth, {BmpLayout::Rgb32, 32, true}},
    };
    // Each of these rows expects back the very picture it wrote, at a PSNR floor of 40.
    for (const Bmp& bmp : bmps)
        QTest::newRow(bmp.row) << makeBmp(bmp.image, bmp.spec) << QStringLiteral("in.bmp") << bmp.image << 40.0;

    // 16-bit: the expectation is the 5/6-bit value scaled back up to 0..255.
    QImage quantised555(smooth.size(), QImage::Format_RGB32);
    QImage quantised565(smooth.size(), QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x) {
            const QRgb c = smooth.pixel(x, y);
            // up5 keeps the top five bits that packedPixels stores and rescales 0..31 to 0..255
            // with rounding: 200 >> 3 = 25, and (25 * 255 + 15) / 31 = 206.
            const auto up5 = [](int v) { return ((v >> 3) * 255 + 15) / 31; };
            // up6 does the same for the six green bits of 5-6-5: 200 >> 2 = 50, and (50 * 255 +
            // 31) / 63 = 202.
            const auto up6 = [](int v) { return ((v >> 2) * 255 + 31) / 63; };
            quantised555.setPixel(x, y, qRgb(up5(qRed(c)), up5(qGreen(c)), up5(qBlue(c))));
            quantised565.setPixel(x, y, qRgb(up5(qRed(c)), up6(qGreen(c)), up5(qBlue(c))));
        }
    // The 5-5-5 file is written bottom-up with compression 0. The 5-6-5 one below is top-down with
    // compression 3 and explicit masks, so both row orders are covered.
    QTest::newRow("bmp 16-bit 5-5-5") << makeBmp(smooth, {BmpLayout::Rgb16, 16, false}) << QStringLiteral("in.bmp")
                                      << quantised555 << 40.0;
    QTest::newRow("bmp 16-bit 5-6-5 bit fields")
        << makeBmp(smooth, {BmpLayout::Bitfields565, 16, true}) << QStringLiteral("in.bmp") << quantised565 << 40.0;
    // The v5 header carries an alpha mask. The expectation is the translucent picture composited
    // on white, so alpha is judged by its flattened result.
    const QImage translucent = gradientImage(45, 27, true);
    QTest::newRow("bmp 32-bit with alpha (v5 header)")
        << makeBmp(translucent, {BmpLayout::Argb32V5, 32, false}) << QStringLiteral("in.bmp")
        << compositedOnWhite(translucent) << 40.0;
}

// JPEG in: the reference is Qt's own decode of the same file.
// greyscale and cmyk are checked to have one and four components by the caller.
void addJpegRows(const QImage& photo, const QByteArray& jpeg420, const QByteArray& grey, const QByteArray& cmyk,
                 const QImage& cmykExpected)
{
    // Each expectation is QImage::fromData on the same bytes, so these rows check agreement with
    // Qt's decoder rather than closeness to photo.
    QTest::newRow("jpeg 4:2:0") << jpeg420 << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;
    // The same picture at quality 85 with progressive scan, so a multi-scan file is decoded.
    const QByteArray progressive = encoded(photo, "jpeg", 85, true);
    QTest::newRow("jpeg progressive") << progressive << QStringLiteral("in.jpg") << QImage::fromData(progressive)
                                      << 40.0;
    QTest::newRow("jpeg greyscale") << grey << QStringLiteral("in.jpg") << QImage::fromData(grey) << 40.0;
    // The CMYK expectation is computed by cmykJpeg from the CMYK values, and its floor is 35
    // rather than 40.
    QTest::newRow("jpeg cmyk") << cmyk << QStringLiteral("in.jpg") << cmykExpected << 35.0;
    // Damage libjpeg can step over is tolerated, as other viewers do; a missing end is not (see refusesBadInput).
    QTest::newRow("jpeg with bytes after its end")
        << jpeg420 + QByteArray(300, 'z') << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;
    // Three bytes go in at size() - 2, just ahead of the final two-byte end marker. The expected
    // picture is the undamaged file's decode.
    QByteArray extraneous = jpeg420;
    extraneous.insert(extraneous.size() - 2, QByteArray("\x00\x11\x22", 3));
    QTest::newRow("jpeg with stray bytes before its end marker")
        << extraneous << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;
}

// PNG cases beyond the suite.
void addPngRows(const QByteArray& png16)
{
    // A 16-bit RGBA file, compared with Qt's own decode composited on white.
    QTest::newRow("png 16-bit with alpha")
        << png16 << QStringLiteral("in.png") << compositedOnWhite(QImage::fromData(png16)) << 40.0;

    // The common PNG (8-bit RGB or RGBA, not interlaced) takes a quicker way than libspng's.
    const QImage large = gradientImage(701, 401, false);
    // The expected image is the source itself, so the quick way must reach 40 dB on an 8-bit RGB
    // file.
    QTest::newRow("png 8-bit rgb, the quick way")
        << encoded(large, "png") << QStringLiteral("large.png") << large << 40.0;
    const QImage largeTranslucent = gradientImage(640, 480, true);
    QTest::newRow("png 8-bit rgba, the quick way") << encoded(largeTranslucent, "png") << QStringLiteral("large.png")
                                                   << compositedOnWhite(largeTranslucent) << 40.0;
    // Others from a megapixel on go through libspng with a second thread decoding while the first encodes.
    const QImage deepLarge = gradientImage(1100, 1000, true).convertToFormat(QImage::Format_RGBA64);
    // 1100 x 1000 is 1.1 megapixels in RGBA64. That puts this 16-bit file past the megapixel mark,
    // and it is compared with Qt's decode composited on white.
    const QByteArray deepLargePng = encoded(deepLarge, "png");
    QTest::newRow("png 16-bit rgba decoded on its own thread")
        << deepLargePng << QStringLiteral("deep.png") << compositedOnWhite(QImage::fromData(deepLargePng)) << 40.0;

    // 16384 is the widest side expected to convert, and the refusal rows try 16385. Two rows of
    // one flat colour keep the file small.
    QImage widest(16384, 2, QImage::Format_RGB32);
    widest.fill(qRgb(10, 200, 30));
    QTest::newRow("png at the side limit") << encoded(widest, "png") << QStringLiteral("wide.png") << widest << 40.0;
}

// Content decides, the name does not.
void addMisnamedRows(const QByteArray& jpeg420, const QImage& smooth, const QByteArray& png16)
{
    // Each row pairs content with a name whose extension says something else, or nothing at all.
    // The expected picture is always that of the content.
    QTest::newRow("jpeg named .png") << jpeg420 << QStringLiteral("picture.png") << QImage::fromData(jpeg420) << 40.0;
    const QByteArray bmp24 = makeBmp(smooth, {BmpLayout::Rgb24, 24, false});
    QTest::newRow("bmp named .png") << bmp24 << QStringLiteral("picture.png") << smooth << 40.0;
    QTest::newRow("png named .bmp") << png16 << QStringLiteral("picture.bmp")
                                    << compositedOnWhite(QImage::fromData(png16)) << 40.0;
    QTest::newRow("no extension") << bmp24 << QStringLiteral("picture") << smooth << 40.0;
}

} // namespace

// Columns: the input file's bytes, the name it is written under, the picture expected from it, and
// the lowest PSNR accepted.
void TestConvert::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<double>("minPsnr");

    // smooth feeds the BMP and misnamed rows. jpeg420 and png16 are built once and shared between
    // the JPEG or PNG rows and the misnamed rows.
    const QImage smooth = gradientImage(53, 31, false);
    addBmpRows(smooth);
    const QImage photo = gradientImage(97, 61, false);
    const QByteArray jpeg420 = encoded(photo, "jpeg", 90);
    const QByteArray grey = encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90);
    // QVERIFY in a data function ends it on failure, so no later rows are added. The grey and cmyk
    // rows only make sense if those files really have one and four components, so that is checked
    // here rather than in addJpegRows.
    QVERIFY(parseJpeg(grey).components == 1);
    QImage cmykExpected;
    const QByteArray cmyk = cmykJpeg(64, 48, &cmykExpected);
    QVERIFY(parseJpeg(cmyk).components == 4);
    addJpegRows(photo, jpeg420, grey, cmyk, cmykExpected);
    const QImage deep = gradientImage(70, 50, true).convertToFormat(QImage::Format_RGBA64);
    const QByteArray png16 = encoded(deep, "png");
    addPngRows(png16);
    addMisnamedRows(jpeg420, smooth, png16);
}

// Runs once per row of decodes_data. expectConverted does the conversion and the comparison.
void TestConvert::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QImage, expected);
    QFETCH(double, minPsnr);
    expectConverted(bytes, name, expected, minPsnr);
}

namespace {

// Every orientation, stored little- and big-endian, and beside other APP1 segments.
void addOrientationRows(const QByteArray& jpeg)
{
    // Orientations 1 to 4 keep the stored 32 x 16 shape. 5 to 8 swap the axes, so their output is
    // 16 x 32.
    const QSize wide(32, 16);
    const QSize tall(16, 32);
    // layout lists the output's quadrant colours: top left, top right, bottom left, bottom right.
    // For 6, turning RGBY (R and G over B and Y) a quarter clockwise puts B top left, R top right,
    // Y bottom left and G bottom right, giving BRYG.
    struct Orientation
    {
        const char* row;
        quint16 value;
        QSize size;
        const char* layout;
    };
    const Orientation orientations[] = {
        {"1 as stored", 1, wide, "RGBY"},
        {"2 mirrored left to right", 2, wide, "GRYB"},
        {"3 upside down", 3, wide, "YBGR"},
        {"4 mirrored top to bottom", 4, wide, "BYRG"},
        {"5 mirrored along the main diagonal", 5, tall, "RBGY"},
        {"6 turned a quarter clockwise", 6, tall, "BRYG"},
        {"7 mirrored along the other diagonal", 7, tall, "YGBR"},
        {"8 turned a quarter anticlockwise", 8, tall, "GYRB"},
    };
    // Each orientation gets a little-endian (II) and a big-endian (MM) Exif block with otherwise
    // identical entries.
    for (const Orientation& o : orientations) {
        QTest::newRow(o.row) << withSegments(jpeg, exifApp1(exifTiff(o.value, false))) << o.size
                             << QByteArray(o.layout);
        QTest::newRow(qPrintable(QStringLiteral("%1, big-endian").arg(QLatin1String(o.row))))
            << withSegments(jpeg, exifApp1(exifTiff(o.value, true))) << o.size << QByteArray(o.layout);
    }
    // Without Exif, the stored layout is expected.
    QTest::newRow("no exif") << jpeg << wide << QByteArray("RGBY");
    // A non-Exif APP1 goes first, so the reader has to pass over it to find the Exif APP1 behind
    // it. The length of 42 includes the NUL inside the literal.
    const QByteArray xmp = app1Segment(QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42));
    QTest::newRow("6 after an xmp app1") << withSegments(jpeg, xmp + exifApp1(exifTiff(6, false))) << tall
                                         << QByteArray("BRYG");
}

// Damaged Exif blocks: the picture converts as stored, never crashes or reads past the segment.
void addDamagedExifRows(const QByteArray& jpeg)
{
    // exifTiff(6, false) is 44 bytes. Byte order is at 0, 42 at 2 and the directory offset at 4.
    // The entry count is at 8, the Make entry at 10 and the orientation entry at 22 (type at 24,
    // count at 26, value at 30). The next-directory offset is at 34 and the Make text at 38.
    const QSize wide(32, 16);
    const QByteArray good = exifTiff(6, false);
    // Overwrites bytes.size() bytes at the given offset, so the block keeps its length, then wraps
    // the result in an APP1. The hex values are little-endian, like good.
    const auto damaged = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray tiff = good;
        tiff.replace(at, bytes.size(), bytes);
        return withSegments(jpeg, exifApp1(tiff));
    };
    // Every damaged row expects the stored 32 x 16 RGBY picture, as if there were no Exif.
    const auto stored = [&](const char* row, const QByteArray& bytes) {
        QTest::newRow(row) << bytes << wide << QByteArray("RGBY");
    };
    // 28 bytes stop in the middle of the orientation entry that starts at 22.
    stored("exif: directory cut inside the orientation entry", withSegments(jpeg, exifApp1(good.left(28))));
    stored("exif: only the header", withSegments(jpeg, exifApp1(good.left(8))));
    stored("exif: no tiff at all", withSegments(jpeg, exifApp1({})));
    stored("exif: directory offset past the end", damaged(4, QByteArray::fromHex("f0ffffff")));
    stored("exif: directory offset 0xffffffff", damaged(4, QByteArray::fromHex("ffffffff")));
    stored("exif: directory offset inside the header", damaged(4, QByteArray::fromHex("02000000")));
    stored("exif: entry count 65535", damaged(8, QByteArray::fromHex("ffff")));
    // Three entries would put the third one at 34..45, past the end of the 44-byte block.
    stored("exif: entry count one too many", damaged(8, QByteArray::fromHex("0300")));
    stored("exif: unknown byte order", damaged(0, "IM"));
    stored("exif: wrong magic number", damaged(2, QByteArray::fromHex("2b00")));
    // 0 and 9 lie outside 1..8. Type 4 and a count of 2 break the single-SHORT form the
    // orientation entry is written in.
    stored("exif: orientation 0", damaged(30, QByteArray::fromHex("0000")));
    stored("exif: orientation 9", damaged(30, QByteArray::fromHex("0900")));
    stored("exif: orientation as a LONG", damaged(24, QByteArray::fromHex("0400")));
    stored("exif: orientation with 2 values", damaged(26, QByteArray::fromHex("02000000")));
}

} // namespace

void TestConvert::exifOrientation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    // The colours of the output's quadrants, top left, top right, bottom left, bottom right. Stored: "RGBY".
    QTest::addColumn<QByteArray>("layout");

    // Every row adds segments to, or damages segments of, the 32 x 16 quadrant picture encoded by
    // turboJpeg.
    const QByteArray jpeg = turboJpeg(quadrantImage());
    addOrientationRows(jpeg);
    addDamagedExifRows(jpeg);
}

void TestConvert::exifOrientation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QByteArray, layout);
    // The input and output live in a temporary directory that is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("photo.jpg"));
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(in, bytes));
    // A crash shows as an abnormal exit status. A nonzero exit code fails with the process's
    // stderr as the message.
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());

    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    // The size is checked from the JPEG header's fields here, and again below from Qt's decode.
    QCOMPARE(QSize(info.width, info.height), size);
    // Every pixel, not just the corners: a walk off by one row or column shows along the quadrants' edges.
    const QImage frame = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame.size(), size);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // The quadrant index 0..3 follows layout's order: the bottom half adds 2 and the right
            // half adds 1. For 16 x 32, pixel (10, 20) is bottom right, index 3.
            const int quadrant = (y < frame.height() / 2 ? 0 : 2) + (x < frame.width() / 2 ? 0 : 1);
            const QRgb want = quadrantColour(layout.at(quadrant));
            const QRgb got = frame.pixel(x, y);
            // The largest per-channel difference must stay within 24, which leaves room for JPEG
            // loss along the quadrant edges.
            const int off = qMax(qAbs(qRed(got) - qRed(want)),
                                 qMax(qAbs(qGreen(got) - qGreen(want)), qAbs(qBlue(got) - qBlue(want))));
            QVERIFY2(off <= 24, qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4 (%5)")
                                               .arg(x)
                                               .arg(y)
                                               .arg(got, 6, 16)
                                               .arg(want, 6, 16)
                                               .arg(QLatin1Char(layout.at(quadrant)))));
        }
}

namespace {

// PNG cut anywhere (png, one with alpha, and larger ones), or with damaged data.
void addCutPngRows(const QByteArray& png)
{
    // A cut at 1 or 8 leaves part or all of the 8-byte signature. 33 ends right after IHDR (8 + 4
    // + 4 + 13 + 4). size - 12 drops exactly the empty IEND chunk (length, type, CRC).
    const qsizetype pngCuts[] = {1, 8, 16, 33, 45, png.size() / 2, png.size() - 12, png.size() - 1};
    for (const qsizetype cut : pngCuts)
        QTest::newRow(qPrintable(QStringLiteral("png cut at %1 of %2").arg(cut).arg(png.size())))
            << png.left(cut) << QStringLiteral("cut.png") << QByteArray();

    // The same cuts on the quick way and where a second thread decodes: wherever the data ends, the conversion
    // fails.
    const QByteArray largePng = encoded(gradientImage(640, 480, false), "png");
    const QByteArray deepPng = encoded(gradientImage(1100, 1000, false).convertToFormat(QImage::Format_RGBA64), "png");
    // The same kinds of cut, placed in proportion to size, on an 8-bit 640 x 480 file and on a
    // 1100 x 1000 RGBA64 file.
    for (const QByteArray& whole : {largePng, deepPng}) {
        for (const qsizetype cut : {whole.size() / 3, whole.size() - 12, whole.size() - 1})
            QTest::newRow(qPrintable(QStringLiteral("larger png cut at %1 of %2").arg(cut).arg(whole.size())))
                << whole.left(cut) << QStringLiteral("cut.png") << QByteArray();
    }
    // A flipped bit in the image data: refused on either way (by the chunk's checksum or the stream's).
    QByteArray flipped = largePng;
    // XOR 0x10 flips one bit of the middle byte and leaves the file's length unchanged.
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x10);
    QTest::newRow("png with a damaged data chunk") << flipped << QStringLiteral("bad.png") << QByteArray("corrupt PNG");
}

// Files that are no picture of a known kind, and PNG headers claiming impossible sizes.
void addUnknownAndHugeRows()
{
    // Each row's reason is text expected in the refusal. The GIF row expects only the start of the
    // unknown-kind message.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("empty.png") << QByteArray("empty");
    QTest::newRow("text named .png") << QByteArray("this is not a picture\n") << QStringLiteral("notes.png")
                                     << QByteArray("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture");
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    QTest::newRow("gif named .png") << gif << QStringLiteral("anim.png") << QByteArray("not a PNG, JPEG, BMP");

    // pngClaiming writes an IHDR with these sides but a tiny fixed IDAT, so only the header's
    // claim is large.
    QTest::newRow("png 100000 x 100000") << pngClaiming(100000, 100000) << QStringLiteral("huge.png")
                                         << QByteArray("too large");
    // One more than the 16384 side accepted in addPngRows.
    QTest::newRow("png 16385 wide") << pngClaiming(16385, 10) << QStringLiteral("wide.png") << QByteArray("too large");
    // Each side is within 16384, but 10000 x 10001 = 100,010,000 pixels is over 100 million.
    QTest::newRow("png 10000 x 10001 (over 100 MP)")
        << pngClaiming(10000, 10001) << QStringLiteral("mp.png") << QByteArray("too large");
    QTest::newRow("png zero width") << pngClaiming(0, 10) << QStringLiteral("zero.png") << QByteArray();
}

// JPEG and BMP cut short, claiming impossible sizes, or of a depth not read.
void addJpegAndBmpRows()
{
    const QByteArray jpeg = encoded(gradientImage(97, 61, false), "jpeg", 90);
    QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2) << QStringLiteral("cut.jpg") << QByteArray();
    // Only the two-byte end marker is dropped. Unlike the trailing damage in addJpegRows, this is
    // refused.
    QTest::newRow("jpeg without end marker")
        << jpeg.left(jpeg.size() - 2) << QStringLiteral("cut.jpg") << QByteArray("Premature end");
    QTest::newRow("jpeg cut in header") << jpeg.left(40) << QStringLiteral("cut.jpg")
                                        << QByteArray("truncated JPEG header");
    QByteArray hugeJpeg = jpeg;
    // FFC0 is followed by a two-byte length and a one-byte precision, so the height is at sof + 5
    // and the width at sof + 7. Both become 20000. QVERIFY returns early if no such marker is
    // found.
    const qsizetype sof = hugeJpeg.indexOf("\xff\xc0");
    QVERIFY(sof > 0);
    qToBigEndian(quint16(20000), hugeJpeg.data() + sof + 5);
    qToBigEndian(quint16(20000), hugeJpeg.data() + sof + 7);
    QTest::newRow("jpeg 20000 x 20000") << hugeJpeg << QStringLiteral("huge.jpg") << QByteArray("too large");

    const QByteArray bmp = makeBmp(gradientImage(53, 31, false), {BmpLayout::Rgb24, 24, false});
    QTest::newRow("bmp cut in half") << bmp.left(bmp.size() / 2) << QStringLiteral("cut.bmp") << QByteArray("BMP");
    QTest::newRow("bmp cut in header") << bmp.left(20) << QStringLiteral("cut.bmp") << QByteArray("BMP");
    QByteArray hugeBmp = bmp;
    // Offset 18 is the width field: the 14-byte file header plus the 4-byte info header size.
    qToLittleEndian(quint32(100000), hugeBmp.data() + 18);
    QTest::newRow("bmp 100000 wide") << hugeBmp << QStringLiteral("huge.bmp") << QByteArray("too large");
    QByteArray rle = makeBmp(patternImage(41, 29, 200, 3), {BmpLayout::Rle8, 8, false});
    // Dropping the last 40 bytes removes the end-of-picture code along with the data of the last
    // rows.
    QTest::newRow("bmp rle8 cut short") << rle.left(rle.size() - 40) << QStringLiteral("cut.bmp") << QByteArray();
    QByteArray oddDepth = bmp;
    // Offset 28 is the bit count, after the size, width, height and planes fields.
    qToLittleEndian(quint16(7), oddDepth.data() + 28);
    QTest::newRow("bmp 7 bits per pixel") << oddDepth << QStringLiteral("odd.bmp") << QByteArray("unsupported");
}

} // namespace

void TestConvert::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason");

    // A 96 x 64 RGBA file. Requiring more than 200 bytes keeps every fixed cut in addCutPngRows
    // inside the file and below size / 2.
    const QByteArray png = encoded(gradientImage(96, 64, true), "png");
    QVERIFY(png.size() > 200);
    addCutPngRows(png);
    addUnknownAndHugeRows();
    addJpegAndBmpRows();
}

// expectRefused checks that the conversion is refused, and with each row's reason.
void TestConvert::refusesBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    expectRefused(bytes, name, reason);
}
