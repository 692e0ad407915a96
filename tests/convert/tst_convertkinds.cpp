// SPDX-License-Identifier: MIT
// pictoreel-convert on the kinds of picture phones, cameras, scanners and the web make: HEIC, AVIF, WebP and TIFF.
// Every picture is made here with the libraries' own encoders (libheif with x265 and aom, libwebp, libtiff), so each
// case knows exactly what it stored: the size, the colours and how it asks to be turned.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <libheif/heif.h>

#include "ExifFixtures.h"
#include "folders/PictureTime.h"
#include <tiffio.h>
#include <webp/encode.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "VideoProbe.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString binary(const char* name)
{
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QLatin1String(name));
}

// The converter run once; addressSpace, when set, caps the process's memory (a converter that tried to hold a
// gigabyte fails with "out of memory" instead of the reason the case expects). A run still going after 20 s is
// killed and comes back with exit code -1.
RunResult convert(const QString& in, const QString& out, rlim_t addressSpace = 0, const QStringList& options = {})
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
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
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

void appendLe16(QByteArray& bytes, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    bytes.append(b, 2);
}

void appendLe32(QByteArray& bytes, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    bytes.append(b, 4);
}

// ---- pictures ----

// Smooth colours that lossy coders keep well, with a transparent band when alpha is asked for.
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

// Four flat quadrants, red, green, blue and yellow from the top left, row by row: "RGBY" as stored.
QImage quadrants(int width = 64, int height = 32)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int q = (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
            static const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 220), qRgb(230, 220, 30)};
            image.setPixel(x, y, colours[q]);
        }
    return image;
}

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

// What the converter must make of a picture with transparency: the colours over white.
QImage onWhite(const QImage& image)
{
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int a = qAlpha(p);
            const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            result.setPixel(x, y, qRgb(mix(qRed(p)), mix(qGreen(p)), mix(qBlue(p))));
        }
    return result;
}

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

// An EXIF block (TIFF structure, little-endian) holding only the Orientation tag; with the "Exif\0\0" prefix that
// some writers put in front of it when asked.
QByteArray exifOrientation(quint16 orientation, bool prefixed = false)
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

// ---- WebP ----

QByteArray webpOf(const QImage& image, bool lossless, bool alpha)
{
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    uint8_t* out = nullptr;
    size_t size = 0;
    const int w = pixels.width(), h = pixels.height(), stride = int(pixels.bytesPerLine());
    if (alpha)
        size = lossless ? WebPEncodeLosslessRGBA(pixels.constBits(), w, h, stride, &out)
                        : WebPEncodeRGBA(pixels.constBits(), w, h, stride, 95, &out);
    else
        size = lossless ? WebPEncodeLosslessRGB(pixels.constBits(), w, h, stride, &out)
                        : WebPEncodeRGB(pixels.constBits(), w, h, stride, 95, &out);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    WebPFree(out);
    return bytes;
}

// A simple WebP made extended (VP8X) with an EXIF chunk after the picture, as cameras and editors write it.
QByteArray webpWithExif(const QByteArray& simple, QSize canvas, const QByteArray& exif)
{
    QByteArray body("WEBP");
    body += "VP8X";
    appendLe32(body, 10);
    body += char(0x08); // EXIF present
    body += QByteArray(3, '\0');
    const auto append24 = [&body](quint32 v) {
        body += char(v & 0xff), body += char(v >> 8 & 0xff), body += char(v >> 16 & 0xff);
    };
    append24(quint32(canvas.width() - 1));
    append24(quint32(canvas.height() - 1));
    body += simple.mid(12);
    body += "EXIF";
    appendLe32(body, quint32(exif.size()));
    body += exif;
    if (exif.size() % 2)
        body += '\0';
    QByteArray riff("RIFF");
    appendLe32(riff, quint32(body.size()));
    return riff + body;
}

// ---- TIFF ----

