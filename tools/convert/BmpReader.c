// SPDX-License-Identifier: MIT
/* Windows and OS/2 bitmap reader: 1/4/8-bit palette (plain, RLE4, RLE8), 16/24/32-bit (plain or bit fields),
 * bottom-up and top-down. Every offset is checked against the file size before it is read. */
#include "BmpReader.h"

#include "ConvertInternal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

typedef struct Channel
{
    uint32_t mask;
    unsigned shift;
    unsigned bits;
} Channel;

typedef struct Bmp
{
    const unsigned char* data;
    size_t size;
    uint32_t width;
    uint32_t height;
    int topDown;
    unsigned bitsPerPixel;
    uint32_t compression;
    uint64_t pixelOffset;
    unsigned char palette[256][3];
    Channel channels[4]; /* red, green, blue, alpha */
    int hasAlphaMask;
} Bmp;

static uint16_t le16(const unsigned char* p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

static uint32_t le32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void set_channel(Channel* channel, uint32_t mask)
{
    channel->mask = mask;
    channel->shift = 0;
    channel->bits = 0;
    if (!mask)
        return;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++channel->shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++channel->bits;
    }
}

/* Scales a masked field of any width to 0..255. */
static inline unsigned char channel_value(const Channel* channel, uint32_t pixel)
{
    if (!channel->bits)
        return 0;
    uint32_t value = (pixel & channel->mask) >> channel->shift;
    if (channel->bits >= 8)
        return (unsigned char)(value >> (channel->bits - 8));
    value &= (1u << channel->bits) - 1; /* a mask with gaps keeps only its lowest run */
    return (unsigned char)((value * 255u + ((1u << channel->bits) - 1) / 2) / ((1u << channel->bits) - 1));
}

static inline unsigned char* row_pointer(const Bmp* bmp, unsigned char* rgb, uint32_t fileRow)
{
    const uint32_t row = bmp->topDown ? fileRow : bmp->height - 1 - fileRow;
    return rgb + (size_t)row * bmp->width * 3;
}

