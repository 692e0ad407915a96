// SPDX-License-Identifier: MIT
// PNG, BMP and JPEG files made byte by byte or with a chosen encoder, and Exif blocks to put into JPEGs.
#include "tst_convert.h"

#include "PngCrc.h"

namespace {

// Fixed-order field writers for BMP (little-endian) and PNG (big-endian). Each one appends exactly
// 2 or 4 bytes.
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

// Writes a PNG chunk: the big-endian payload length, then type and payload, then pngCrc32 over
// type and payload. A decoder therefore finds a matching checksum.
void appendChunk(QByteArray& png, const char* type, const QByteArray& payload)
{
    appendBe32(png, quint32(payload.size()));
    const QByteArray typed = QByteArray(type) + payload;
    png.append(typed);
    appendBe32(png, pngCrc32(typed));
}

// The byte order is chosen per call, so one builder writes both II and MM Exif blocks.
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

// The colours of a picture to be stored with a palette, in the order they first appear, with each colour's index in
// indexOf; empty for the layouts without one.
QList<QRgb> bmpPalette(const QImage& image, BmpSpec spec, QHash<QRgb, int>& indexOf)
{
    // Colours are numbered in row-major order of first appearance, so index 0 is the top-left
    // pixel's colour. Only the Palette and RLE layouts fill indexOf.
    QList<QRgb> palette;
    const bool indexed =
        spec.layout == BmpLayout::Palette || spec.layout == BmpLayout::Rle8 || spec.layout == BmpLayout::Rle4;
    if (indexed) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!indexOf.contains(image.pixel(x, y))) {
                    indexOf.insert(image.pixel(x, y), int(palette.size()));
                    palette.append(image.pixel(x, y));
                }
        // The colours found must fit the depth: at most 2, 16 or 256 for 1, 4 or 8 bits.
        Q_ASSERT(palette.size() <= (1 << spec.bitsPerPixel));
    }
    return palette;
}

// The rows run-length encoded as RLE8 or RLE4 (runs of one colour, absolute mode for stretches of changing colours),
// each row ended, and the picture ended.
QByteArray rlePixels(const QImage& image, BmpSpec spec, const QHash<QRgb, int>& indexOf)
{
    const int w = image.width();
    const int h = image.height();
    const auto index = [&](int x, int y) { return indexOf.value(image.pixel(x, y)); };
    const bool rle4 = spec.layout == BmpLayout::Rle4;
    QByteArray pixels;
    for (int r = 0; r < h; ++r) {
        // Rows are written bottom-up unless topDown is set.
        const int y = spec.topDown ? r : h - 1 - r;
        int x = 0;
        while (x < w) {
            // run counts the pixels that equal the one at x, capped at 255, the largest value a
            // count byte holds.
            int run = 1;
            while (x + run < w && run < 255 && index(x + run, y) == index(x, y))
                ++run;
            // Encoded mode is a count byte followed by a colour byte. RLE4 always takes this mode,
            // even for one pixel, and repeats the index in both nibbles so the alternating nibbles
            // yield a single colour.
            if (run >= 3 || rle4) {
                pixels.append(char(run));
                pixels.append(char(rle4 ? (index(x, y) << 4 | index(x, y)) : index(x, y)));
                x += run;
                continue;
            }
            // Absolute mode for a stretch of changing colours, padded to 16 bits.
            int literal = 0;
            // literal grows until three equal pixels start ahead or it reaches 255. For A A B C D
            // D D at x = 0: run is 2, literal stops at 4 where D D D begins, giving 0, 4, A, A, B,
            // C, and then 3, D.
            while (x + literal < w && literal < 255) {
                int ahead = 1;
                while (x + literal + ahead < w && ahead < 3 && index(x + literal + ahead, y) == index(x + literal, y))
                    ++ahead;
                if (ahead >= 3)
                    break;
                ++literal;
            }
            // Absolute mode needs at least 3 pixels, because 0 followed by 0, 1 or 2 means end of
            // row, end of picture or a move. Shorter stretches go out one pixel at a time as runs
            // of 1.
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
            // Absolute data of odd length gets a pad byte so the next code starts on a 16-bit
            // boundary.
            if (literal & 1)
                pixels.append(char(0));
            x += literal;
        }
        // 0,0 ends each row, and 0,1 after the last row ends the picture.
        pixels.append("\x00\x00", 2);
    }
    pixels.append("\x00\x01", 2);
    return pixels;
}