enum class TiffLayout { Rgb, Rgba, Grey, Cmyk };

struct TiffSpec
{
    TiffLayout layout = TiffLayout::Rgb;
    int bits = 8;
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
};

// One sample of the picture's pixel p, for channel c of the layout, at 8 or 16 bits.
quint16 tiffSample(QRgb p, TiffLayout layout, int c, int bits)
{
    int v = 0;
    switch (layout) {
    case TiffLayout::Rgb:
    case TiffLayout::Rgba: {
        const int values[] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
        v = values[c];
        break;
    }
    case TiffLayout::Grey:
        v = qGray(p);
        break;
    case TiffLayout::Cmyk: {
        const int k = 255 - qMax(qRed(p), qMax(qGreen(p), qBlue(p)));
        const int rgb[] = {qRed(p), qGreen(p), qBlue(p)};
        v = c == 3 ? k : (k == 255 ? 0 : ((255 - rgb[c] - k) * 255 + (255 - k) / 2) / (255 - k));
        break;
    }
    }
    return bits == 16 ? quint16(v * 257) : quint16(v);
}

QByteArray tiffOf(const QImage& image, const TiffSpec& spec)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.tiff"));
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return {};
    const int channels = spec.layout == TiffLayout::Grey ? 1 : spec.layout == TiffLayout::Rgb ? 3 : 4;
    const quint32 w = quint32(image.width()), h = quint32(image.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, spec.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, spec.orientation);
    const int photometric = spec.layout == TiffLayout::Grey   ? PHOTOMETRIC_MINISBLACK
                            : spec.layout == TiffLayout::Cmyk ? PHOTOMETRIC_SEPARATED
                                                              : PHOTOMETRIC_RGB;
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (spec.layout == TiffLayout::Cmyk)
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    if (spec.layout == TiffLayout::Rgba) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    const int sampleBytes = spec.bits / 8;
    const auto fill = [&](QByteArray& buffer, quint32 x0, quint32 y0, quint32 bw, quint32 bh) {
        buffer.fill('\0', qsizetype(bw) * bh * channels * sampleBytes);
        for (quint32 y = 0; y < bh && y0 + y < h; ++y)
            for (quint32 x = 0; x < bw && x0 + x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const quint16 v = tiffSample(image.pixel(int(x0 + x), int(y0 + y)), spec.layout, c, spec.bits);
                    char* at = buffer.data() + ((qsizetype(y) * bw + x) * channels + c) * sampleBytes;
                    if (sampleBytes == 2)
                        memcpy(at, &v, 2); // libtiff takes samples in the machine's order
                    else
                        *at = char(v);
                }
    };
    bool ok = true;
    QByteArray buffer;
    if (spec.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        for (quint32 y = 0; y < h; y += 16)
            for (quint32 x = 0; x < w; x += 16) {
                fill(buffer, x, y, 16, 16);
                ok &= TIFFWriteTile(tiff, buffer.data(), x, y, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
        for (quint32 y = 0; y < h; ++y) {
            fill(buffer, 0, y, w, 1);
            ok &= TIFFWriteScanline(tiff, buffer.data(), y, 0) >= 0;
        }
    }
    TIFFClose(tiff);
    return ok ? readFile(path) : QByteArray();
}

// ---- HEIF: HEIC (x265) and AVIF (aom) ----

struct HeifSpec
{
    heif_compression_format format = heif_compression_HEVC;
    int orientation = 1; // stored as the container's rotation and mirror (irot, imir)
    QByteArray exif;     // an EXIF block beside the picture, if any
    bool alpha = false;
};

heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// The picture encoded; empty when this libheif has no encoder for the format.
QByteArray heifOf(const QImage& image, const HeifSpec& spec)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, spec.format, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        return {};
    }
    heif_encoder_set_lossy_quality(encoder, 92);
    if (spec.format == heif_compression_AV1)
        heif_encoder_set_parameter_integer(encoder, "speed", 8);
    const int w = image.width(), h = image.height();
    heif_image* picture = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB,
                      spec.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, w, h, 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = image.pixel(x, y);
            uint8_t* at = plane + y * stride + x * (spec.alpha ? 4 : 3);
            at[0] = uint8_t(qRed(p));
            at[1] = uint8_t(qGreen(p));
            at[2] = uint8_t(qBlue(p));
            if (spec.alpha)
                at[3] = uint8_t(qAlpha(p));
        }
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(spec.orientation);
    heif_image_handle* handle = nullptr;
    QByteArray bytes;
    heif_error error = heif_context_encode_image(context, picture, encoder, options, &handle);
    if (error.code == heif_error_Ok && !spec.exif.isEmpty())
        error = heif_context_add_exif_metadata(context, handle, spec.exif.constData(), int(spec.exif.size()));
    if (error.code == heif_error_Ok) {
        heif_writer writer{1, appendTo};
        error = heif_context_write(context, &writer, &bytes);
    }
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return error.code == heif_error_Ok ? bytes : QByteArray();
}

