// SPDX-License-Identifier: MIT
// Black-box tests of pictoreel-convert: every case runs the real executable with an argument list and checks the
// file it leaves behind (or that it leaves none) against a reference decode made with QImage.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>

#include "SmallDisk.h"

namespace {

struct RunResult
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

QString converterPath()
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QStringLiteral("pictoreel-convert"));
}

// A run that has not ended after timeoutMs is killed and comes back with exit code -1.
RunResult run(const QStringList& arguments, const QString& workingDirectory = {}, int timeoutMs = 60000)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(converterPath(), arguments);
    RunResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult convert(const QString& in, const QString& out, const QString& workingDirectory = {}, int timeoutMs = 60000)
{
    return run(
        {QStringLiteral("-out"), QStringLiteral("jpeg"), QStringLiteral("-truecolors"), QStringLiteral("-o"), out, in},
        workingDirectory, timeoutMs);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What the frame header of a JPEG says; enough to tell a 3-component 4:4:4 picture from anything else.
struct JpegInfo
{
    bool valid = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool fullResolutionChroma = false;
    int lumaSampling = 0; // the first component's sampling factors, as stored (0x11 for 4:4:4, 0x22 for 4:2:0)
};

JpegInfo parseJpeg(const QByteArray& bytes)
{
    JpegInfo info;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8)
        return info;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xff)
            return info;
        const uchar marker = d[pos + 1];
        if (marker == 0xff) {
            ++pos;
            continue;
        }
        const int length = qFromBigEndian<quint16>(d + pos + 2);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (pos + 10 > size)
                return info;
            info.height = qFromBigEndian<quint16>(d + pos + 5);
            info.width = qFromBigEndian<quint16>(d + pos + 7);
            info.components = d[pos + 9];
            info.fullResolutionChroma = pos + 10 + 3 * info.components <= size;
            info.lumaSampling = info.fullResolutionChroma ? d[pos + 11] : 0;
            for (int c = 0; c < info.components && info.fullResolutionChroma; ++c)
                info.fullResolutionChroma = d[pos + 10 + 3 * c + 1] == 0x11;
            info.valid = bytes.endsWith("\xff\xd9");
            return info;
        }
        pos += 2 + length;
    }
    return info;
}

QImage compositedOnWhite(const QImage& source)
{
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage result(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            dst[x] = qRgb(over(qRed(src[x])), over(qGreen(src[x])), over(qBlue(src[x])));
        }
    }
    return result;
}

// The PNG suite's pictures as a correct decoder sees them, composited on white. Qt 6.4 garbles 16-bit truecolour
// pictures with a tRNS colour key, so for those the key is applied here to Qt's decode of the file without tRNS.
QImage pngReference(const QString& path)
{
    const QByteArray png = readFile(path);
    QByteArray withoutKey = png.left(8);
    QByteArray key;
    bool rgb16 = false;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + pos);
        const QByteArray type = png.mid(pos + 4, 4);
        if (type == "IHDR")
            rgb16 = png.at(pos + 16) == 16 && png.at(pos + 17) == 2;
        if (type == "tRNS")
            key = png.mid(pos + 8, length);
        else
            withoutKey.append(png.mid(pos, 12 + length));
        pos += 12 + length;
    }
    if (!rgb16 || key.size() != 6)
        return compositedOnWhite(QImage::fromData(png, "PNG"));

    const QImage opaque = QImage::fromData(withoutKey, "PNG").convertToFormat(QImage::Format_RGBX64);
    const auto k = [&](int i) { return qFromBigEndian<quint16>(key.constData() + 2 * i); };
    QImage result(opaque.size(), QImage::Format_RGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgba64*>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgba64 c = src[x];
            const bool keyed = c.red() == k(0) && c.green() == k(1) && c.blue() == k(2);
            result.setPixel(x, y, keyed ? qRgb(255, 255, 255) : c.toArgb32());
        }
    }
    return result;
}

// Peak signal-to-noise ratio over R, G and B; 99 for identical pictures.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// ---- PNG and BMP files made byte by byte -------------------------------------------------------------------

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBe32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendLe16(QByteArray& bytes, quint16 value)
{
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

void appendLe32(QByteArray& bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& payload)
{
    appendBe32(png, quint32(payload.size()));
    const QByteArray typed = QByteArray(type) + payload;
    png.append(typed);
    appendBe32(png, crc32(typed));
}

// A well-formed PNG whose header claims width x height (8-bit RGB) over a token IDAT: only the header is honest.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", QByteArray::fromHex("789c636000000001000100"));
    appendChunk(png, "IEND", {});
    return png;
}

enum class BmpLayout { Palette, Rle8, Rle4, Rgb16, Bitfields565, Rgb24, Rgb32, Argb32V5, Core24 };

struct BmpSpec
{
    BmpLayout layout;
    int bitsPerPixel;
    bool topDown;
};

