// SPDX-License-Identifier: MIT
// WebP, TIFF, HEIC and AVIF made with their libraries' own encoders, and damaged on purpose.
#include "tst_convertkinds.h"

namespace {

heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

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

QByteArray heic(const QImage& image, int orientation, const QByteArray& exif)
{
    return heifOf(image, {heif_compression_HEVC, orientation, exif, false});
}

QByteArray avif(const QImage& image, int orientation, bool alpha)
{
    return heifOf(image, {heif_compression_AV1, orientation, {}, alpha});
}

QByteArray withStoredSize(QByteArray bytes, quint32 width, quint32 height)
{
    for (qsizetype at = bytes.indexOf("ispe"); at >= 0; at = bytes.indexOf("ispe", at + 4)) {
        qToBigEndian(width, bytes.data() + at + 8);
        qToBigEndian(height, bytes.data() + at + 12);
    }
    return bytes;
}

QByteArray losslessClaiming(QByteArray webp, quint32 width, quint32 height)
{
    const qsizetype at = 21; // "RIFF", size, "WEBP", "VP8L", chunk size, the signature byte 0x2f
    if (webp.mid(12, 4) != "VP8L")
        return {};
    const quint32 bits = qFromLittleEndian<quint32>(webp.constData() + at);
    qToLittleEndian((bits & 0xf0000000u) | (width - 1) | (height - 1) << 14, webp.data() + at);
    return webp;
}