QByteArray heic(const QImage& image, int orientation = 1, const QByteArray& exif = {})
{
    return heifOf(image, {heif_compression_HEVC, orientation, exif, false});
}

QByteArray avif(const QImage& image, int orientation = 1, bool alpha = false)
{
    return heifOf(image, {heif_compression_AV1, orientation, {}, alpha});
}

// The bytes with every "ispe" box (the stored size of an item: version and flags, then width and height, big-endian)
// saying width x height.
QByteArray withStoredSize(QByteArray bytes, quint32 width, quint32 height)
{
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        qToBigEndian(width, bytes.data() + at + 8);
        qToBigEndian(height, bytes.data() + at + 12);
    }
    return bytes;
}

// A lossless WebP whose header (VP8L: 14 bits each for width - 1 and height - 1) says width x height.
QByteArray losslessClaiming(QByteArray webp, quint32 width, quint32 height)
{
    const qsizetype at = 21; // "RIFF", size, "WEBP", "VP8L", chunk size, the signature byte 0x2f
    if (webp.mid(12, 4) != "VP8L")
        return {};
    const quint32 bits = qFromLittleEndian<quint32>(webp.constData() + at);
    qToLittleEndian((bits & 0xf0000000u) | (width - 1) | (height - 1) << 14, webp.data() + at);
    return webp;
}

} // namespace

class TestConvertKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodes_data();
    void decodes();
    void orientation_data();
    void orientation();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void fitsEveryKindToAFrame();
    void readsNoMoreThanItNeeds_data();
    void readsNoMoreThanItNeeds();
    void badPictureAmongGoodOnesInARun();
    void folderOfOtherPictures();
    void timeTakenFromEachKind();

