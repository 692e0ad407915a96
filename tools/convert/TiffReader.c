// SPDX-License-Identifier: MIT
/* TIFF reader: the first picture of the file through libtiff's RGBA interface, which brings every common layout (8 and
 * 16 bits a sample, grey, palette, RGB, CMYK, YCbCr, strips or tiles, any of libtiff's compressions) to 8-bit RGBA.
 * Transparency is composited on white and the Orientation tag applied. libtiff reads from the bytes in memory and
 * says what went wrong to this file's handlers, never on stderr. */
#include "TiffReader.h"

#include "ConvertInternal.h"
#include "ExifOrientation.h"
#include "PictureHeader.h"

#include <tiffio.h>

#include <stdio.h>
#include <string.h>

/* libtiff's largest single allocation (a strip or tile buffer, a tag's array): strips of the largest picture allowed,
 * at 16 bits a sample with alpha, fit. */
#define PC_TIFF_MAX_ALLOC ((tmsize_t)1 << 30)

typedef struct TiffSource
{
    PcSource bytes;
    uint64_t pos;
    char message[256]; /* libtiff's first error */
} TiffSource;

static tmsize_t source_read(thandle_t handle, void* buffer, tmsize_t length)
{
    TiffSource* source = handle;
    if (length < 0)
        return -1;
    const int64_t count = pc_source_read(&source->bytes, source->pos, buffer, (size_t)length);
    if (count > 0)
        source->pos += (uint64_t)count;
    return (tmsize_t)count;
}

static tmsize_t source_write(thandle_t handle, void* buffer, tmsize_t length)
{
    (void)handle;
    (void)buffer;
    (void)length;
    return -1;
}

static toff_t source_seek(thandle_t handle, toff_t offset, int whence)
{
    TiffSource* source = handle;
    const uint64_t base = whence == SEEK_CUR ? source->pos : whence == SEEK_END ? source->bytes.size : 0;
    if (offset > UINT64_MAX - base)
        return (toff_t)-1;
    source->pos = base + offset;
    return source->pos;
}

static int source_close(thandle_t handle)
{
    (void)handle;
    return 0;
}

static toff_t source_size(thandle_t handle)
{
    return ((TiffSource*)handle)->bytes.size;
}

/* Bytes in memory are read by libtiff in place, without copying them into strip buffers; a file is read strip by
 * strip. */
static int source_map(thandle_t handle, void** base, toff_t* size)
{
    TiffSource* source = handle;
    if (!source->bytes.data)
        return 0;
    *base = (void*)source->bytes.data;
    *size = source->bytes.size;
    return 1;
}

static void source_unmap(thandle_t handle, void* base, toff_t size)
{
    (void)handle;
    (void)base;
    (void)size;
}

static int keep_error(TIFF* tiff, void* userData, const char* module, const char* format, va_list args)
{
    (void)tiff;
    (void)module;
    TiffSource* source = userData;
    if (!source->message[0])
        vsnprintf(source->message, sizeof source->message, format, args);
    return 1; /* handled: nothing goes to stderr */
}

static int ignore_warning(TIFF* tiff, void* userData, const char* module, const char* format, va_list args)
{
    (void)tiff;
    (void)userData;
    (void)module;
    (void)format;
    (void)args;
    return 1;
}

static TIFF* open_tiff(TiffSource* source)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return NULL;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, PC_TIFF_MAX_ALLOC);
    TIFFOpenOptionsSetErrorHandlerExtR(options, keep_error, source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, source);
    TIFF* tiff = TIFFClientOpenExt("picture", "r", source, source_read, source_write, source_seek, source_close,
                                   source_size, source_map, source_unmap, options);
    TIFFOpenOptionsFree(options);
    return tiff;
}

/* Whether every strip or tile of the first picture lies inside the file: one that runs past its end means the file
 * was cut short, which deserves that name rather than libtiff's read error. */
static int data_inside(TIFF* tiff, uint64_t size)
{
    const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, i), length = TIFFGetStrileByteCount(tiff, i);
        if (offset > size || length > size - offset)
            return 0;
    }
    return 1;
}