// Encodes `image` (whose colours must fit the layout) as a BMP the way common writers lay it out.
QByteArray makeBmp(const QImage& image, BmpSpec spec)
{
    const int w = image.width();
    const int h = image.height();
    const int bpp = spec.bitsPerPixel;
    QList<QRgb> palette;
    QHash<QRgb, int> indexOf;
    const bool indexed =
        spec.layout == BmpLayout::Palette || spec.layout == BmpLayout::Rle8 || spec.layout == BmpLayout::Rle4;
    if (indexed) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!indexOf.contains(image.pixel(x, y))) {
                    indexOf.insert(image.pixel(x, y), int(palette.size()));
                    palette.append(image.pixel(x, y));
                }
        Q_ASSERT(palette.size() <= (1 << bpp));
    }
    const auto index = [&](int x, int y) { return indexOf.value(image.pixel(x, y)); };
    const auto fileRow = [&](int r) { return spec.topDown ? r : h - 1 - r; };

    QByteArray pixels;
    quint32 compression = 0;
    if (spec.layout == BmpLayout::Rle8 || spec.layout == BmpLayout::Rle4) {
        const bool rle4 = spec.layout == BmpLayout::Rle4;
        compression = rle4 ? 2 : 1;
        for (int r = 0; r < h; ++r) {
            const int y = fileRow(r);
            int x = 0;
            while (x < w) {
                int run = 1;
                while (x + run < w && run < 255 && index(x + run, y) == index(x, y))
                    ++run;
                if (run >= 3 || rle4) {
                    pixels.append(char(run));
                    pixels.append(char(rle4 ? (index(x, y) << 4 | index(x, y)) : index(x, y)));
                    x += run;
                    continue;
                }
                // Absolute mode for a stretch of changing colours, padded to 16 bits.
                int literal = 0;
                while (x + literal < w && literal < 255) {
                    int ahead = 1;
                    while (x + literal + ahead < w && ahead < 3 &&
                           index(x + literal + ahead, y) == index(x + literal, y))
                        ++ahead;
                    if (ahead >= 3)
                        break;
                    ++literal;
                }
                if (literal < 3) {
                    pixels.append(char(1));
                    pixels.append(char(index(x, y)));
                    ++x;
                    continue;
                }
                pixels.append(char(0));
                pixels.append(char(literal));
                for (int i = 0; i < literal; ++i)
                    pixels.append(char(index(x + i, y)));
                if (literal & 1)
                    pixels.append(char(0));
                x += literal;
            }
            pixels.append("\x00\x00", 2);
        }
        pixels.append("\x00\x01", 2);
    } else {
        const int stride = (w * bpp + 31) / 32 * 4;
        for (int r = 0; r < h; ++r) {
            const int y = fileRow(r);
            QByteArray row(stride, '\0');
            auto* out = reinterpret_cast<uchar*>(row.data());
            for (int x = 0; x < w; ++x) {
                const QRgb c = image.pixel(x, y);
                switch (spec.layout) {
                case BmpLayout::Palette: {
                    const int perByte = 8 / bpp;
                    out[x / perByte] |= uchar(index(x, y) << ((perByte - 1 - x % perByte) * bpp));
                    break;
                }
                case BmpLayout::Rgb16:
                    qToLittleEndian(quint16((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3), out + 2 * x);
                    break;
                case BmpLayout::Bitfields565:
                    qToLittleEndian(quint16((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | qBlue(c) >> 3), out + 2 * x);
                    break;
                case BmpLayout::Rgb24:
                case BmpLayout::Core24:
                    out[3 * x] = uchar(qBlue(c));
                    out[3 * x + 1] = uchar(qGreen(c));
                    out[3 * x + 2] = uchar(qRed(c));
                    break;
                case BmpLayout::Rgb32:
                    qToLittleEndian(quint32(c & 0xffffff), out + 4 * x);
                    break;
                case BmpLayout::Argb32V5:
                    qToLittleEndian(quint32(c), out + 4 * x);
                    break;
                default:
                    break;
                }
            }
            pixels.append(row);
        }
        if (spec.layout == BmpLayout::Bitfields565 || spec.layout == BmpLayout::Argb32V5)
            compression = 3;
    }

    const bool core = spec.layout == BmpLayout::Core24;
    const quint32 headerSize = core ? 12 : spec.layout == BmpLayout::Argb32V5 ? 124 : 40;
    QByteArray masks;
    if (spec.layout == BmpLayout::Bitfields565) {
        appendLe32(masks, 0xf800);
        appendLe32(masks, 0x07e0);
        appendLe32(masks, 0x001f);
    }
    QByteArray paletteBytes;
    for (const QRgb c : palette) {
        paletteBytes.append(char(qBlue(c)));
        paletteBytes.append(char(qGreen(c)));
        paletteBytes.append(char(qRed(c)));
        paletteBytes.append('\0');
    }
    const quint32 offset = 14 + headerSize + quint32(masks.size() + paletteBytes.size());

    QByteArray header;
    header.append("BM");
    appendLe32(header, offset + quint32(pixels.size()));
    appendLe32(header, 0);
    appendLe32(header, offset);
    appendLe32(header, headerSize);
    if (core) {
        appendLe16(header, quint16(w));
        appendLe16(header, quint16(h));
        appendLe16(header, 1);
        appendLe16(header, quint16(bpp));
    } else {
        appendLe32(header, quint32(w));
        appendLe32(header, quint32(spec.topDown ? -h : h));
        appendLe16(header, 1);
        appendLe16(header, quint16(bpp));
        appendLe32(header, compression);
        appendLe32(header, quint32(pixels.size()));
        appendLe32(header, 2835);
        appendLe32(header, 2835);
        appendLe32(header, quint32(palette.size()));
        appendLe32(header, 0);
        if (headerSize == 124) {
            appendLe32(header, 0x00ff0000);
            appendLe32(header, 0x0000ff00);
            appendLe32(header, 0x000000ff);
            appendLe32(header, 0xff000000);
            header.append("BGRs", 4);
            header.append(QByteArray(124 - 40 - 20, '\0'));
        }
    }
    return header + masks + paletteBytes + pixels;
}

// A picture with `colours` distinct colours in blocks and stripes, odd-sized so that row padding matters.
QImage patternImage(int width, int height, int colours, int seed)
{
    QRandomGenerator random{quint32(seed)};
    QList<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table.append(qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, table[((x / 5) + (y / 3) * 7 + (x * y) % 3) % colours]);
    return image;
}

QImage gradientImage(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), (x + y) % 256,
                                 alpha ? (x * 7 + y * 3) % 256 : 255));
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A CMYK JPEG in Adobe's inverted convention, plus the RGB it stands for.
QByteArray cmykJpeg(int width, int height, QImage* expected)
{
    QByteArray cmyk(width * height * 4, '\0');
    *expected = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* p = reinterpret_cast<uchar*>(cmyk.data()) + 4 * (y * width + x);
            p[0] = uchar(255 - x * 255 / (width - 1));
            p[1] = uchar(255 - y * 255 / (height - 1));
            p[2] = uchar(200);
            p[3] = uchar(255 - (x + y) % 64);
            const auto rgb = [&](int c) { return (c * p[3] + 127) / 255; };
            expected->setPixel(x, y, qRgb(rgb(p[0]), rgb(p[1]), rgb(p[2])));
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    QByteArray result;
    if (tjCompress2(tj, reinterpret_cast<const uchar*>(cmyk.constData()), width, 0, height, TJPF_CMYK, &jpeg, &size,
                    TJSAMP_444, 98, 0) == 0)
        result = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return result;
}

// ---- EXIF orientation ----------------------------------------------------------------------------------------