private:
    QByteArray m_heic, m_avif, m_webp, m_tiff;
};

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
    QTest::newRow("webp lossy") << webpOf(plain, false, false) << "a.webp" << plain << 34.0;
    QTest::newRow("webp lossless") << webpOf(plain, true, false) << "a.webp" << plain << 45.0;
    QTest::newRow("webp lossless with alpha, on white")
        << webpOf(clear, true, true) << "a.webp" << onWhite(clear) << 45.0;
    QTest::newRow("webp lossy with alpha, on white")
        << webpOf(clear, false, true) << "a.webp" << onWhite(clear) << 32.0;

    struct Tiff
    {
        const char* row;
        TiffSpec spec;
        bool alpha;
    };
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
    for (const Tiff& t : tiffs)
        QTest::newRow(t.row) << tiffOf(t.alpha ? clear : plain, t.spec) << "a.tiff" << onWhite(t.alpha ? clear : plain)
                             << 42.0;
    QImage grey(plain.size(), QImage::Format_RGB32);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const int g = qGray(plain.pixel(x, y));
            grey.setPixel(x, y, qRgb(g, g, g));
        }
    QTest::newRow("tiff 16-bit grey") << tiffOf(plain, {TiffLayout::Grey, 16}) << "a.tiff" << grey << 42.0;

    // The lossy coders keep 4:2:0 colour: flat areas come through well, the gradient's edges a little less.
    QTest::newRow("heic") << heic(even) << "a.heic" << even << 33.0;
    QTest::newRow("heic, odd size") << heic(plain) << "a.heic" << plain << 33.0;
    QTest::newRow("heic with alpha, on white")
        << heifOf(evenClear, {heif_compression_HEVC, 1, {}, true}) << "a.heic" << onWhite(evenClear) << 30.0;
    QTest::newRow("avif") << m_avif << "a.avif" << even << 33.0;
    QTest::newRow("avif with alpha, on white") << avif(evenClear, 1, true) << "a.avif" << onWhite(evenClear) << 30.0;

    // The content decides, never the name.
    QTest::newRow("heic named .png") << m_heic << "photo.png" << even << 33.0;
    QTest::newRow("avif named .jpg") << m_avif << "photo.jpg" << even << 33.0;
    QTest::newRow("webp named .heic") << m_webp << "photo.heic" << even << 34.0;
    QTest::newRow("tiff named .webp") << m_tiff << "scan.webp" << even << 42.0;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        even.save(&buffer, "PNG");
    }
    QTest::newRow("png named .tiff") << png << "scan.tiff" << even << 42.0;
}