/* libtiff's pixels, R G B A bytes with the colour premultiplied by alpha, to RGB over white, in place. */
static void premultiplied_on_white(unsigned char* pixels, size_t count)
{
    const unsigned char* src = pixels;
    unsigned char* dst = pixels;
    for (size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const unsigned white = 255u - src[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned value = src[c] + white;
            dst[c] = (unsigned char)(value > 255u ? 255u : value);
        }
    }
}

/* 16-bit CMYK in strips, as print workflows write it, which libtiff's RGBA interface does not take: row by row, each
 * sample's high byte, ink taken away from white. Returns 0, -1 with a reason, or -2 when the picture is of another
 * layout. */
static int read_cmyk16(TIFF* tiff, TiffSource* source, PcImage* image, char* reason, size_t reasonSize)
{
    uint16_t photometric = 0, bits = 0, samples = 0, planar = PLANARCONFIG_CONTIG, inks = INKSET_CMYK;
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    if (photometric != PHOTOMETRIC_SEPARATED || bits != 16 || samples < 4 || planar != PLANARCONFIG_CONTIG ||
        inks != INKSET_CMYK || TIFFIsTiled(tiff))
        return -2;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (pc_check_size(width, height, reason, reasonSize))
        return -1;
    if (!data_inside(tiff, source->bytes.size))
        return pc_fail(reason, reasonSize, "truncated TIFF (its picture data runs past the end of the file)");
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (rowBytes < (tmsize_t)width * samples * 2)
        return pc_fail(reason, reasonSize, "corrupt TIFF (rows shorter than their pixels)");
    unsigned char* pixels = pc_alloc((size_t)width * height * 3);
    uint16_t* row = pc_alloc((size_t)rowBytes);
    int result = pixels && row ? 0 : pc_fail(reason, reasonSize, "out of memory");
    for (uint32_t y = 0; !result && y < height; ++y) {
        if (TIFFReadScanline(tiff, row, y, 0) < 0) {
            result = pc_fail(reason, reasonSize, "corrupt TIFF (%s)", source->message[0] ? source->message : "row");
            break;
        }
        unsigned char* out = pixels + (size_t)y * width * 3;
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            const uint16_t* ink = row + (size_t)x * samples;
            const unsigned white = 255u - (ink[3] >> 8);
            for (int c = 0; c < 3; ++c)
                out[c] = (unsigned char)pc_div255((255u - (ink[c] >> 8)) * white);
        }
    }
    pc_free(row);
    if (result) {
        pc_free(pixels);
        return -1;
    }
    image->rgb = pixels;
    image->width = width;
    image->height = height;
    return 0;
}

/* The first picture in stored order as RGB; returns 0 or -1 with a reason. */
static int read_rgb(TIFF* tiff, TiffSource* source, PcImage* image, char* reason, size_t reasonSize)
{
    const int cmyk = read_cmyk16(tiff, source, image, reason, reasonSize);
    if (cmyk != -2)
        return cmyk;
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message))
        return pc_fail(reason, reasonSize, "unsupported TIFF (%s)", message);
    TIFFRGBAImage rgba;
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return pc_fail(reason, reasonSize, "unsupported TIFF (%s)", message);
    int result = -1;
    unsigned char* pixels = NULL;
    const uint32_t width = rgba.width, height = rgba.height;
    if (pc_check_size(width, height, reason, reasonSize))
        goto done;
    if (!data_inside(tiff, source->bytes.size)) {
        pc_fail(reason, reasonSize, "truncated TIFF (its picture data runs past the end of the file)");
        goto done;
    }
    pixels = pc_alloc((size_t)width * height * 4);
    if (!pixels) {
        pc_fail(reason, reasonSize, "out of memory");
        goto done;
    }
    /* Rows as stored: the orientation is applied afterwards, quarter turns included, which libtiff does not do. */
    rgba.orientation = ORIENTATION_TOPLEFT;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    if (!TIFFRGBAImageGet(&rgba, (uint32_t*)(void*)pixels, width, height)) {
        const int cut = strncmp(source->message, "IO error", 8) == 0 || strncmp(source->message, "Read error", 10) == 0;
        pc_fail(reason, reasonSize, "%s TIFF (%s)", cut ? "truncated" : "corrupt",
                source->message[0] ? source->message : "unreadable data");
        goto done;
    }
    premultiplied_on_white(pixels, (size_t)width * height);
    image->rgb = pixels;
    image->width = width;
    image->height = height;
    pixels = NULL;
    result = 0;