// Four flat quadrants, red and green over blue and yellow, each 16 x 8 so that they fill whole 8 x 8 blocks and come
// through a quality-100 4:4:4 JPEG nearly unchanged. Turned by a quarter, the quadrants still fill whole blocks.
QImage quadrantImage()
{
    QImage image(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y,
                           y < 8 ? (x < 16 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                 : (x < 16 ? qRgb(0, 0, 255) : qRgb(255, 255, 0)));
    return image;
}

QRgb quadrantColour(char letter)
{
    switch (letter) {
    case 'R':
        return qRgb(255, 0, 0);
    case 'G':
        return qRgb(0, 255, 0);
    case 'B':
        return qRgb(0, 0, 255);
    default:
        return qRgb(255, 255, 0);
    }
}

// The picture as TurboJPEG writes it at quality 100 with 4:4:4 sampling: no APP1 of its own.
QByteArray turboJpeg(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    QByteArray result;
    if (tjCompress2(tj, rgb.constBits(), rgb.width(), int(rgb.bytesPerLine()), rgb.height(), TJPF_RGB, &jpeg, &size,
                    TJSAMP_444, 100, 0) == 0)
        result = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return result;
}

void appendTiff16(QByteArray& bytes, quint16 value, bool bigEndian)
{
    char buffer[2];
    bigEndian ? qToBigEndian(value, buffer) : qToLittleEndian(value, buffer);
    bytes.append(buffer, 2);
}

void appendTiff32(QByteArray& bytes, quint32 value, bool bigEndian)
{
    char buffer[4];
    bigEndian ? qToBigEndian(value, buffer) : qToLittleEndian(value, buffer);
    bytes.append(buffer, 4);
}

// The TIFF structure of an Exif block as cameras write it: header, IFD0 at offset 8 with a Make entry (pointing to
// its text after the directory) and then Orientation, one SHORT. Offsets for damaging it: IFD0's offset at 4, its
// entry count at 8, the Orientation entry at 22 (type at 24, value at 30).
QByteArray exifTiff(quint16 orientation, bool bigEndian)
{
    QByteArray tiff(bigEndian ? "MM" : "II");
    appendTiff16(tiff, 42, bigEndian);
    appendTiff32(tiff, 8, bigEndian);
    appendTiff16(tiff, 2, bigEndian);
    appendTiff16(tiff, 0x010f, bigEndian); // Make: ASCII, 6 bytes after the directory
    appendTiff16(tiff, 2, bigEndian);
    appendTiff32(tiff, 6, bigEndian);
    appendTiff32(tiff, 8 + 2 + 2 * 12 + 4, bigEndian);
    appendTiff16(tiff, 0x0112, bigEndian); // Orientation: SHORT, 1 value, in the entry itself
    appendTiff16(tiff, 3, bigEndian);
    appendTiff32(tiff, 1, bigEndian);
    appendTiff16(tiff, orientation, bigEndian);
    appendTiff16(tiff, 0, bigEndian);
    appendTiff32(tiff, 0, bigEndian); // no IFD1
    tiff.append("Maker\0", 6);
    return tiff;
}

QByteArray app1(const QByteArray& payload)
{
    QByteArray segment("\xff\xe1", 2);
    char length[2];
    qToBigEndian(quint16(2 + payload.size()), length);
    return segment + QByteArray(length, 2) + payload;
}

// The JPEG with the segments put right after its SOI marker.
QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray exifApp1(const QByteArray& tiff)
{
    return app1(QByteArray("Exif\0\0", 6) + tiff);
}

} // namespace

class TestConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pngSuite_data();
    void pngSuite();
    void corruptPngSuite_data();
    void corruptPngSuite();

    void decodes_data();
    void decodes();
    void exifOrientation_data();
    void exifOrientation();
    void refusesBadInput_data();
    void refusesBadInput();

    void blackEndFrameBitmap();
    void hostileNames_data();
    void hostileNames();
    void commandLine_data();
    void commandLine();
    void batchForm();
    void halvedChroma_data();
    void halvedChroma();
    void batchFormRefusesATruncatedRequest();
    void outputHandling();
    void refusesSpecialFiles_data();
    void refusesSpecialFiles();
    void fullDisk();
    void fuzzRegressions_data();
    void fuzzRegressions();

private:
    // Converts `bytes` saved as `name` and checks a 3-component 4:4:4 JPEG of expected's size close to expected.
    void expectConverted(const QByteArray& bytes, const QString& name, const QImage& expected, double minPsnr);
    // Converts `bytes` saved as `name` and checks the refusal: exit 1, one stderr line naming the file, no output.
    void expectRefused(const QByteArray& bytes, const QString& name, const QByteArray& reasonPart);

    QString m_suite;
};

void TestConvert::initTestCase()
{
    QVERIFY2(QFileInfo(converterPath()).isExecutable(), qPrintable(converterPath()));
    m_suite = qEnvironmentVariable("PICTOREEL_PNGSUITE");
    QVERIFY2(QDir(m_suite).exists(), qPrintable(m_suite));
}

void TestConvert::pngSuite_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = QDir(m_suite).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('x')))
            QTest::newRow(qPrintable(name)) << QDir(m_suite).filePath(name);
    QVERIFY(names.size() > 100);
}

void TestConvert::pngSuite()
{
    QFETCH(QString, path);
    const QImage reference = pngReference(path);
    QVERIFY2(!reference.isNull(), "Qt cannot read the reference");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    const RunResult result = convert(path, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    QVERIFY2(result.err.isEmpty(), result.err.constData());

    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(info.components, 3);
    QVERIFY(info.fullResolutionChroma);
    QCOMPARE(QSize(info.width, info.height), reference.size());

    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    const double quality = psnr(decoded, reference);
    // Quality 100 at full chroma resolution: even one-pixel checkerboards come through far above 35 dB.
    QVERIFY2(quality >= 38.0, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("frame.jpg")});
}