void TestConvertKinds::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QImage, expected);
    QFETCH(double, minPsnr);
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
    const double quality =
        psnr(frame.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(quality >= minPsnr, qPrintable(QStringLiteral("PSNR %1 dB").arg(quality)));
}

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
    QTest::newRow("webp exif block cut short")
        << webpWithExif(lossless, wide, exifOrientation(6).left(12)) << wide << QByteArray("RGBY");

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
    QTest::newRow("heic imir 2") << heic(stored, 2) << wide << QByteArray("GRYB");
    QTest::newRow("heic irot 6 and exif 6: turned once")
        << heic(stored, 6, exifOrientation(6)) << tall << QByteArray("BRYG");
    QTest::newRow("heic exif 6 alone: a record, not applied")
        << heic(stored, 1, exifOrientation(6)) << wide << QByteArray("RGBY");
    QTest::newRow("avif irot 8") << avif(stored, 8) << tall << QByteArray("GYRB");
}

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
    for (int y = 3; y < h - 3; ++y)
        for (int x = 3; x < w - 3; ++x) {
            if (qAbs(x - w / 2) < 4 || qAbs(y - h / 2) < 4)
                continue;
            const char letter = layout.at((y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1));
            const QRgb want = quadrantColour(letter), got = frame.pixel(x, y);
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
void TestConvertKinds::fitsEveryKindToAFrame()
{
    const QImage even = gradient(64, 48, false);
    for (const auto& [name, bytes] :
         {std::pair{"a.heic", m_heic}, {"a.avif", m_avif}, {"a.webp", m_webp}, {"a.tiff", m_tiff}}) {
        QTemporaryDir dir;
        const QString in = dir.filePath(QLatin1String(name)), out = dir.filePath(QStringLiteral("frame.jpg"));
        QVERIFY(writeFile(in, bytes));
        const RunResult result = convert(in, out, 0, {"-yuv420", "-frame", "96x96", "-fit", "-background", "000000"});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QImage frame = QImage::fromData(readFile(out), "JPEG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(frame.size(), QSize(96, 96));
        // 64 x 48 fitted is 96 x 72: black bars of 12 rows above and below, the picture between them.
        QVERIFY2(qGray(frame.pixel(48, 3)) < 16 && qGray(frame.pixel(48, 92)) < 16, name);
        const QRgb middle = frame.pixel(48, 48), want = even.pixel(32, 24);
        QVERIFY2(qAbs(qRed(middle) - qRed(want)) < 24 && qAbs(qBlue(middle) - qBlue(want)) < 24, name);
    }
}

void TestConvertKinds::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason");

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
        for (const qsizetype cut : {qsizetype(12), qsizetype(40), size / 2, size - 1})
            QTest::newRow(qPrintable(QStringLiteral("%1 cut at %2 of %3").arg(k.name).arg(cut).arg(size)))
                << k.bytes.left(cut) << QStringLiteral("cut.%1").arg(k.name) << k.truncated;
        // Whatever fills the picture's data instead: refused with a reason (never a crash or a hang).
        QByteArray scrambled = k.bytes;
        for (qsizetype i = size / 3; i < size; i += 7)
            scrambled[i] = char(scrambled.at(i) ^ 0x5a);
        QTest::newRow(qPrintable(QStringLiteral("%1 with scrambled data").arg(k.name)))
            << scrambled << QStringLiteral("bad.%1").arg(k.name) << QByteArray("pictoreel-convert: ");
    }

    // Sizes over the limits, refused from the header before the pixels are decoded.
    QTest::newRow("heic claiming 20000 x 20000")
        << withStoredSize(m_heic, 20000, 20000) << "huge.heic" << QByteArray("too large");
    QTest::newRow("heic claiming 12000 x 9000 (over 100 MP)")
        << withStoredSize(m_heic, 12000, 9000) << "huge.heic" << QByteArray("too large");
    QTest::newRow("avif claiming 16385 x 8")
        << withStoredSize(m_avif, 16385, 8) << "huge.avif" << QByteArray("too large");
    QTest::newRow("webp 16384 x 16384") << losslessClaiming(webpOf(gradient(16, 8, false), true, false), 16384, 16384)
                                        << "huge.webp" << QByteArray("too large");
    QTest::newRow("webp canvas unlike its picture")
        << webpWithExif(m_webp, QSize(640, 480), exifOrientation(1)) << "odd.webp" << QByteArray("corrupt WebP");
    QImage wide(20000, 1, QImage::Format_RGB32);
    wide.fill(Qt::gray);
    QTest::newRow("tiff 20000 wide") << tiffOf(wide, {TiffLayout::Rgb, 8, COMPRESSION_ADOBE_DEFLATE}) << "wide.tiff"
                                     << QByteArray("too large");

    // Relatives that are no pictures read here.
    QByteArray video = m_heic;
    video.replace(8, 4, "isom");
    for (qsizetype at = 16; at + 4 <= qFromBigEndian<quint32>(video.constData()); at += 4)
        video.replace(at, 4, "mp42");
    QTest::newRow("mp4 named .heic") << video << "clip.heic"
                                     << QByteArray("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF");
    QByteArray wave = m_webp;
    wave.replace(8, 4, "WAVE");
    QTest::newRow("wav named .webp") << wave << "sound.webp" << QByteArray("not a PNG, JPEG, BMP");
    // What libtiff cannot bring to RGB is named as such.
    TiffSpec floats{TiffLayout::Rgb, 32};
    QTest::newRow("tiff 32-bit samples") << tiffOf(gradient(16, 8, false), floats) << "deep.tiff"
                                         << QByteArray("unsupported TIFF");
}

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
    QVERIFY(!QFile::exists(out));
}