// The rows uncompressed, each padded to 32 bits.
QByteArray packedPixels(const QImage& image, BmpSpec spec, const QHash<QRgb, int>& indexOf)
{
    const int w = image.width();
    const int h = image.height();
    const int bpp = spec.bitsPerPixel;
    // Row bytes are rounded up to a multiple of 4. 37 pixels at 1 bit need 5 bytes and are stored
    // as 8; at 4 bits, 19 bytes become 20.
    const int stride = (w * bpp + 31) / 32 * 4;
    QByteArray pixels;
    for (int r = 0; r < h; ++r) {
        const int y = spec.topDown ? r : h - 1 - r;
        // Zero-filled rows make the padding zero and let palette indices be ORed in.
        QByteArray row(stride, '\0');
        auto* out = reinterpret_cast<uchar*>(row.data());
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            switch (spec.layout) {
            case BmpLayout::Palette: {
                const int perByte = 8 / bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 3 lands in byte 1 with
                // shift 0.
                out[x / perByte] |= uchar(indexOf.value(c) << ((perByte - 1 - x % perByte) * bpp));
                break;
            }
            case BmpLayout::Rgb16:
                // 5-5-5 with the top bit clear. Only the top five bits of each channel survive,
                // which the decodes rows expect scaled back up.
                qToLittleEndian(quint16((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3), out + 2 * x);
                break;
            case BmpLayout::Bitfields565:
                // 5-6-5, matching the masks makeBmp writes after the header.
                qToLittleEndian(quint16((qRed(c) >> 3) << 11 | (qGreen(c) >> 2) << 5 | qBlue(c) >> 3), out + 2 * x);
                break;
            case BmpLayout::Rgb24:
            case BmpLayout::Core24:
                // Stored as blue, green, red.
                out[3 * x] = uchar(qBlue(c));
                out[3 * x + 1] = uchar(qGreen(c));
                out[3 * x + 2] = uchar(qRed(c));
                break;
            case BmpLayout::Rgb32:
                // The top byte, where QRgb keeps alpha, is written as 0.
                qToLittleEndian(quint32(c & 0xffffff), out + 4 * x);
                break;
            case BmpLayout::Argb32V5:
                // QRgb 0xAARRGGBB written little-endian gives the bytes B, G, R, A, which is the
                // order of the v5 header's masks.
                qToLittleEndian(quint32(c), out + 4 * x);
                break;
            // The RLE layouts are encoded by rlePixels and never reach this switch.
            default:
                break;
            }
        }
        pixels.append(row);
    }
    return pixels;
}

// Values makeBmp works out and bmpHeaders writes. They are the info header size (12, 40 or 124),
// the pixel data offset from the file start, the compression code, the pixel byte count and the
// palette entry count.
struct BmpHeaderFields
{
    quint32 headerSize;
    quint32 offset; // of the pixels
    quint32 compression;
    quint32 pixelBytes;
    quint32 paletteSize;
};