static int read_header(Bmp* bmp, char* reason, size_t reasonSize)
{
    const unsigned char* d = bmp->data;
    if (bmp->size < 26)
        return pc_fail(reason, reasonSize, "truncated BMP header");
    bmp->pixelOffset = le32(d + 10);
    const uint32_t headerSize = le32(d + 14);
    uint32_t colorsUsed = 0;
    unsigned paletteEntrySize = 4;
    int64_t height = 0;
    int64_t width = 0;

    if (headerSize == 12) {
        width = le16(d + 18);
        height = le16(d + 20);
        bmp->bitsPerPixel = le16(d + 24);
        bmp->compression = BI_RGB;
        paletteEntrySize = 3;
    } else if (headerSize >= 40 && headerSize <= 1024) {
        if (bmp->size < 14 + (uint64_t)headerSize)
            return pc_fail(reason, reasonSize, "truncated BMP header");
        width = (int32_t)le32(d + 18);
        height = (int32_t)le32(d + 22);
        bmp->bitsPerPixel = le16(d + 28);
        bmp->compression = le32(d + 30);
        colorsUsed = le32(d + 46);
        /* OS/2 2.x headers reuse compression codes 3 and 4 for Huffman and RLE24, which nobody writes. */
        if (headerSize == 64 && bmp->compression >= BI_BITFIELDS)
            return pc_fail(reason, reasonSize, "unsupported BMP compression (OS/2 type %u)", bmp->compression);
    } else {
        return pc_fail(reason, reasonSize, "corrupt BMP (header size %u)", headerSize);
    }

    if (height < 0) {
        bmp->topDown = 1;
        height = -height;
    }
    if (width <= 0 || height <= 0)
        return pc_fail(reason, reasonSize, "corrupt BMP (size %lld x %lld)", (long long)width, (long long)height);
    if (pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize))
        return -1;
    bmp->width = (uint32_t)width;
    bmp->height = (uint32_t)height;

    const unsigned bpp = bmp->bitsPerPixel;
    switch (bmp->compression) {
    case BI_RGB:
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return pc_fail(reason, reasonSize, "unsupported BMP depth (%u bits per pixel)", bpp);
        break;
    case BI_RLE8:
        if (bpp != 8)
            return pc_fail(reason, reasonSize, "corrupt BMP (RLE8 with %u bits per pixel)", bpp);
        break;
    case BI_RLE4:
        if (bpp != 4)
            return pc_fail(reason, reasonSize, "corrupt BMP (RLE4 with %u bits per pixel)", bpp);
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (bpp != 16 && bpp != 32)
            return pc_fail(reason, reasonSize, "corrupt BMP (bit fields with %u bits per pixel)", bpp);
        break;
    default:
        return pc_fail(reason, reasonSize, "unsupported BMP compression (type %u)", bmp->compression);
    }

    /* Masks: inside the larger headers, or right after a 40-byte header. */
    uint64_t afterHeader = 14 + (uint64_t)headerSize;
    if (bpp == 16)
        set_channel(&bmp->channels[0], 0x7c00), set_channel(&bmp->channels[1], 0x03e0),
            set_channel(&bmp->channels[2], 0x001f);
    else
        set_channel(&bmp->channels[0], 0xff0000), set_channel(&bmp->channels[1], 0xff00),
            set_channel(&bmp->channels[2], 0xff);
    set_channel(&bmp->channels[3], 0);
    if (bmp->compression == BI_BITFIELDS || bmp->compression == BI_ALPHABITFIELDS) {
        const unsigned maskCount = bmp->compression == BI_ALPHABITFIELDS ? 4 : 3;
        const uint64_t maskOffset = 54;
        if (headerSize == 40)
            afterHeader += 4 * maskCount;
        if (bmp->size < maskOffset + 4 * maskCount)
            return pc_fail(reason, reasonSize, "truncated BMP header");
        for (unsigned i = 0; i < maskCount; ++i)
            set_channel(&bmp->channels[i], le32(d + maskOffset + 4 * i));
        if (headerSize >= 56 && bmp->size >= 70)
            set_channel(&bmp->channels[3], le32(d + 66));
        bmp->hasAlphaMask = bmp->channels[3].mask != 0;
    }

    /* Palette: missing or short palettes leave black entries, as Windows draws them. */
    memset(bmp->palette, 0, sizeof bmp->palette);
    if (bpp <= 8) {
        uint64_t count = colorsUsed ? colorsUsed : 1u << bpp;
        if (count > 256)
            count = 256;
        uint64_t end = afterHeader + count * paletteEntrySize;
        if (bmp->pixelOffset >= afterHeader && end > bmp->pixelOffset)
            end = bmp->pixelOffset;
        if (end > bmp->size)
            end = bmp->size;
        for (uint32_t i = 0; afterHeader + (uint64_t)(i + 1) * paletteEntrySize <= end; ++i) {
            const unsigned char* entry = d + afterHeader + (uint64_t)i * paletteEntrySize;
            bmp->palette[i][0] = entry[2];
            bmp->palette[i][1] = entry[1];
            bmp->palette[i][2] = entry[0];
        }
    }
    if (bmp->pixelOffset >= bmp->size)
        return pc_fail(reason, reasonSize, "truncated BMP (no pixel data)");
    return 0;
}