void TestConvertKinds::readsNoMoreThanItNeeds_data()
{
    // A file of 1 GiB, sparse: `head` at its start, a hole after it. The converter runs with 512 MB of address space,
    // so one that read the file whole would fail with "out of memory" instead of the reason expected here.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason"); // empty: converted

    for (const char* kind : {"png", "jpg", "bmp", "heic", "avif", "webp", "tiff"})
        QTest::newRow(qPrintable(QStringLiteral("empty 1 GiB .%1").arg(QLatin1String(kind))))
            << QByteArray() << QStringLiteral("hole.%1").arg(QLatin1String(kind)) << QByteArray("not a PNG, JPEG, BMP");

    // A small picture with a hole after it: the kinds that know where their picture ends read only that; the others
    // are larger than any picture of that size and refused after their first bytes.
    const QImage small = gradient(64, 48, false);
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, format);
        return bytes;
    };
    QTest::newRow("png then a hole") << encoded("PNG") << "photo.png" << QByteArray("file too large");
    QTest::newRow("jpeg then a hole") << encoded("JPEG") << "photo.jpg" << QByteArray("file too large");
    QTest::newRow("bmp then a hole") << encoded("BMP") << "photo.bmp" << QByteArray("file too large");
    QTest::newRow("webp then a hole") << m_webp << "photo.webp" << QByteArray();
    QTest::newRow("tiff then a hole") << m_tiff << "scan.tiff" << QByteArray();
    QTest::newRow("heic then a hole") << m_heic << "photo.heic" << QByteArray();
    QTest::newRow("avif then a hole") << m_avif << "photo.avif" << QByteArray();
    // The kernel's page map of the converter itself: it claims no size and reads on for gigabytes.
    QTest::newRow("/proc/self/pagemap linked as .png") << QByteArray("pagemap") << "x.png" << QByteArray("not a PNG");
}

void TestConvertKinds::readsNoMoreThanItNeeds()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString in = dir.filePath(name), out = dir.filePath(QStringLiteral("frame.jpg"));
    if (head == "pagemap") {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), in));
    } else {
        QVERIFY(writeFile(in, head));
        QVERIFY(QFile::resize(in, qint64(1) << 30));
    }
    const RunResult result = convert(in, out, rlim_t(512) << 20);
    if (reason.isEmpty()) {
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(QImage::fromData(readFile(out), "JPEG").size(), QSize(64, 48));
    } else {
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(reason), result.err.constData());
    }
}

// A run through pictoreel-cli with pictures of every new kind, and broken ones among them: the broken ones are named
// with their reasons, the others make the video.
void TestConvertKinds::badPictureAmongGoodOnesInARun()
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QVERIFY(QDir().mkpath(pics) && QDir().mkpath(dir.filePath(QStringLiteral("out"))) &&
            QDir().mkpath(dir.filePath(QStringLiteral("work"))));
    // A private work folder (only its owner may enter it), so the run keeps to it.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("work")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct File
    {
        QString name;
        QByteArray bytes;
        QString reason; // empty for a good picture
    };
    const QList<File> files = {
        {"1.heic", m_heic, {}}, {"2.heic", m_heic.left(m_heic.size() / 2), "truncated HEIC"},
        {"3.avif", m_avif, {}}, {"4.webp", "not a picture\n", "not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture"},
        {"5.webp", m_webp, {}}, {"6.tiff", m_tiff.left(m_tiff.size() - 30), "truncated TIFF"},
        {"7.tiff", m_tiff, {}},
    };
    QStringList arguments{"--fast", "2", "--output-dir", dir.filePath(QStringLiteral("out")), "--"};
    for (const File& f : files) {
        QVERIFY(writeFile(pics + QLatin1Char('/') + f.name, f.bytes));
        arguments << pics + QLatin1Char('/') + f.name;
    }
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("work")));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(binary("pictoreel-cli"), arguments);
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    const VideoProbe video = probeVideo(dir.filePath(QStringLiteral("out/video.mp4")));
    QCOMPARE(video.frames, 4);
    QCOMPARE(QSize(video.width, video.height), QSize(64, 48));
    const QString leftOut = QStringLiteral("These pictures could not be converted and were left out:");
    const qsizetype section = err.indexOf(leftOut);
    QVERIFY2(section >= 0, qPrintable(err));
    for (const File& f : files) {
        const QString line = pics + QLatin1Char('/') + f.name + QStringLiteral(": ") + f.reason;
        QVERIFY2(f.reason.isEmpty() ? !err.mid(section).contains(f.name) : err.mid(section).contains(line),
                 qPrintable(f.name + QStringLiteral("\n") + err));
    }
}