done:
    pc_free(pixels);
    TIFFRGBAImageEnd(&rgba);
    return result;
}

/* Whether the first directory the header points to runs past the end of the file: a file cut short (libtiff writes
 * the directory after the picture data), which libtiff only reports as a directory it cannot read. */
static int directory_cut_off(const PcSource* bytes)
{
    unsigned char header[16];
    const int64_t got = pc_source_read(bytes, 0, header, sizeof header);
    if (got < 8)
        return 1;
    const int big = header[0] == 'M';
    const int wide = (big ? header[3] : header[2]) == 43; /* BigTIFF: 64-bit offsets and counts */
    uint64_t offset = 0;
    const int offsetAt = wide ? 8 : 4, offsetBytes = wide ? 8 : 4;
    if (got < offsetAt + offsetBytes)
        return 1;
    for (int i = 0; i < offsetBytes; ++i)
        offset |= (uint64_t)header[offsetAt + (big ? i : offsetBytes - 1 - i)] << (8 * (offsetBytes - 1 - i));
    unsigned char count[8];
    const int countBytes = wide ? 8 : 2;
    if (offset > bytes->size || pc_source_read(bytes, offset, count, (size_t)countBytes) != countBytes)
        return 1;
    uint64_t entries = 0;
    for (int i = 0; i < countBytes; ++i)
        entries |= (uint64_t)count[big ? i : countBytes - 1 - i] << (8 * (countBytes - 1 - i));
    const uint64_t entryBytes = wide ? 20 : 12;
    return entries > (bytes->size - offset - (uint64_t)countBytes) / entryBytes;
}

int pc_decode_tiff_source(const PcSource* bytes, PcImage* image, char* reason, size_t reasonSize)
{
    memset(image, 0, sizeof *image);
    if (bytes->size < 8)
        return pc_fail(reason, reasonSize, "truncated TIFF header");
    TiffSource source = {*bytes, 0, ""};
    TIFF* tiff = open_tiff(&source);
    if (!tiff && directory_cut_off(bytes))
        return pc_fail(reason, reasonSize, "truncated TIFF (its directory runs past the end of the file)");
    /* libtiff's reads fail only where the bytes end: its directory points past the end of a file cut short. */
    if (!tiff && (strncmp(source.message, "IO error", 8) == 0 || strncmp(source.message, "Read error", 10) == 0))
        return pc_fail(reason, reasonSize, "truncated TIFF (%s)", source.message);
    if (!tiff)
        return pc_fail(reason, reasonSize, "corrupt TIFF (%s)", source.message[0] ? source.message : "unreadable");
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    int result = read_rgb(tiff, &source, image, reason, reasonSize);
    TIFFClose(tiff);
    if (!result && pc_apply_orientation(image, orientation, reason, reasonSize)) {
        pc_image_free(image);
        result = -1;
    }
    return result;
}

int pc_decode_tiff(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    const PcSource bytes = {data, -1, size};
    return pc_decode_tiff_source(&bytes, image, reason, reasonSize);
}

int pc_tiff_header(const PcSource* file, PcHeader* header, char* reason, size_t reasonSize)
{
    if (file->size < 8)
        return pc_fail(reason, reasonSize, "truncated TIFF header");
    TiffSource source = {*file, 0, ""};
    TIFF* tiff = open_tiff(&source);
    if (!tiff && directory_cut_off(file))
        return pc_fail(reason, reasonSize, "truncated TIFF (its directory runs past the end of the file)");
    if (!tiff && (strncmp(source.message, "IO error", 8) == 0 || strncmp(source.message, "Read error", 10) == 0))
        return pc_fail(reason, reasonSize, "truncated TIFF (%s)", source.message);
    if (!tiff)
        return pc_fail(reason, reasonSize, "corrupt TIFF (%s)", source.message[0] ? source.message : "unreadable");
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFClose(tiff);
    if (pc_check_size(width, height, reason, reasonSize))
        return -1;
    const int turned = orientation >= 5 && orientation <= 8;
    header->width = turned ? height : width;
    header->height = turned ? width : height;
    return 0;
}