void TestConvert::corruptPngSuite_data()
{
    QTest::addColumn<QString>("path");
    const QStringList names = QDir(m_suite).entryList({QStringLiteral("x*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << QDir(m_suite).filePath(name);
    QVERIFY(names.size() >= 10);
}

void TestConvert::corruptPngSuite()
{
    QFETCH(QString, path);
    expectRefused(readFile(path), QFileInfo(path).fileName(), {});
}

void TestConvert::expectConverted(const QByteArray& bytes, const QString& name, const QImage& expected, double minPsnr)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(info.components, 3);
    QVERIFY(info.fullResolutionChroma);
    QCOMPARE(QSize(info.width, info.height), expected.size());
    const double quality = psnr(QImage::fromData(jpeg, "JPEG"), expected);
    QVERIFY2(quality >= minPsnr, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
    QCOMPARE(entries(dir.path()).size(), 2);
}

void TestConvert::expectRefused(const QByteArray& bytes, const QString& name, const QByteArray& reasonPart)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(name);
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.endsWith('\n') && result.err.count('\n') == 1, result.err.constData());
    QVERIFY2(result.err.startsWith("pictoreel-convert: ") && result.err.contains(QFile::encodeName(in)),
             result.err.constData());
    if (!reasonPart.isEmpty())
        QVERIFY2(result.err.contains(reasonPart), result.err.constData());
    QVERIFY(result.out.isEmpty());
    QCOMPARE(entries(dir.path()), QStringList{name});
}

void TestConvert::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<double>("minPsnr");

    const QImage two = patternImage(37, 23, 2, 1);
    const QImage sixteen = patternImage(37, 23, 16, 2);
    const QImage many = patternImage(41, 29, 200, 3);
    const QImage smooth = gradientImage(53, 31, false);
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
    for (const Bmp& bmp : bmps)
        QTest::newRow(bmp.row) << makeBmp(bmp.image, bmp.spec) << QStringLiteral("in.bmp") << bmp.image << 40.0;

    // 16-bit: the expectation is the 5/6-bit value scaled back up to 0..255.
    QImage quantised555(smooth.size(), QImage::Format_RGB32);
    QImage quantised565(smooth.size(), QImage::Format_RGB32);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x) {
            const QRgb c = smooth.pixel(x, y);
            const auto up5 = [](int v) { return ((v >> 3) * 255 + 15) / 31; };
            const auto up6 = [](int v) { return ((v >> 2) * 255 + 31) / 63; };
            quantised555.setPixel(x, y, qRgb(up5(qRed(c)), up5(qGreen(c)), up5(qBlue(c))));
            quantised565.setPixel(x, y, qRgb(up5(qRed(c)), up6(qGreen(c)), up5(qBlue(c))));
        }
    QTest::newRow("bmp 16-bit 5-5-5") << makeBmp(smooth, {BmpLayout::Rgb16, 16, false}) << QStringLiteral("in.bmp")
                                      << quantised555 << 40.0;
    QTest::newRow("bmp 16-bit 5-6-5 bit fields")
        << makeBmp(smooth, {BmpLayout::Bitfields565, 16, true}) << QStringLiteral("in.bmp") << quantised565 << 40.0;
    const QImage translucent = gradientImage(45, 27, true);
    QTest::newRow("bmp 32-bit with alpha (v5 header)")
        << makeBmp(translucent, {BmpLayout::Argb32V5, 32, false}) << QStringLiteral("in.bmp")
        << compositedOnWhite(translucent) << 40.0;

    // JPEG in: the reference is Qt's own decode of the same file.
    const QImage photo = gradientImage(97, 61, false);
    const QByteArray jpeg420 = encoded(photo, "jpeg", 90);
    QTest::newRow("jpeg 4:2:0") << jpeg420 << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;
    const QByteArray progressive = encoded(photo, "jpeg", 85, true);
    QTest::newRow("jpeg progressive") << progressive << QStringLiteral("in.jpg") << QImage::fromData(progressive)
                                      << 40.0;
    const QByteArray grey = encoded(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg", 90);
    QVERIFY(parseJpeg(grey).components == 1);
    QTest::newRow("jpeg greyscale") << grey << QStringLiteral("in.jpg") << QImage::fromData(grey) << 40.0;
    QImage cmykExpected;
    const QByteArray cmyk = cmykJpeg(64, 48, &cmykExpected);
    QVERIFY(parseJpeg(cmyk).components == 4);
    QTest::newRow("jpeg cmyk") << cmyk << QStringLiteral("in.jpg") << cmykExpected << 35.0;
    // Damage libjpeg can step over is tolerated, as other viewers do; a missing end is not (see refusesBadInput).
    QTest::newRow("jpeg with bytes after its end")
        << jpeg420 + QByteArray(300, 'z') << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;
    QByteArray extraneous = jpeg420;
    extraneous.insert(extraneous.size() - 2, QByteArray("\x00\x11\x22", 3));
    QTest::newRow("jpeg with stray bytes before its end marker")
        << extraneous << QStringLiteral("in.jpg") << QImage::fromData(jpeg420) << 40.0;

    // PNG cases beyond the suite.
    const QImage deep = gradientImage(70, 50, true).convertToFormat(QImage::Format_RGBA64);
    const QByteArray png16 = encoded(deep, "png");
    QTest::newRow("png 16-bit with alpha")
        << png16 << QStringLiteral("in.png") << compositedOnWhite(QImage::fromData(png16)) << 40.0;

    // The common PNG (8-bit RGB or RGBA, not interlaced) takes a quicker way than libspng's.
    const QImage large = gradientImage(701, 401, false);
    QTest::newRow("png 8-bit rgb, the quick way")
        << encoded(large, "png") << QStringLiteral("large.png") << large << 40.0;
    const QImage largeTranslucent = gradientImage(640, 480, true);
    QTest::newRow("png 8-bit rgba, the quick way") << encoded(largeTranslucent, "png") << QStringLiteral("large.png")
                                                   << compositedOnWhite(largeTranslucent) << 40.0;
    // Others from a megapixel on go through libspng with a second thread decoding while the first encodes.
    const QImage deepLarge = gradientImage(1100, 1000, true).convertToFormat(QImage::Format_RGBA64);
    const QByteArray deepLargePng = encoded(deepLarge, "png");
    QTest::newRow("png 16-bit rgba decoded on its own thread")
        << deepLargePng << QStringLiteral("deep.png") << compositedOnWhite(QImage::fromData(deepLargePng)) << 40.0;

    QImage widest(16384, 2, QImage::Format_RGB32);
    widest.fill(qRgb(10, 200, 30));
    QTest::newRow("png at the side limit") << encoded(widest, "png") << QStringLiteral("wide.png") << widest << 40.0;

    // Content decides, the name does not.
    QTest::newRow("jpeg named .png") << jpeg420 << QStringLiteral("picture.png") << QImage::fromData(jpeg420) << 40.0;
    const QByteArray bmp24 = makeBmp(smooth, {BmpLayout::Rgb24, 24, false});
    QTest::newRow("bmp named .png") << bmp24 << QStringLiteral("picture.png") << smooth << 40.0;
    QTest::newRow("png named .bmp") << png16 << QStringLiteral("picture.bmp")
                                    << compositedOnWhite(QImage::fromData(png16)) << 40.0;
    QTest::newRow("no extension") << bmp24 << QStringLiteral("picture") << smooth << 40.0;
}