static int read_uncompressed(const Bmp* bmp, unsigned char* rgb, char* reason, size_t reasonSize)
{
    const unsigned bpp = bmp->bitsPerPixel;
    const uint64_t rowBytes = ((uint64_t)bmp->width * bpp + 7) / 8;
    const uint64_t stride = ((uint64_t)bmp->width * bpp + 31) / 32 * 4;
    /* The last row's padding may be missing; its pixels may not. */
    if (bmp->pixelOffset + stride * (bmp->height - 1) + rowBytes > bmp->size)
        return pc_fail(reason, reasonSize, "truncated BMP");

    int compositeAlpha = 0;
    if (bpp == 32 && bmp->hasAlphaMask) {
        /* Many writers declare an alpha mask but leave every alpha at zero: those pictures are opaque. */
        for (uint32_t y = 0; y < bmp->height && !compositeAlpha; ++y) {
            const unsigned char* src = bmp->data + bmp->pixelOffset + stride * y;
            for (uint32_t x = 0; x < bmp->width; ++x) {
                if (le32(src + 4 * (size_t)x) & bmp->channels[3].mask) {
                    compositeAlpha = 1;
                    break;
                }
            }
        }
    }

    const int standard32 =
        bmp->channels[0].mask == 0xff0000 && bmp->channels[1].mask == 0xff00 && bmp->channels[2].mask == 0xff;
    for (uint32_t y = 0; y < bmp->height; ++y) {
        const unsigned char* src = bmp->data + bmp->pixelOffset + stride * y;
        unsigned char* dst = row_pointer(bmp, rgb, y);
        const uint32_t w = bmp->width;
        switch (bpp) {
        case 1:
        case 4:
        case 8: {
            const unsigned perByte = 8 / bpp;
            const unsigned mask = (1u << bpp) - 1;
            for (uint32_t x = 0; x < w; ++x, dst += 3) {
                const unsigned shift = (perByte - 1 - x % perByte) * bpp;
                const unsigned index = (src[x / perByte] >> shift) & mask;
                memcpy(dst, bmp->palette[index], 3);
            }
            break;
        }
        case 24:
            for (uint32_t x = 0; x < w; ++x, dst += 3, src += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            break;
        case 16:
        case 32:
            for (uint32_t x = 0; x < w; ++x, dst += 3) {
                uint32_t pixel;
                if (bpp == 16) {
                    pixel = le16(src + 2 * (size_t)x);
                } else if (standard32 && !compositeAlpha) {
                    const unsigned char* p = src + 4 * (size_t)x;
                    dst[0] = p[2];
                    dst[1] = p[1];
                    dst[2] = p[0];
                    continue;
                } else {
                    pixel = le32(src + 4 * (size_t)x);
                }
                unsigned r = channel_value(&bmp->channels[0], pixel);
                unsigned g = channel_value(&bmp->channels[1], pixel);
                unsigned b = channel_value(&bmp->channels[2], pixel);
                if (compositeAlpha) {
                    const unsigned a = channel_value(&bmp->channels[3], pixel);
                    const unsigned white = 255u * (255u - a);
                    r = (r * a + white + 127) / 255;
                    g = (g * a + white + 127) / 255;
                    b = (b * a + white + 127) / 255;
                }
                dst[0] = (unsigned char)r;
                dst[1] = (unsigned char)g;
                dst[2] = (unsigned char)b;
            }
            break;
        }
    }
    return 0;
}

static int read_rle(const Bmp* bmp, unsigned char* rgb, char* reason, size_t reasonSize)
{
    const int rle4 = bmp->compression == BI_RLE4;
    const unsigned char* p = bmp->data + bmp->pixelOffset;
    const unsigned char* end = bmp->data + bmp->size;
    uint64_t x = 0;
    uint64_t y = 0;

    /* Pixels the stream skips keep palette entry 0. */
    for (size_t i = 0; i < (size_t)bmp->width * bmp->height; ++i)
        memcpy(rgb + 3 * i, bmp->palette[0], 3);

#define PUT(index)                                                                                                     \
    do {                                                                                                               \
        if (x < bmp->width && y < bmp->height)                                                                         \
            memcpy(row_pointer(bmp, rgb, (uint32_t)y) + 3 * x, bmp->palette[(index)], 3);                              \
        ++x;                                                                                                           \
    } while (0)

    while (y < bmp->height) {
        if (end - p < 2)
            return pc_fail(reason, reasonSize, "truncated BMP");
        const unsigned count = p[0];
        const unsigned value = p[1];
        p += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                PUT(rle4 ? (i & 1 ? value & 0x0f : value >> 4) : value);
            continue;
        }
        if (value == 0) { /* end of line */
            x = 0;
            ++y;
        } else if (value == 1) { /* end of bitmap */
            break;
        } else if (value == 2) { /* move right and up */
            if (end - p < 2)
                return pc_fail(reason, reasonSize, "truncated BMP");
            x += p[0];
            y += p[1];
            p += 2;
        } else { /* literal run, padded to a 16-bit boundary */
            const size_t bytes = rle4 ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~(size_t)1;
            if ((size_t)(end - p) < bytes)
                return pc_fail(reason, reasonSize, "truncated BMP");
            for (unsigned i = 0; i < value; ++i)
                PUT(rle4 ? (i & 1 ? p[i / 2] & 0x0f : p[i / 2] >> 4) : p[i]);
            p += (size_t)(end - p) < padded ? bytes : padded;
        }
    }
#undef PUT
    return 0;
}

int pc_decode_bmp(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    memset(image, 0, sizeof *image);
    Bmp bmp;
    memset(&bmp, 0, sizeof bmp);
    bmp.data = data;
    bmp.size = size;
    if (read_header(&bmp, reason, reasonSize))
        return -1;

    unsigned char* rgb = pc_alloc((size_t)bmp.width * bmp.height * 3);
    if (!rgb)
        return pc_fail(reason, reasonSize, "out of memory");
    const int error = bmp.compression == BI_RLE8 || bmp.compression == BI_RLE4
                          ? read_rle(&bmp, rgb, reason, reasonSize)
                          : read_uncompressed(&bmp, rgb, reason, reasonSize);
    if (error) {
        pc_free(rgb);
        return -1;
    }
    image->rgb = rgb;
    image->width = bmp.width;
    image->height = bmp.height;
    return 0;
}
