// SPDX-License-Identifier: MIT
/* Windows and OS/2 bitmap reader: 1/4/8-bit palette (plain, RLE4, RLE8), 16/24/32-bit (plain or bit fields),
 * bottom-up and top-down. Every offset is checked against the file size before it is read. */
#include "BmpReader.h"
#include "PictureHeader.h"

#include "ConvertInternal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Codes 4, 5 and any above 6 are left out of this list, so check_depth refuses them as
// unsupported.
enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6 };

// For a mask, shift is the number of zero bits below its lowest set bit and bits is the length of
// the run of ones starting there. For example, 0x03e0 gives shift 5 and bits 5; a zero mask leaves
// both at 0.
typedef struct Channel
{
    uint32_t mask;
    unsigned shift;
    unsigned bits;
} Channel;

// read_header fills this in. Width and height are already positive and have passed pc_check_size;
// the palette is held as RGB, swapped from the file's BGR order. The channels are only used for 16
// and 32 bits per pixel.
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

// Both readers assume the caller has already checked that the bytes lie inside the file.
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
    // A field of 8 bits or more keeps its top 8 bits: for example, a 10-bit value of 1023 shifted
    // right by 2 gives 255.
    if (channel->bits >= 8)
        return (unsigned char)(value >> (channel->bits - 8));
    value &= (1u << channel->bits) - 1; /* a mask with gaps keeps only its lowest run */
    // A narrower field is scaled to 0..255 with rounding: for a 5-bit field, 31 gives (7905 + 15)
    // / 31 = 255 and 16 gives (4080 + 15) / 31 = 132.
    return (unsigned char)((value * 255u + ((1u << channel->bits) - 1) / 2) / ((1u << channel->bits) - 1));
}

static inline unsigned char* row_pointer(const Bmp* bmp, unsigned char* rgb, uint32_t fileRow)
{
    // Output rows always run top-down at 3 bytes a pixel with no padding. Unless the picture is
    // top-down, file row 0 is the bottom row: with a height of 4 it goes to output row 3.
    const uint32_t row = bmp->topDown ? fileRow : bmp->height - 1 - fileRow;
    return rgb + (size_t)row * bmp->width * 3;
}

/* The parts of the info header that the OS/2 core header (12 bytes) and the Windows ones (40 bytes and more) keep in
 * different places or sizes. */
typedef struct InfoHeader
{
    uint32_t size;
    int64_t width;
    int64_t height; /* negative for a top-down picture */
    // A colorsUsed of 0 means the depth's full palette (read_palette); paletteEntrySize is 3 for
    // the core header and 4 for the Windows ones.
    uint32_t colorsUsed;
    unsigned paletteEntrySize;
} InfoHeader;

static int read_info_header(Bmp* bmp, InfoHeader* info, char* reason, size_t reasonSize)
{
    // The info header starts at offset 14, right after the file header. read_header has already
    // ensured that the file has 26 bytes, which covers every core-header field read here.
    const unsigned char* d = bmp->data;
    info->size = le32(d + 14);
    info->colorsUsed = 0;
    info->paletteEntrySize = 4;
    if (info->size == 12) {
        info->width = le16(d + 18);
        info->height = le16(d + 20);
        bmp->bitsPerPixel = le16(d + 24);
        bmp->compression = BI_RGB;
        info->paletteEntrySize = 3;
    } else if (info->size >= 40 && info->size <= 1024) {
        // A Windows header of at least 40 bytes ends at 54 or later, so this check also covers
        // every field read below, up to offset 50.
        if (bmp->size < 14 + (uint64_t)info->size)
            return pc_fail(reason, reasonSize, "truncated BMP header");
        info->width = (int32_t)le32(d + 18);
        info->height = (int32_t)le32(d + 22);
        bmp->bitsPerPixel = le16(d + 28);
        bmp->compression = le32(d + 30);
        info->colorsUsed = le32(d + 46);
        /* OS/2 2.x headers reuse compression codes 3 and 4 for Huffman and RLE24, which nobody writes. */
        if (info->size == 64 && bmp->compression >= BI_BITFIELDS)
            return pc_fail(reason, reasonSize, "unsupported BMP compression (OS/2 type %u)", bmp->compression);
    } else {
        return pc_fail(reason, reasonSize, "corrupt BMP (header size %u)", info->size);
    }
    return 0;
}