void TestConvert::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QImage, expected);
    QFETCH(double, minPsnr);
    expectConverted(bytes, name, expected, minPsnr);
}

void TestConvert::exifOrientation_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    // The colours of the output's quadrants, top left, top right, bottom left, bottom right. Stored: "RGBY".
    QTest::addColumn<QByteArray>("layout");

    const QByteArray jpeg = turboJpeg(quadrantImage());
    const QSize wide(32, 16);
    const QSize tall(16, 32);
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
    for (const Orientation& o : orientations) {
        QTest::newRow(o.row) << withSegments(jpeg, exifApp1(exifTiff(o.value, false))) << o.size
                             << QByteArray(o.layout);
        QTest::newRow(qPrintable(QStringLiteral("%1, big-endian").arg(QLatin1String(o.row))))
            << withSegments(jpeg, exifApp1(exifTiff(o.value, true))) << o.size << QByteArray(o.layout);
    }
    QTest::newRow("no exif") << jpeg << wide << QByteArray("RGBY");
    const QByteArray xmp = app1(QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42));
    QTest::newRow("6 after an xmp app1") << withSegments(jpeg, xmp + exifApp1(exifTiff(6, false))) << tall
                                         << QByteArray("BRYG");

    // Damaged Exif blocks: the picture converts as stored, never crashes or reads past the segment.
    const QByteArray good = exifTiff(6, false);
    const auto damaged = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray tiff = good;
        tiff.replace(at, bytes.size(), bytes);
        return withSegments(jpeg, exifApp1(tiff));
    };
    const auto stored = [&](const char* row, const QByteArray& bytes) {
        QTest::newRow(row) << bytes << wide << QByteArray("RGBY");
    };
    stored("exif: directory cut inside the orientation entry", withSegments(jpeg, exifApp1(good.left(28))));
    stored("exif: only the header", withSegments(jpeg, exifApp1(good.left(8))));
    stored("exif: no tiff at all", withSegments(jpeg, exifApp1({})));
    stored("exif: directory offset past the end", damaged(4, QByteArray::fromHex("f0ffffff")));
    stored("exif: directory offset 0xffffffff", damaged(4, QByteArray::fromHex("ffffffff")));
    stored("exif: directory offset inside the header", damaged(4, QByteArray::fromHex("02000000")));
    stored("exif: entry count 65535", damaged(8, QByteArray::fromHex("ffff")));
    stored("exif: entry count one too many", damaged(8, QByteArray::fromHex("0300")));
    stored("exif: unknown byte order", damaged(0, "IM"));
    stored("exif: wrong magic number", damaged(2, QByteArray::fromHex("2b00")));
    stored("exif: orientation 0", damaged(30, QByteArray::fromHex("0000")));
    stored("exif: orientation 9", damaged(30, QByteArray::fromHex("0900")));
    stored("exif: orientation as a LONG", damaged(24, QByteArray::fromHex("0400")));
    stored("exif: orientation with 2 values", damaged(26, QByteArray::fromHex("02000000")));
}

void TestConvert::exifOrientation()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    QFETCH(QByteArray, layout);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("photo.jpg"));
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(in, bytes));
    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());

    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QVERIFY(info.valid);
    QCOMPARE(QSize(info.width, info.height), size);
    // Every pixel, not just the corners: a walk off by one row or column shows along the quadrants' edges.
    const QImage frame = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame.size(), size);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const int quadrant = (y < frame.height() / 2 ? 0 : 2) + (x < frame.width() / 2 ? 0 : 1);
            const QRgb want = quadrantColour(layout.at(quadrant));
            const QRgb got = frame.pixel(x, y);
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

void TestConvert::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason");

    const QByteArray png = encoded(gradientImage(96, 64, true), "png");
    QVERIFY(png.size() > 200);
    const qsizetype pngCuts[] = {1, 8, 16, 33, 45, png.size() / 2, png.size() - 12, png.size() - 1};
    for (const qsizetype cut : pngCuts)
        QTest::newRow(qPrintable(QStringLiteral("png cut at %1 of %2").arg(cut).arg(png.size())))
            << png.left(cut) << QStringLiteral("cut.png") << QByteArray();

    // The same cuts on the quick way and where a second thread decodes: wherever the data ends, the conversion
    // fails.
    const QByteArray largePng = encoded(gradientImage(640, 480, false), "png");
    const QByteArray deepPng = encoded(gradientImage(1100, 1000, false).convertToFormat(QImage::Format_RGBA64), "png");
    for (const QByteArray& whole : {largePng, deepPng}) {
        for (const qsizetype cut : {whole.size() / 3, whole.size() - 12, whole.size() - 1})
            QTest::newRow(qPrintable(QStringLiteral("larger png cut at %1 of %2").arg(cut).arg(whole.size())))
                << whole.left(cut) << QStringLiteral("cut.png") << QByteArray();
    }
    // A flipped bit in the image data: refused on either way (by the chunk's checksum or the stream's).
    QByteArray flipped = largePng;
    flipped[flipped.size() / 2] = char(flipped.at(flipped.size() / 2) ^ 0x10);
    QTest::newRow("png with a damaged data chunk") << flipped << QStringLiteral("bad.png") << QByteArray("corrupt PNG");

    QTest::newRow("empty file") << QByteArray() << QStringLiteral("empty.png") << QByteArray("empty");
    QTest::newRow("text named .png") << QByteArray("this is not a picture\n") << QStringLiteral("notes.png")
                                     << QByteArray("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture");
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
    QTest::newRow("gif named .png") << gif << QStringLiteral("anim.png") << QByteArray("not a PNG, JPEG, BMP");

    QTest::newRow("png 100000 x 100000") << pngClaiming(100000, 100000) << QStringLiteral("huge.png")
                                         << QByteArray("too large");
    QTest::newRow("png 16385 wide") << pngClaiming(16385, 10) << QStringLiteral("wide.png") << QByteArray("too large");
    QTest::newRow("png 10000 x 10001 (over 100 MP)")
        << pngClaiming(10000, 10001) << QStringLiteral("mp.png") << QByteArray("too large");
    QTest::newRow("png zero width") << pngClaiming(0, 10) << QStringLiteral("zero.png") << QByteArray();

    const QByteArray jpeg = encoded(gradientImage(97, 61, false), "jpeg", 90);
    QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2) << QStringLiteral("cut.jpg") << QByteArray();
    QTest::newRow("jpeg without end marker")
        << jpeg.left(jpeg.size() - 2) << QStringLiteral("cut.jpg") << QByteArray("Premature end");
    QTest::newRow("jpeg cut in header") << jpeg.left(40) << QStringLiteral("cut.jpg")
                                        << QByteArray("truncated JPEG header");
    QByteArray hugeJpeg = jpeg;
    const qsizetype sof = hugeJpeg.indexOf("\xff\xc0");
    QVERIFY(sof > 0);
    qToBigEndian(quint16(20000), hugeJpeg.data() + sof + 5);
    qToBigEndian(quint16(20000), hugeJpeg.data() + sof + 7);
    QTest::newRow("jpeg 20000 x 20000") << hugeJpeg << QStringLiteral("huge.jpg") << QByteArray("too large");

    const QByteArray bmp = makeBmp(gradientImage(53, 31, false), {BmpLayout::Rgb24, 24, false});
    QTest::newRow("bmp cut in half") << bmp.left(bmp.size() / 2) << QStringLiteral("cut.bmp") << QByteArray("BMP");
    QTest::newRow("bmp cut in header") << bmp.left(20) << QStringLiteral("cut.bmp") << QByteArray("BMP");
    QByteArray hugeBmp = bmp;
    qToLittleEndian(quint32(100000), hugeBmp.data() + 18);
    QTest::newRow("bmp 100000 wide") << hugeBmp << QStringLiteral("huge.bmp") << QByteArray("too large");
    QByteArray rle = makeBmp(patternImage(41, 29, 200, 3), {BmpLayout::Rle8, 8, false});
    QTest::newRow("bmp rle8 cut short") << rle.left(rle.size() - 40) << QStringLiteral("cut.bmp") << QByteArray();
    QByteArray oddDepth = bmp;
    qToLittleEndian(quint16(7), oddDepth.data() + 28);
    QTest::newRow("bmp 7 bits per pixel") << oddDepth << QStringLiteral("odd.bmp") << QByteArray("unsupported");
}