// The file header and the info header: the OS/2 core one, the common 40-byte one or the v5 one with its masks.
QByteArray bmpHeaders(QSize size, BmpSpec spec, const BmpHeaderFields& f)
{
    const int w = size.width();
    const int h = size.height();
    QByteArray header;
    header.append("BM");
    // The file size is the pixel offset plus the pixel bytes, because the pixels come last.
    appendLe32(header, f.offset + f.pixelBytes);
    appendLe32(header, 0);
    appendLe32(header, f.offset);
    appendLe32(header, f.headerSize);
    // The 12-byte OS/2 core header has 16-bit sides and no compression or palette fields.
    if (spec.layout == BmpLayout::Core24) {
        appendLe16(header, quint16(w));
        appendLe16(header, quint16(h));
        appendLe16(header, 1);
        appendLe16(header, quint16(spec.bitsPerPixel));
        return header;
    }
    appendLe32(header, quint32(w));
    // A negative height marks top-down rows.
    appendLe32(header, quint32(spec.topDown ? -h : h));
    appendLe16(header, 1);
    appendLe16(header, quint16(spec.bitsPerPixel));
    appendLe32(header, f.compression);
    appendLe32(header, f.pixelBytes);
    // Resolution in pixels per metre for both axes, then the palette count and 0 for important
    // colours.
    appendLe32(header, 2835);
    appendLe32(header, 2835);
    appendLe32(header, f.paletteSize);
    appendLe32(header, 0);
    // The v5 header adds red, green, blue and alpha masks and a colour space tag. Zeros fill the
    // remaining 64 bytes to reach 124.
    if (f.headerSize == 124) {
        appendLe32(header, 0x00ff0000);
        appendLe32(header, 0x0000ff00);
        appendLe32(header, 0x000000ff);
        appendLe32(header, 0xff000000);
        header.append("BGRs", 4);
        header.append(QByteArray(124 - 40 - 20, '\0'));
    }
    return header;
}

} // namespace