static int set_size(Bmp* bmp, int64_t width, int64_t height, char* reason, size_t reasonSize)
{
    // Height arrives widened to 64 bits, so negating even the lowest 32-bit value stays in range.
    // Only the height's sign marks a top-down picture; a negative width is refused.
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
    return 0;
}

/* Each compression goes with its own depths only. */
static int check_depth(const Bmp* bmp, char* reason, size_t reasonSize)
{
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
    // The OS/2 64-byte header's codes 3 and 4 never get here, because read_info_header has already
    // refused them.
    default:
        return pc_fail(reason, reasonSize, "unsupported BMP compression (type %u)", bmp->compression);
    }
    return 0;
}

/* Masks: the depth's usual ones, or the file's own, inside the larger headers or right after a 40-byte header (where
 * they push the palette back: *afterHeader moves past them). */
static int read_masks(Bmp* bmp, uint32_t headerSize, uint64_t* afterHeader, char* reason, size_t reasonSize)
{
    const unsigned char* d = bmp->data;
    // The defaults are 5 bits a channel for 16-bit pixels and one byte a channel for 24 and 32
    // bits, with no alpha. Only the two bit-field compressions replace them.
    if (bmp->bitsPerPixel == 16)
        set_channel(&bmp->channels[0], 0x7c00), set_channel(&bmp->channels[1], 0x03e0),
            set_channel(&bmp->channels[2], 0x001f);
    else
        set_channel(&bmp->channels[0], 0xff0000), set_channel(&bmp->channels[1], 0xff00),
            set_channel(&bmp->channels[2], 0xff);
    set_channel(&bmp->channels[3], 0);
    if (bmp->compression == BI_BITFIELDS || bmp->compression == BI_ALPHABITFIELDS) {
        const unsigned maskCount = bmp->compression == BI_ALPHABITFIELDS ? 4 : 3;
        // The masks are always read at offset 54. That is just after a 40-byte header and inside
        // the larger headers. With four masks, the alpha mask lands at 54 + 12 = 66, the same
        // place the larger headers keep it.
        const uint64_t maskOffset = 54;
        if (headerSize == 40)
            *afterHeader += 4 * maskCount;
        if (bmp->size < maskOffset + 4 * maskCount)
            return pc_fail(reason, reasonSize, "truncated BMP header");
        for (unsigned i = 0; i < maskCount; ++i)
            set_channel(&bmp->channels[i], le32(d + maskOffset + 4 * i));
        if (headerSize >= 56 && bmp->size >= 70)
            set_channel(&bmp->channels[3], le32(d + 66));
        // Only bit-field pictures can mark alpha, so a plain 32-bit BI_RGB picture never has its
        // alpha composited.
        bmp->hasAlphaMask = bmp->channels[3].mask != 0;
    }
    return 0;
}