void TestConvert::refusesBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    expectRefused(bytes, name, reason);
}

void TestConvert::blackEndFrameBitmap()
{
    // The end frame: a 128 x 128 8-bit palette bitmap, all entry 0 (black), stored under a .jpg name.
    QImage black(128, 128, QImage::Format_RGB32);
    black.fill(Qt::black);
    QByteArray bmp = makeBmp(black, {BmpLayout::Palette, 8, false});
    // Writers commonly store the full 256-entry palette; keep entry 0 black and the rest something else.
    const int offset = 14 + 40;
    QByteArray full = bmp.left(offset);
    qToLittleEndian(quint32(0), full.data() + 46);
    for (int i = 0; i < 256; ++i)
        full.append(i == 0 ? QByteArray(4, '\0') : QByteArray::fromHex("ffffff00"));
    qToLittleEndian(quint32(full.size()), full.data() + 10);
    full.append(QByteArray(128 * 128, '\0'));
    qToLittleEndian(quint32(full.size()), full.data() + 2);

    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("image_1.jpg"));
    const QString out = dir.filePath(QStringLiteral("image7.jpg"));
    QVERIFY(writeFile(in, full));
    const RunResult result = convert(in, out);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const QByteArray jpeg = readFile(out);
    const JpegInfo info = parseJpeg(jpeg);
    QCOMPARE(info.components, 3);
    QCOMPARE(QSize(info.width, info.height), QSize(128, 128));
    const QImage decoded = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    int brightest = 0;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x)
            brightest = qMax(brightest, qMax(qRed(decoded.pixel(x, y)),
                                             qMax(qGreen(decoded.pixel(x, y)), qBlue(decoded.pixel(x, y)))));
    QCOMPARE(brightest, 0);
}

void TestConvert::hostileNames_data()
{
    QTest::addColumn<QString>("inName");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<bool>("relative");

    QTest::newRow("spaces") << QStringLiteral("my picture 1.png") << QStringLiteral("frame one.jpg") << false;
    QTest::newRow("quotes") << QStringLiteral("say \"cheese\" it's.png") << QStringLiteral("o\"u't.jpg") << false;
    QTest::newRow("command substitution")
        << QStringLiteral("$(touch pwned)`touch pwned2`.png") << QStringLiteral("$(touch pwned3).jpg") << false;
    QTest::newRow("newline") << QStringLiteral("two\nlines.png") << QStringLiteral("out\nput.jpg") << false;
    QTest::newRow("leading dash, relative") << QStringLiteral("-o.png") << QStringLiteral("-out") << true;
    QTest::newRow("leading dashes, relative") << QStringLiteral("--help") << QStringLiteral("--version") << true;
    QTest::newRow("shell metacharacters")
        << QStringLiteral("a;b|c&d>e<f*?.png") << QStringLiteral("x;y|z.jpg") << false;
    QTest::newRow("non-ascii") << QStringLiteral("Bild Größe ü.png") << QStringLiteral("Kuva ä.jpg") << false;
}

void TestConvert::hostileNames()
{
    QFETCH(QString, inName);
    QFETCH(QString, outName);
    QFETCH(bool, relative);
    QTemporaryDir dir;
    const QByteArray png = encoded(gradientImage(33, 17, false), "png");
    QVERIFY(writeFile(dir.filePath(inName), png));
    const QString in = relative ? inName : dir.filePath(inName);
    const QString out = relative ? outName : dir.filePath(outName);
    const RunResult result = convert(in, out, dir.path());
    QVERIFY2(result.exitCode == 0, result.err.constData());
    const JpegInfo info = parseJpeg(readFile(dir.filePath(outName)));
    QVERIFY(info.valid);
    QCOMPARE(QSize(info.width, info.height), QSize(33, 17));
    QStringList expected{inName, outName};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);

    // The same name failing still yields a single stderr line.
    QVERIFY(writeFile(dir.filePath(inName), png.left(60)));
    const RunResult failed = convert(in, out, dir.path());
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.err.count('\n'), 1);
    QCOMPARE(entries(dir.path()), expected);
}

