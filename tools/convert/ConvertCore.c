// SPDX-License-Identifier: MIT
/* PNG and JPEG decoding (with EXIF orientation), the choice of reader by the bytes' kind, alpha compositing and JPEG
 * encoding for pictoreel-convert. */
#define _GNU_SOURCE
#include "ConvertCore.h"

#include "BmpReader.h"
#include "ConvertInternal.h"
#include "ExifOrientation.h"
#include "FrameFit.h"
#include "HeifReader.h"
#include "PictureKind.h"
#include "PngChunks.h"
#include "PngPipeline.h"
#include "TiffReader.h"
#include "WebpReader.h"

#include <spng.h>
#include <turbojpeg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Decoded CMYK from libjpeg is stored inverted (Adobe convention), so 255 means "no ink". */
static void cmyk_to_rgb(unsigned char* pixels, size_t count)
{
    const unsigned char* src = pixels;
    unsigned char* dst = pixels;
    for (size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const unsigned c = src[0], m = src[1], y = src[2], k = src[3];
        dst[0] = (unsigned char)pc_div255(c * k);
        dst[1] = (unsigned char)pc_div255(m * k);
        dst[2] = (unsigned char)pc_div255(y * k);
    }
}

/* Opens the PNG and reads its header: the size is checked and whether it has transparency (an alpha channel or a
 * tRNS chunk) is found. Returns 0 with a context to free, or -1 with a reason. */
static int open_png(const unsigned char* data, size_t size, spng_ctx** opened, struct spng_ihdr* ihdr, int* hasAlpha,
                    char* reason, size_t reasonSize)
{
    *opened = NULL;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return pc_fail(reason, reasonSize, "out of memory");

    int error = spng_set_image_limits(ctx, PC_MAX_SIDE, PC_MAX_SIDE);
    /* Ancillary chunks are skipped anyway; these caps only stop a hostile file from making libspng hoard them. */
    if (!error)
        error = spng_set_chunk_limits(ctx, 64u << 20, 128u << 20);
    if (!error)
        error = spng_set_png_buffer(ctx, data, size);
    if (!error)
        error = spng_get_ihdr(ctx, ihdr);
    if (error) {
        spng_ctx_free(ctx);
        return pc_png_fail(error, data, size, reason, reasonSize);
    }
    if (pc_check_size(ihdr->width, ihdr->height, reason, reasonSize)) {
        spng_ctx_free(ctx);
        return -1;
    }

    *hasAlpha =
        ihdr->color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || ihdr->color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (!*hasAlpha) {
        struct spng_trns trns;
        error = spng_get_trns(ctx, &trns);
        if (error == 0) {
            *hasAlpha = 1;
        } else if (error != SPNG_ECHUNKAVAIL) {
            spng_ctx_free(ctx);
            return pc_png_fail(error, data, size, reason, reasonSize);
        }
    }
    *opened = ctx;
    return 0;
}

static int decode_png(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    /* The common PNG the quick way; libspng takes any other, and any the quick way finds something off with. */
    if (pc_decode_png_quick(data, size, image) == 0)
        return 0;
    spng_ctx* ctx;
    struct spng_ihdr ihdr;
    int hasAlpha = 0;
    if (open_png(data, size, &ctx, &ihdr, &hasAlpha, reason, reasonSize))
        return -1;

    unsigned char* pixels = NULL;
    int result = -1;
    const int format = hasAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    size_t length = 0;
    int error = spng_decoded_image_size(ctx, format, &length);
    if (!error) {
        pixels = pc_alloc(length);
        if (!pixels)
            error = SPNG_EMEM;
    }
    if (!error)
        error = spng_decode_image(ctx, pixels, length, format, hasAlpha ? SPNG_DECODE_TRNS : 0);
    /* Read on to IEND so that a file cut short after its last image row still counts as truncated. */
    if (!error)
        error = spng_decode_chunks(ctx);
    if (!error && !pc_has_complete_iend(data, size))
        error = SPNG_EOF;
    if (error) {
        pc_png_fail(error, data, size, reason, reasonSize);
        goto done;
    }
    if (hasAlpha)
        pc_composite_rgba_on_white(pixels, (size_t)ihdr.width * ihdr.height);

    image->rgb = pixels;
    image->width = ihdr.width;
    image->height = ihdr.height;
    pixels = NULL;
    result = 0;
done:
    pc_free(pixels);
    spng_ctx_free(ctx);
    return result;
}

/* libjpeg reports damage it can paper over as a warning; a file that simply stops is still refused. */
static int jpeg_warning_is_fatal(const char* message)
{
    return strstr(message, "Premature end") || strstr(message, "premature end");
}