// A folder of phone photos (a HEIC and a JPEG, no PNG): pictoreel-cli names what it holds and the option that takes
// it; with --all-pictures the folder makes its video, in name order.
void TestConvertKinds::folderOfOtherPictures()
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("phone"));
    QVERIFY(QDir().mkpath(pics + QStringLiteral("/later")) && QDir().mkpath(dir.filePath(QStringLiteral("work"))));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("work")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(pics + QStringLiteral("/IMG_0002.HEIC"), m_heic));
    QVERIFY(quadrants().save(pics + QStringLiteral("/later/DSC_0001.jpg"), "JPEG")); // another size
    QVERIFY(writeFile(pics + QStringLiteral("/notes.txt"), "not a picture\n"));
    const auto runCli = [&](const QStringList& options, QString* err) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("work")));
        cli.setProcessEnvironment(env);
        cli.setStandardInputFile(QProcess::nullDevice());
        cli.start(binary("pictoreel-cli"), options + QStringList{"--fast", "2", "--output-dir", dir.path(), pics});
        cli.waitForFinished(300000);
        *err = QString::fromLocal8Bit(cli.readAllStandardError());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };
    QString err;
    QCOMPARE(runCli({}, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("No PNG pictures in %1, but 2 other pictures (JPEG, HEIC): --all-pictures "
                                         "takes them.")
                              .arg(pics)),
             qPrintable(err));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("video.mp4"))));
    QVERIFY2(runCli({QStringLiteral("--all-pictures")}, &err) == 0, qPrintable(err));
    const VideoProbe video = probeVideo(dir.filePath(QStringLiteral("video.mp4")));
    QCOMPARE(video.frames, 2);
}

// The time taken, as the sorts read it, from files the libraries' own writers made: libheif's Exif item (HEIC, AVIF)
// and a WebP's EXIF chunk; each block as a camera writes it, with its offset.
void TestConvertKinds::timeTakenFromEachKind()
{
    const QByteArray block = exifBlock("2026:08:12 14:03:21", "+02:00");
    const qint64 expected = QDateTime(QDate(2026, 8, 12), QTime(12, 3, 21), Qt::UTC).toMSecsSinceEpoch();
    const QImage picture = gradient(64, 48, false);
    struct Kind
    {
        const char* name;
        QByteArray bytes;
    };
    const QList<Kind> kinds{
        {"a.heic", heic(picture, 1, block)},
        {"b.heic", heic(picture, 1, QByteArray("Exif\0\0", 6) + block)},
        {"c.avif", heifOf(picture, {heif_compression_AV1, 1, block, false})},
        {"d.webp", webpWithExif(m_webp, QSize(64, 48), block)},
    };
    QTemporaryDir dir;
    for (const Kind& kind : kinds) {
        if (kind.bytes.isEmpty())
            continue; // this libheif has no encoder for it
        const QString path = dir.filePath(QString::fromLatin1(kind.name));
        QVERIFY(writeFile(path, kind.bytes));
        const std::optional<QDateTime> taken = PictureTime::takenAt(path);
        QVERIFY2(taken.has_value(), kind.name);
        QCOMPARE(taken->toMSecsSinceEpoch(), expected);
        // Without its EXIF block: no time.
        const QString bare = dir.filePath(QStringLiteral("bare-") + QString::fromLatin1(kind.name));
        QVERIFY(writeFile(bare, kind.name[2] == 'w' ? m_webp : heic(picture)));
        QVERIFY(!PictureTime::takenAt(bare).has_value());
    }
}

QTEST_GUILESS_MAIN(TestConvertKinds)
#include "tst_convertkinds.moc"