void TestConvert::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("stdoutPart");

    const QString out = QStringLiteral("OUT.jpg");
    const QString in = QStringLiteral("in.png");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QByteArray("usage:");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QByteArray("pictoreel-convert ");
    QTest::newRow("nothing") << QStringList{} << 2 << QByteArray();
    QTest::newRow("input only") << QStringList{in} << 2 << QByteArray();
    QTest::newRow("missing input") << QStringList{QStringLiteral("-out"), QStringLiteral("jpeg"),
                                                  QStringLiteral("-truecolors"), QStringLiteral("-o"), out}
                                   << 2 << QByteArray();
    QTest::newRow("extra argument") << QStringList{QStringLiteral("-out"),
                                                   QStringLiteral("jpeg"),
                                                   QStringLiteral("-truecolors"),
                                                   QStringLiteral("-o"),
                                                   out,
                                                   in,
                                                   in}
                                    << 2 << QByteArray();
    QTest::newRow("other output format") << QStringList{QStringLiteral("-out"),
                                                        QStringLiteral("png"),
                                                        QStringLiteral("-truecolors"),
                                                        QStringLiteral("-o"),
                                                        out,
                                                        in}
                                         << 2 << QByteArray();
    QTest::newRow("options reordered") << QStringList{QStringLiteral("-truecolors"),
                                                      QStringLiteral("-out"),
                                                      QStringLiteral("jpeg"),
                                                      QStringLiteral("-o"),
                                                      out,
                                                      in}
                                       << 2 << QByteArray();
    QTest::newRow("empty output name") << QStringList{QStringLiteral("-out"),
                                                      QStringLiteral("jpeg"),
                                                      QStringLiteral("-truecolors"),
                                                      QStringLiteral("-o"),
                                                      QString(),
                                                      in}
                                       << 2 << QByteArray();
    QTest::newRow("help with more") << QStringList{QStringLiteral("--help"), in} << 2 << QByteArray();
    QTest::newRow("-yuv420 after -o") << QStringList{"-out", "jpeg", "-truecolors", "-o", out, "-yuv420", in} << 2
                                      << QByteArray();
    QTest::newRow("-yuv420 twice") << QStringList{"-out", "jpeg", "-truecolors", "-yuv420", "-yuv420", "-o", out, in}
                                   << 2 << QByteArray();
    QTest::newRow("batch with more") << QStringList{"-out", "jpeg", "-truecolors", "-batch", in} << 2 << QByteArray();
}

void TestConvert::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, stdoutPart);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("in.png")), encoded(gradientImage(8, 8, false), "png")));
    const RunResult result = run(arguments, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY(result.out.contains(stdoutPart));
    } else {
        QVERIFY(result.err.startsWith("usage: pictoreel-convert -out jpeg -truecolors [-yuv420] -o OUT IN"));
    }
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("in.png")});
}

// The batch form answers each request in turn, as the single form would have converted it: the same bytes, the
// same reason, the same status. Large pictures in between check that memory kept from one picture for the next
// carries nothing over.
void TestConvert::batchForm()
{
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.png"));
    const QString other = dir.filePath(QStringLiteral("other large.png"));
    const QString small = dir.filePath(QStringLiteral("odd\nname.png"));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    QVERIFY(writeFile(large, encoded(patternImage(700, 500, 40, 1), "png")));
    QVERIFY(writeFile(other, encoded(gradientImage(640, 480, true), "png")));
    QVERIFY(writeFile(small, encoded(patternImage(20, 10, 5, 2), "png")));
    QVERIFY(writeFile(bad, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));
    const QStringList inputs = {large, small, other, bad, large, QString()};

    QByteArray requests;
    for (int i = 0; i < inputs.size(); ++i)
        requests += QFile::encodeName(dir.filePath(QStringLiteral("b%1.jpg").arg(i))) + '\0' +
                    QFile::encodeName(inputs[i]) + '\0';
    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-batch"});
    QVERIFY(batch.waitForStarted());
    batch.write(requests);
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(batch.exitCode(), 0);

    QByteArray expected;
    for (int i = 0; i < inputs.size() - 1; ++i) {
        const QString single = dir.filePath(QStringLiteral("s%1.jpg").arg(i));
        const RunResult alone = convert(inputs[i], single);
        expected += QByteArray::number(alone.exitCode) + ' ' + QByteArray::number(alone.err.size()) + '\n' + alone.err;
        QCOMPARE(readFile(dir.filePath(QStringLiteral("b%1.jpg").arg(i))), readFile(single));
    }
    const QByteArray empty = "pictoreel-convert: : empty path in the request\n";
    expected += "2 " + QByteArray::number(empty.size()) + '\n' + empty;
    QCOMPARE(batch.readAllStandardOutput(), expected);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b3.jpg"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b5.jpg"))));
}

// -yuv420 (for the frames of a video) writes 4:2:0 on every way a picture goes through: the same size, the same
// picture up to the colour's finer detail, in the single and the batch form.
void TestConvert::halvedChroma_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QImage picture = gradientImage(701, 501, false);
    QTest::newRow("PNG, row by row") << encoded(picture, "png");
    QTest::newRow("PNG with transparency") << encoded(gradientImage(64, 48, true), "png");
    QTest::newRow("BMP") << makeBmp(picture, {BmpLayout::Rgb24, 24, false});
    QTest::newRow("JPEG") << encoded(picture, "jpg", 95);
}

void TestConvert::halvedChroma()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    QVERIFY(writeFile(in, bytes));
    const QString full = dir.filePath(QStringLiteral("full.jpg"));
    QCOMPARE(convert(in, full).exitCode, 0);
    const RunResult single = run({"-out", "jpeg", "-truecolors", "-yuv420", "-o", dir.filePath("half.jpg"), in});
    QCOMPARE(single.exitCode, 0);

    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-yuv420", "-batch"});
    QVERIFY(batch.waitForStarted());
    batch.write(QFile::encodeName(dir.filePath(QStringLiteral("batch.jpg"))) + '\0' + QFile::encodeName(in) + '\0');
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0\n"));

    const QByteArray half = readFile(dir.filePath(QStringLiteral("half.jpg")));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("batch.jpg"))), half);
    const JpegInfo info = parseJpeg(half), fullInfo = parseJpeg(readFile(full));
    QVERIFY(info.valid);
    QCOMPARE(info.lumaSampling, 0x22);
    QCOMPARE(fullInfo.lumaSampling, 0x11);
    QCOMPARE(QSize(info.width, info.height), QSize(fullInfo.width, fullInfo.height));
    // The brightness is all there; only the colour's finer detail differs.
    const auto grey = [](const QByteArray& jpeg) {
        return QImage::fromData(jpeg, "JPEG")
            .convertToFormat(QImage::Format_Grayscale8)
            .convertToFormat(QImage::Format_RGB32);
    };
    const double alike = psnr(grey(half), grey(readFile(full)));
    QVERIFY2(alike > 40.0, qPrintable(QString::number(alike)));
}