/* The size to decode a JPEG of width x height at: libjpeg can leave out the finer DCT coefficients and decode at
 * n/8 of the size for little more than the cost of the coefficients, so a picture the frame will shrink (a phone's
 * 12-megapixel photo on a 1080p frame) is decoded at the smallest such size that is still no smaller than what the
 * frame shows of it; the frame's own scaling then takes it the rest of the way. */
static void jpeg_decode_size(int width, int height, int orientation, int* decodeWidth, int* decodeHeight)
{
    *decodeWidth = width;
    *decodeHeight = height;
    const int turned = orientation >= 5 && orientation <= 8;
    const double shrink = pc_frame_shrink((uint32_t)(turned ? height : width), (uint32_t)(turned ? width : height));
    if (shrink >= 1)
        return;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    double chosen = 1;
    for (int i = 0; factors && i < count; ++i) {
        const double factor = (double)factors[i].num / factors[i].denom;
        if (factor >= shrink && factor < chosen) {
            chosen = factor;
            *decodeWidth = TJSCALED(width, factors[i]);
            *decodeHeight = TJSCALED(height, factors[i]);
        }
    }
}

static int decode_jpeg(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return pc_fail(reason, reasonSize, "cannot start the JPEG decoder");

    unsigned char* pixels = NULL;
    int result = -1;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    PcJpegFrame frame;
    if (pc_jpeg_frame_header(data, size, &frame) < 0) {
        pc_fail(reason, reasonSize, "truncated JPEG header");
        goto done;
    }
    if (tjDecompressHeader3(tj, data, (unsigned long)size, &width, &height, &subsampling, &colorspace)) {
        pc_fail(reason, reasonSize, "corrupt JPEG (%s)", tjGetErrorStr2(tj));
        goto done;
    }
    if (width < 0 || height < 0 || pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize))
        goto done;

    const int orientation = pc_jpeg_orientation(data, size);
    jpeg_decode_size(width, height, orientation, &width, &height);
    const int cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const int pixelFormat = cmyk ? TJPF_CMYK : TJPF_RGB;
    pixels = pc_alloc((size_t)width * height * (cmyk ? 4 : 3));
    if (!pixels) {
        pc_fail(reason, reasonSize, "out of memory");
        goto done;
    }
    if (tjDecompress2(tj, data, (unsigned long)size, pixels, width, 0, height, pixelFormat, TJFLAG_LIMITSCANS)) {
        const char* message = tjGetErrorStr2(tj);
        if (tjGetErrorCode(tj) != TJERR_WARNING || jpeg_warning_is_fatal(message)) {
            pc_fail(reason, reasonSize, "corrupt JPEG (%s)", message);
            goto done;
        }
    }
    if (cmyk)
        cmyk_to_rgb(pixels, (size_t)width * height);

    image->rgb = pixels;
    image->width = (uint32_t)width;
    image->height = (uint32_t)height;
    pixels = NULL;
    /* The frame shows the picture the way a viewer does, not the way the camera's sensor was held. */
    result = pc_apply_orientation(image, orientation, reason, reasonSize);
    if (result)
        pc_image_free(image);
done:
    pc_free(pixels);
    tjDestroy(tj);
    return result;
}

int pc_decode(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    memset(image, 0, sizeof *image);
    const PcFormat format = size ? pc_sniff(data, size) : PC_FORMAT_UNKNOWN;
    switch (format) {
    case PC_FORMAT_PNG:
        return decode_png(data, size, image, reason, reasonSize);
    case PC_FORMAT_JPEG:
        return decode_jpeg(data, size, image, reason, reasonSize);
    case PC_FORMAT_BMP:
        return pc_decode_bmp(data, size, image, reason, reasonSize);
    case PC_FORMAT_WEBP:
        return pc_decode_webp(data, size, image, reason, reasonSize);
    case PC_FORMAT_TIFF:
        return pc_decode_tiff(data, size, image, reason, reasonSize);
    case PC_FORMAT_HEIC:
    case PC_FORMAT_HEIF:
    case PC_FORMAT_AVIF:
        return pc_decode_heif(data, size, format, image, reason, reasonSize);
    case PC_FORMAT_UNKNOWN:
        break;
    }
    return pc_unknown_kind(data, size, reason, reasonSize);
}