/* Palette: missing or short palettes leave black entries, as Windows draws them. */
static void read_palette(Bmp* bmp, const InfoHeader* info, uint64_t afterHeader)
{
    // The palette array holds 256 entries and an index of at most 8 bits can never exceed 255, so
    // every lookup stays inside it. Entries that are not read stay black.
    memset(bmp->palette, 0, sizeof bmp->palette);
    if (bmp->bitsPerPixel > 8)
        return;
    const unsigned entrySize = info->paletteEntrySize;
    uint64_t count = info->colorsUsed ? info->colorsUsed : 1u << bmp->bitsPerPixel;
    if (count > 256)
        count = 256;
    // The palette stops where the pixel data starts, or at the end of the file, and only whole
    // entries are read. For example, an 8-bit picture with a 40-byte header (palette at 54) and
    // pixels at 118 gets (118 - 54) / 4 = 16 entries; the other 240 stay black.
    uint64_t end = afterHeader + count * entrySize;
    if (bmp->pixelOffset >= afterHeader && end > bmp->pixelOffset)
        end = bmp->pixelOffset;
    if (end > bmp->size)
        end = bmp->size;
    for (uint32_t i = 0; afterHeader + (uint64_t)(i + 1) * entrySize <= end; ++i) {
        const unsigned char* entry = bmp->data + afterHeader + (uint64_t)i * entrySize;
        bmp->palette[i][0] = entry[2];
        bmp->palette[i][1] = entry[1];
        bmp->palette[i][2] = entry[0];
    }
}

static int read_header(Bmp* bmp, char* reason, size_t reasonSize)
{
    if (bmp->size < 26)
        return pc_fail(reason, reasonSize, "truncated BMP header");
    bmp->pixelOffset = le32(bmp->data + 10);
    InfoHeader info;
    memset(&info, 0, sizeof info);
    if (read_info_header(bmp, &info, reason, reasonSize) ||
        set_size(bmp, info.width, info.height, reason, reasonSize) || check_depth(bmp, reason, reasonSize))
        return -1;
    // The palette, or with a 40-byte bit-field header the masks first, follows right after the
    // info header.
    uint64_t afterHeader = 14 + (uint64_t)info.size;
    if (read_masks(bmp, info.size, &afterHeader, reason, reasonSize))
        return -1;
    read_palette(bmp, &info, afterHeader);
    // The later decoders check how far the pixel data goes; this only refuses a pixel offset at or
    // beyond the end of the file.
    if (bmp->pixelOffset >= bmp->size)
        return pc_fail(reason, reasonSize, "truncated BMP (no pixel data)");
    return 0;
}

/* Many writers declare an alpha mask but leave every alpha at zero: those pictures are opaque. */
static int alpha_in_use(const Bmp* bmp, uint64_t stride)
{
    // This is only called for 32 bits a pixel, after read_uncompressed has checked the rows. At
    // that depth the stride equals the row's bytes, so every read stays in the file. It returns at
    // the first pixel with any alpha bit set.
    for (uint32_t y = 0; y < bmp->height; ++y) {
        const unsigned char* src = bmp->data + bmp->pixelOffset + stride * y;
        for (uint32_t x = 0; x < bmp->width; ++x) {
            if (le32(src + 4 * (size_t)x) & bmp->channels[3].mask)
                return 1;
        }
    }
    return 0;
}

static void palette_row(const Bmp* bmp, const unsigned char* src, unsigned char* dst)
{
    const unsigned bpp = bmp->bitsPerPixel;
    const unsigned perByte = 8 / bpp;
    const unsigned mask = (1u << bpp) - 1;
    for (uint32_t x = 0; x < bmp->width; ++x, dst += 3) {
        // Pixels are packed from the most significant bits down. At 4 bits, even x takes the high
        // nibble (shift 4) and odd x the low one; at 1 bit, x = 0 uses shift 7.
        const unsigned shift = (perByte - 1 - x % perByte) * bpp;
        const unsigned index = (src[x / perByte] >> shift) & mask;
        memcpy(dst, bmp->palette[index], 3);
    }
}