void TestConvert::batchFormRefusesATruncatedRequest()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    QVERIFY(writeFile(in, encoded(gradientImage(8, 8, false), "png")));
    QProcess batch;
    batch.start(converterPath(), {"-out", "jpeg", "-truecolors", "-batch"});
    QVERIFY(batch.waitForStarted());
    batch.write(QFile::encodeName(dir.filePath(QStringLiteral("a.jpg"))) + '\0' + QFile::encodeName(in) + '\0' +
                QFile::encodeName(dir.filePath(QStringLiteral("b.jpg"))) + '\0' + QFile::encodeName(in));
    batch.closeWriteChannel();
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 2);
    QCOMPARE(batch.readAllStandardOutput(), QByteArray("0 0\n"));
    QVERIFY(batch.readAllStandardError().startsWith("usage: pictoreel-convert"));
    QCOMPARE(entries(dir.path()), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("in.png")}));
}

void TestConvert::outputHandling()
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.png"));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    const QString out = dir.filePath(QStringLiteral("frame.jpg"));
    QVERIFY(writeFile(good, encoded(gradientImage(20, 10, false), "png")));
    QVERIFY(writeFile(bad, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)));

    // An existing frame is replaced whole.
    QVERIFY(writeFile(out, QByteArray("old frame")));
    QCOMPARE(convert(good, out).exitCode, 0);
    QCOMPARE(parseJpeg(readFile(out)).width, 20);

    // The new file gets the usual permissions, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(out).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);

    // A failed conversion leaves the earlier file as it was.
    const QByteArray before = readFile(out);
    QCOMPARE(convert(bad, out).exitCode, 1);
    QCOMPARE(readFile(out), before);
    QStringList expected{QStringLiteral("bad.png"), QStringLiteral("frame.jpg"), QStringLiteral("good.png")};
    QCOMPARE(entries(dir.path()), expected);

    // Output that cannot be written: the message names the output, nothing is left behind.
    const QString missingFolder = dir.filePath(QStringLiteral("no such folder/frame.jpg"));
    RunResult result = convert(good, missingFolder);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    QVERIFY(result.err.contains(QFile::encodeName(missingFolder)));

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("taken/inside")), "x"));
    result = convert(good, dir.filePath(QStringLiteral("taken")));
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    expected.append(QStringLiteral("taken"));
    QCOMPARE(entries(dir.path()), expected);

    // Input that is not a readable file.
    result = convert(dir.filePath(QStringLiteral("absent.png")), out);
    QCOMPARE(result.exitCode, 1);
    QVERIFY(result.err.contains("absent.png"));
    result = convert(dir.filePath(QStringLiteral("taken")), out);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err.count('\n'), 1);
    QCOMPARE(readFile(out), before);
    QCOMPARE(entries(dir.path()), expected);
}

void TestConvert::refusesSpecialFiles_data()
{
    // "fifo" and "folder" are made in the test's folder; anything else is an existing path.
    QTest::addColumn<QString>("input");
    QTest::newRow("fifo named .png") << QStringLiteral("fifo");
    QTest::newRow("character device /dev/null") << QStringLiteral("/dev/null");
    QTest::newRow("character device /dev/zero") << QStringLiteral("/dev/zero");
    QTest::newRow("folder named .png") << QStringLiteral("folder");
}

void TestConvert::refusesSpecialFiles()
{
    QFETCH(QString, input);
    QTemporaryDir dir;
    QString in = input;
    if (input == QLatin1String("fifo")) {
        in = dir.filePath(QStringLiteral("x.png"));
        QCOMPARE(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    } else if (input == QLatin1String("folder")) {
        in = dir.filePath(QStringLiteral("pictures.png"));
        QVERIFY(QDir().mkdir(in));
    }
    QVERIFY(QFileInfo::exists(in));
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    QVERIFY(writeFile(out, "the earlier frame"));
    const QStringList before = entries(dir.path());

    // Opened the ordinary way, the FIFO blocks for ever (nobody writes to it) and /dev/zero is read for a gigabyte;
    // the refusal takes milliseconds, so a run still going after 10 s has regressed.
    const RunResult result = convert(in, out, {}, 10000);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, "pictoreel-convert: " + QFile::encodeName(in) + ": not a regular file\n");
    QCOMPARE(readFile(out), QByteArray("the earlier frame"));
    QCOMPARE(entries(dir.path()), before);
}

void TestConvert::fullDisk()
{
    QTemporaryDir dir;
    const QString disk = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(disk));
    SmallDisk mount(disk, QStringLiteral("64k"));
    if (!mount.ok())
        QSKIP(qPrintable(
            QStringLiteral("cannot mount a 64 KB tmpfs here (%1); the full disk is not tested").arg(mount.error())));
    // Noise at quality 100 makes a JPEG several times the disk's size.
    QImage noise(300, 300, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString in = dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(writeFile(in, encoded(noise, "png")));
    const QString out = disk + QStringLiteral("/frame.jpg");
    QVERIFY(writeFile(out, "the earlier frame"));

    const RunResult result = convert(in, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.err,
             "pictoreel-convert: " + QFile::encodeName(out) + ": cannot write the output (No space left on device)\n");
    QCOMPARE(readFile(out), QByteArray("the earlier frame"));
    QCOMPARE(entries(disk), QStringList{QStringLiteral("frame.jpg")});

    // The same picture converts where there is room: the failure was the disk's, not the picture's.
    QCOMPARE(convert(in, dir.filePath(QStringLiteral("frame.jpg"))).exitCode, 0);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("frame.jpg"))).size() > 64 * 1024);
}

void TestConvert::fuzzRegressions_data()
{
    QTest::addColumn<QString>("path");
    const QDir folder(
        QDir(qEnvironmentVariable("PICTOREEL_SOURCE_DIR")).filePath(QStringLiteral("tests/convert/fuzz-regressions")));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << folder.filePath(name);
    if (names.isEmpty())
        QSKIP("no fuzz regression inputs");
}

void TestConvert::fuzzRegressions()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.jpg"));
    const RunResult result = convert(path, out);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0 || result.exitCode == 1, result.err.constData());
    if (result.exitCode == 0) {
        QVERIFY(parseJpeg(readFile(out)).valid);
    } else {
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY(entries(dir.path()).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