QByteArray pngClaiming(quint32 width, quint32 height)
{
    // The 8-byte PNG signature, then an IHDR with the claimed sides, 8-bit depth, colour type 2
    // (RGB), default compression and filter, and no interlace. The IDAT payload stays fixed
    // whatever the sides.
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

// The palette and indices come first, then the pixels, because the header needs the pixel byte
// count and the offset. Compression 1 is RLE8, 2 is RLE4 and 3 is bit fields.
QByteArray makeBmp(const QImage& image, BmpSpec spec)
{
    QHash<QRgb, int> indexOf;
    const QList<QRgb> palette = bmpPalette(image, spec, indexOf);
    quint32 compression = 0;
    QByteArray pixels;
    if (spec.layout == BmpLayout::Rle8 || spec.layout == BmpLayout::Rle4) {
        compression = spec.layout == BmpLayout::Rle4 ? 2 : 1;
        pixels = rlePixels(image, spec, indexOf);
    } else {
        pixels = packedPixels(image, spec, indexOf);
        if (spec.layout == BmpLayout::Bitfields565 || spec.layout == BmpLayout::Argb32V5)
            compression = 3;
    }

    // 12 for the core header, 124 for v5 with alpha, and 40 otherwise.
    const quint32 headerSize = spec.layout == BmpLayout::Core24 ? 12 : spec.layout == BmpLayout::Argb32V5 ? 124 : 40;
    QByteArray masks;
    // 5-6-5 needs explicit red, green and blue masks right after the 40-byte header.
    if (spec.layout == BmpLayout::Bitfields565) {
        appendLe32(masks, 0xf800);
        appendLe32(masks, 0x07e0);
        appendLe32(masks, 0x001f);
    }
    QByteArray paletteBytes;
    // Each palette entry is 4 bytes: blue, green, red and a zero.
    for (const QRgb c : palette) {
        paletteBytes.append(char(qBlue(c)));
        paletteBytes.append(char(qGreen(c)));
        paletteBytes.append(char(qRed(c)));
        paletteBytes.append('\0');
    }
    // With a 40-byte header and no palette or masks, the pixels start at 54.
    const quint32 offset = 14 + headerSize + quint32(masks.size() + paletteBytes.size());
    const BmpHeaderFields fields{headerSize, offset, compression, quint32(pixels.size()), quint32(palette.size())};
    return bmpHeaders(image.size(), spec, fields) + masks + paletteBytes + pixels;
}

QImage patternImage(int width, int height, int colours, int seed)
{
    // A fixed seed makes the same picture on every run.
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

QByteArray encoded(const QImage& image, const char* format, int quality, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Writes into bytes through a QBuffer. Quality and progressive scan are set before the write.
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

QByteArray cmykJpeg(int width, int height, QImage* expected)
{
    // Four bytes per pixel: C falls across, M falls down, Y is fixed at 200, and K runs 255 down
    // to 192 in steps of 64 along diagonals. The divisors need a width and height above 1.
    QByteArray cmyk(width * height * 4, '\0');
    *expected = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* p = reinterpret_cast<uchar*>(cmyk.data()) + 4 * (y * width + x);
            p[0] = uchar(255 - x * 255 / (width - 1));
            p[1] = uchar(255 - y * 255 / (height - 1));
            p[2] = uchar(200);
            p[3] = uchar(255 - (x + y) % 64);
            // The expected RGB is each of C, M and Y scaled by K / 255 with rounding. At (0, 0), C
            // = 255 and K = 255, so red is 255.
            const auto rgb = [&](int c) { return (c * p[3] + 127) / 255; };
            expected->setPixel(x, y, qRgb(rgb(p[0]), rgb(p[1]), rgb(p[2])));
        }
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    QByteArray result;
    // A pitch of 0 means tightly packed rows. The file is 4:4:4 at quality 98, and on failure the
    // result is empty.
    if (tjCompress2(tj, reinterpret_cast<const uchar*>(cmyk.constData()), width, 0, height, TJPF_CMYK, &jpeg, &size,
                    TJSAMP_444, 98, 0) == 0)
        result = QByteArray(reinterpret_cast<const char*>(jpeg), qsizetype(size));
    tjFree(jpeg);
    tjDestroy(tj);
    return result;
}

QImage quadrantImage()
{
    // Red top left, green top right, blue bottom left, yellow bottom right, split at x = 16 and y
    // = 8. The letters R, G, B and Y in the orientation layouts name these.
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
    // Any letter other than R, G or B yields yellow.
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

QByteArray turboJpeg(const QImage& image)
{
    // RGB888 rows are passed with their own bytesPerLine as the pitch. 4:4:4 at quality 100 leaves
    // chroma unsubsampled.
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

QByteArray exifTiff(quint16 orientation, bool bigEndian)
{
    // A 44-byte TIFF block: a header pointing to the directory at 8, two entries in tag order
    // (Make, then Orientation), a zero next-directory offset, and the 6-byte Make text at 38.
    QByteArray tiff(bigEndian ? "MM" : "II");
    appendTiff16(tiff, 42, bigEndian);
    appendTiff32(tiff, 8, bigEndian);
    appendTiff16(tiff, 2, bigEndian);
    appendTiff16(tiff, 0x010f, bigEndian); // Make: ASCII, 6 bytes after the directory
    appendTiff16(tiff, 2, bigEndian);
    appendTiff32(tiff, 6, bigEndian);
    // The Make text sits right after the directory: 8 + 2 + 2 * 12 + 4 = 38. Six bytes exceed the
    // 4-byte value field, so it is given by offset.
    appendTiff32(tiff, 8 + 2 + 2 * 12 + 4, bigEndian);
    appendTiff16(tiff, 0x0112, bigEndian); // Orientation: SHORT, 1 value, in the entry itself
    appendTiff16(tiff, 3, bigEndian);
    appendTiff32(tiff, 1, bigEndian);
    // A SHORT value fills the first two bytes of the four-byte value field, and two zero bytes
    // fill the rest.
    appendTiff16(tiff, orientation, bigEndian);
    appendTiff16(tiff, 0, bigEndian);
    appendTiff32(tiff, 0, bigEndian); // no IFD1
    tiff.append("Maker\0", 6);
    return tiff;
}

QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    // The segments go right after the 2-byte start-of-image marker, ahead of any segment the
    // encoder wrote.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray exifApp1(const QByteArray& tiff)
{
    // The six-byte Exif identifier, then the TIFF block, all wrapped by app1Segment.
    return app1Segment(QByteArray("Exif\0\0", 6) + tiff);
}
