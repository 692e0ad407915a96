// SPDX-License-Identifier: MIT
// Running the converter, and the reference pictures its output is compared with.
#include "tst_convertkinds.h"

// Builds the path of a program inside the folder named by PICTOREEL_BIN_DIR; initTestCase checks
// that the converter found there is executable before any conversion runs.
QString binary(const char* name)
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QLatin1String(name));
}

// Runs the converter as a child process, with JPEG output and -truecolors always set, the caller's
// options after them, and the output and input paths last. A zero addressSpace, or kSanitized
// being set, runs it with no memory limit.
RunResult convert(const QString& in, const QString& out, rlim_t addressSpace, const QStringList& options)
{
    QProcess process;
    if (addressSpace && !kSanitized)
        process.setChildProcessModifier([addressSpace] {
            const struct rlimit limit = {addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        });
    process.start(binary("pictoreel-convert"),
                  QStringList{"-out", "jpeg", "-truecolors"} + options + QStringList{"-o", out, in});
    RunResult result;
    // A run still going after 20 seconds is killed and reaped, and the RunResult comes back
    // default-constructed, with no output read.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash or kill gives -2, which no normal exit code (0 to 255) can equal, so tests can tell
    // it apart from the converter's own failure codes.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Appends the value's two bytes low byte first: 0x0112 appends 0x12 then 0x01.
void appendLe16(QByteArray& bytes, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    bytes.append(b, 2);
}

// Appends four bytes low byte first: 8 becomes 08 00 00 00.
void appendLe32(QByteArray& bytes, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    bytes.append(b, 4);
}

// Every channel stays in range: red runs 40 to 219 across, green falls from 200 to just above 50
// down the picture, and blue runs 60 to 179. Alpha runs from 0 in the left column to 255 in the
// right one, and qMax keeps a one-pixel-wide picture from dividing by zero.
QImage gradient(int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = alpha ? (x * 255 / qMax(1, width - 1)) : 255;
            image.setPixel(
                x, y, qRgba(40 + x * 180 / width, 200 - y * 150 / height, (x + y) * 120 / (width + height) + 60, a));
        }
    return image;
}

QImage quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The quadrant index runs 0 to 3 for top-left, top-right, bottom-left and
            // bottom-right. With odd sizes the middle row and column fall in the bottom and right
            // halves; width 5 puts x = 2 on the right.
            const int q = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            static const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(230, 220, 30)};
            image.setPixel(x, y, colours[q]);
        }
    return image;
}

// Gives the colour that quadrants uses for each letter; any letter other than R, G or B gives the
// fourth, bottom-right colour.
QRgb quadrantColour(char letter)
{
    switch (letter) {
    case 'R':
        return qRgb(220, 30, 30);
    case 'G':
        return qRgb(30, 200, 30);
    case 'B':
        return qRgb(30, 30, 220);
    default:
        return qRgb(230, 220, 30);
    }
}

QImage onWhite(const QImage& image)
{
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            // Blends each channel over white with rounding: a = 90 and c = 200 give (18000 + 42075
            // + 127) / 255 = 236.
            const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            result.setPixel(x, y, qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p))));
        }
    return result;
}

// Compares only red, green and blue and ignores alpha. Pictures of different sizes score 0, and
// identical ones score 99 instead of infinity. Each channel off by one gives an mse of 1 and about
// 48.1 dB.
double psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d[3] = {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)};
            for (int c : d)
                sum += c * c;
        }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Builds a minimal little-endian TIFF: a header pointing to the first directory at offset 8, then
// one entry with tag 0x0112, type 3 (TIFF SHORT) and count 1. The value fills the first two bytes
// of its four-byte field, and a zero next-directory offset ends the chain. It is 26 bytes long, or
// 32 with the "Exif\0\0" prefix used in JPEG APP1 segments.
QByteArray exifOrientation(quint16 orientation, bool prefixed)
{
    QByteArray tiff = prefixed ? QByteArray("Exif\0\0", 6) : QByteArray();
    tiff += QByteArray("II*\0", 4);
    appendLe32(tiff, 8);
    appendLe16(tiff, 1);
    appendLe16(tiff, 0x0112);
    appendLe16(tiff, 3);
    appendLe32(tiff, 1);
    appendLe16(tiff, orientation);
    appendLe16(tiff, 0);
    appendLe32(tiff, 0);
    return tiff;
}

// The reference pictures are made once here and shared by the tests. An empty result from any
// encoder fails the whole case, so no test runs against a missing picture.
void TestConvertKinds::initTestCase()
{
    QVERIFY2(QFileInfo(binary("pictoreel-convert")).isExecutable(), qPrintable(binary("pictoreel-convert")));
    // Debian's libheif encodes HEIC with x265 and AVIF with aom; both are needed to make the pictures here.
    m_heic = heic(gradient(64, 48, false));
    m_avif = avif(gradient(64, 48, false));
    QVERIFY2(!m_heic.isEmpty(), "libheif cannot encode HEIC here (x265 plugin missing)");
    QVERIFY2(!m_avif.isEmpty(), "libheif cannot encode AVIF here (aom plugin missing)");
    m_webp = webpOf(gradient(64, 48, false), false, false);
    m_tiff = tiffOf(gradient(64, 48, false), {TiffLayout::Rgb, 8, COMPRESSION_ADOBE_DEFLATE});
    QVERIFY(!m_webp.isEmpty() && !m_tiff.isEmpty());
}

QTEST_GUILESS_MAIN(TestConvertKinds)