int pc_encode_jpeg(const PcImage* image, int quality, unsigned char** jpeg, unsigned long* jpegSize, char* reason,
                   size_t reasonSize)
{
    *jpeg = NULL;
    *jpegSize = 0;
    if (quality < 1 || quality > 100)
        return pc_fail(reason, reasonSize, "JPEG quality %d is outside 1..100", quality);
    if (!image->rgb || image->width == 0 || image->height == 0 || image->width > PC_MAX_SIDE ||
        image->height > PC_MAX_SIDE)
        return pc_fail(reason, reasonSize, "no picture to encode");

    /* The worst case for these sides, given to the encoder up front so that it never grows a buffer of its own. */
    const int sampling = pc_chroma_halved() ? TJSAMP_420 : TJSAMP_444;
    const unsigned long capacity = tjBufSize((int)image->width, (int)image->height, sampling);
    if (capacity == (unsigned long)-1)
        return pc_fail(reason, reasonSize, "no picture to encode");
    unsigned char* buffer = pc_alloc(capacity);
    if (!buffer)
        return pc_fail(reason, reasonSize, "out of memory");
    tjhandle tj = tjInitCompress();
    if (!tj) {
        pc_free(buffer);
        return pc_fail(reason, reasonSize, "cannot start the JPEG encoder");
    }
    unsigned long size = capacity;
    int result = 0;
    if (tjCompress2(tj, image->rgb, (int)image->width, 0, (int)image->height, TJPF_RGB, &buffer, &size, sampling,
                    quality, TJFLAG_NOREALLOC)) {
        result = pc_fail(reason, reasonSize, "JPEG encoding failed (%s)", tjGetErrorStr2(tj));
        pc_free(buffer);
    } else {
        *jpeg = buffer;
        *jpegSize = size;
    }
    tjDestroy(tj);
    return result;
}

static int s_rawOutput = 0;

void pc_set_raw_output(int raw)
{
    s_rawOutput = raw != 0;
}

int pc_raw_output(void)
{
    return s_rawOutput;
}

/* The picture, brought to the frame when one is set, as the output asks: a JPEG or the raw frame. */
static int encode_output(PcImage* image, int quality, unsigned char** encoded, unsigned long* encodedSize, char* reason,
                         size_t reasonSize)
{
    if (pc_fit_to_frame(image, reason, reasonSize))
        return -1;
    if (s_rawOutput)
        return pc_encode_yuv420(image, encoded, encodedSize, reason, reasonSize);
    return pc_encode_jpeg(image, quality, encoded, encodedSize, reason, reasonSize);
}

int pc_convert(const unsigned char* data, size_t size, int quality, unsigned char** jpeg, unsigned long* jpegSize,
               char* reason, size_t reasonSize)
{
    *jpeg = NULL;
    *jpegSize = 0;
    if (quality < 1 || quality > 100)
        return pc_fail(reason, reasonSize, "JPEG quality %d is outside 1..100", quality);
    /* A picture brought to a fixed frame is scaled whole, so it is decoded whole. */
    if (size > 0 && pc_sniff(data, size) == PC_FORMAT_PNG && !pc_frame()) {
        const int quick = pc_convert_png_quick(data, size, quality, jpeg, jpegSize, reason, reasonSize);
        if (quick != -2)
            return quick;
        spng_ctx* ctx;
        struct spng_ihdr ihdr;
        int hasAlpha = 0;
        if (open_png(data, size, &ctx, &ihdr, &hasAlpha, reason, reasonSize))
            return -1;
        /* Interlaced rows arrive pass by pass, not top to bottom: those pictures are decoded whole. */
        int result = -2;
        if (ihdr.interlace_method == SPNG_INTERLACE_NONE)
            result =
                pc_convert_png_pipelined(ctx, &ihdr, hasAlpha, data, size, quality, jpeg, jpegSize, reason, reasonSize);
        spng_ctx_free(ctx);
        if (result != -2)
            return result;
    }
    PcImage image;
    if (pc_decode(data, size, &image, reason, reasonSize))
        return -1;
    const int result = encode_output(&image, quality, jpeg, jpegSize, reason, reasonSize);
    pc_image_free(&image);
    return result;
}

int pc_convert_file(int fd, uint64_t size, PcFormat format, int quality, unsigned char** jpeg, unsigned long* jpegSize,
                    char* reason, size_t reasonSize)
{
    *jpeg = NULL;
    *jpegSize = 0;
    const PcSource bytes = {NULL, fd, size};
    PcImage image;
    int result = -1;
    if (format == PC_FORMAT_TIFF)
        result = pc_decode_tiff_source(&bytes, &image, reason, reasonSize);
    else if (format == PC_FORMAT_HEIC || format == PC_FORMAT_HEIF || format == PC_FORMAT_AVIF)
        result = pc_decode_heif_source(&bytes, format, &image, reason, reasonSize);
    else
        return pc_fail(reason, reasonSize, "a %s picture is read whole, not from the file", pc_format_name(format));
    if (result)
        return -1;
    /* Brought to the fixed frame, when there is one, as pc_convert() brings every other kind. */
    result = encode_output(&image, quality, jpeg, jpegSize, reason, reasonSize);
    pc_image_free(&image);
    return result;
}

void pc_image_free(PcImage* image)
{
    if (!image)
        return;
    pc_free(image->rgb);
    image->rgb = NULL;
    image->width = image->height = 0;
}

void pc_jpeg_free(unsigned char* jpeg)
{
    pc_free(jpeg);
}