// A 24-bit pixel is stored in blue, green, red order.
static void bgr_row(const unsigned char* src, unsigned char* dst, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, dst += 3, src += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

/* A row of 16 or 32 bits a pixel through the channel masks; standard32 takes the common 8-bit layout straight. */
static void masked_row(const Bmp* bmp, const unsigned char* src, unsigned char* dst, int standard32, int compositeAlpha)
{
    const unsigned bpp = bmp->bitsPerPixel;
    for (uint32_t x = 0; x < bmp->width; ++x, dst += 3) {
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
            // The pixel is blended over white: a = 0 gives 255, a = 255 keeps the colour, and a
            // colour of 0 with a = 128 gives (0 + 32385 + 127) / 255 = 127.
            const unsigned white = 255u * (255u - a);
            r = (r * a + white + 127) / 255;
            g = (g * a + white + 127) / 255;
            b = (b * a + white + 127) / 255;
        }
        dst[0] = (unsigned char)r;
        dst[1] = (unsigned char)g;
        dst[2] = (unsigned char)b;
    }
}

static int read_uncompressed(const Bmp* bmp, unsigned char* rgb, char* reason, size_t reasonSize)
{
    const unsigned bpp = bmp->bitsPerPixel;
    // rowBytes counts the bytes that hold pixels, and stride adds padding to a multiple of 4. For
    // example, 5 pixels at 24 bits give 15 and 16. set_size guarantees a height of at least 1, so
    // height - 1 cannot wrap.
    const uint64_t rowBytes = ((uint64_t)bmp->width * bpp + 7) / 8;
    const uint64_t stride = ((uint64_t)bmp->width * bpp + 31) / 32 * 4;
    /* The last row's padding may be missing; its pixels may not. */
    if (bmp->pixelOffset + stride * (bmp->height - 1) + rowBytes > bmp->size)
        return pc_fail(reason, reasonSize, "truncated BMP");

    // Alpha is only blended when a 32-bit picture declares an alpha mask and at least one pixel
    // actually uses it.
    const int compositeAlpha = bpp == 32 && bmp->hasAlphaMask && alpha_in_use(bmp, stride);
    const int standard32 =
        bmp->channels[0].mask == 0xff0000 && bmp->channels[1].mask == 0xff00 && bmp->channels[2].mask == 0xff;
    for (uint32_t y = 0; y < bmp->height; ++y) {
        const unsigned char* src = bmp->data + bmp->pixelOffset + stride * y;
        unsigned char* dst = row_pointer(bmp, rgb, y);
        if (bpp <= 8)
            palette_row(bmp, src, dst);
        else if (bpp == 24)
            bgr_row(src, dst, bmp->width);
        else
            masked_row(bmp, src, dst, standard32, compositeAlpha);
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

// Pixels past the right or bottom edge are dropped, but x still advances, so the rest of the run
// stays in step.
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
        // The loop also ends when end-of-line or a move carries y past the last row, so a stream
        // without an end-of-bitmap code is accepted.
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
            // A literal of n pixels takes n bytes in RLE8 or (n + 1) / 2 in RLE4, padded to an
            // even count: 5 RLE4 pixels take 3 bytes plus 1 byte of padding. When the file ends
            // before the padding byte, only the data bytes are skipped.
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
    // The image is zeroed first, so on any failure the caller sees a null pixel buffer; the
    // function returns -1 with the reason filled in, or 0.
    memset(image, 0, sizeof *image);
    Bmp bmp;
    memset(&bmp, 0, sizeof bmp);
    bmp.data = data;
    bmp.size = size;
    if (read_header(&bmp, reason, reasonSize))
        return -1;

    // Width and height passed pc_check_size in set_size before this multiplication.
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

// Runs the same header checks as the decoder, palette and pixel-offset check included, but decodes
// no pixels. A file refused here is therefore also refused by the decoder before it allocates
// anything.
int pc_bmp_header(const unsigned char* data, size_t size, uint32_t* width, uint32_t* height, char* reason,
                  size_t reasonSize)
{
    Bmp bmp;
    memset(&bmp, 0, sizeof bmp);
    bmp.data = data;
    bmp.size = size;
    if (read_header(&bmp, reason, reasonSize))
        return -1;
    *width = bmp.width;
    *height = bmp.height;
    return 0;
}
