// SPDX-License-Identifier: MIT
/* EXIF orientation. The APP1 segment comes from the file as it is: every offset in it is checked against the
 * segment's own length before it is followed, and a segment that does not add up counts as no orientation, so that
 * a damaged tag never costs the picture. */
#include "ExifOrientation.h"

#include "ConvertInternal.h"

#include <string.h>

enum {
    TAG_ORIENTATION = 0x0112,
    TYPE_SHORT = 3,
    IFD_ENTRY_BYTES = 12,
    /* Output pixels copied per tile side: for a quarter turn the source is read down its columns, and within a tile
     * the rows it touches stay in the cache. */
    TILE = 64,
};

typedef struct Tiff
{
    const unsigned char* data;
    size_t size;
    int bigEndian;
} Tiff;

static unsigned tiff16(const Tiff* t, size_t at)
{
    const unsigned char* p = t->data + at;
    return t->bigEndian ? (unsigned)p[0] << 8 | p[1] : (unsigned)p[1] << 8 | p[0];
}

static uint32_t tiff32(const Tiff* t, size_t at)
{
    const unsigned char* p = t->data + at;
    return t->bigEndian ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
                        : (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

int pc_exif_orientation(const unsigned char* data, size_t size)
{
    if (size >= 6 && memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return 1;
    Tiff t = {data, size, 0};
    if (memcmp(data, "MM", 2) == 0)
        t.bigEndian = 1;
    else if (memcmp(data, "II", 2) != 0)
        return 1;
    if (tiff16(&t, 2) != 42)
        return 1;
    const uint32_t ifd = tiff32(&t, 4);
    if (ifd < 8 || ifd > size - 2)
        return 1;
    /* The whole directory must lie inside the segment: one that runs past its end is damaged, not to be trusted. */
    const unsigned count = tiff16(&t, ifd);
    if ((uint64_t)count * IFD_ENTRY_BYTES > size - ifd - 2)
        return 1;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + (size_t)i * IFD_ENTRY_BYTES;
        if (tiff16(&t, entry) != TAG_ORIENTATION)
            continue;
        /* One SHORT, held in the entry's own value field. */
        if (tiff16(&t, entry + 2) != TYPE_SHORT || tiff32(&t, entry + 4) != 1)
            return 1;
        const unsigned value = tiff16(&t, entry + 8);
        return value >= 1 && value <= 8 ? (int)value : 1;
    }
    return 1;
}

int pc_jpeg_orientation(const unsigned char* data, size_t size)
{
    size_t pos = 2; /* after SOI */
    while (pos + 4 <= size && data[pos] == 0xff) {
        const unsigned marker = data[pos + 1];
        if (marker == 0xff) { /* fill byte */
            ++pos;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) /* the scan, or the end: the headers are over */
            break;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { /* markers without a length */
            pos += 2;
            continue;
        }
        const size_t length = (size_t)data[pos + 2] << 8 | data[pos + 3];
        if (length < 2 || length > size - pos - 2)
            break;
        if (marker == 0xe1 && length >= 2 + 6 && memcmp(data + pos + 4, "Exif\0\0", 6) == 0)
            return pc_exif_orientation(data + pos + 10, length - 8);
        pos += 2 + length;
    }
    return 1;
}

/* Where the source pixel of output pixel (x, y) lies: origin + x * stepX + y * stepY, in bytes. */
typedef struct Walk
{
    ptrdiff_t origin;
    ptrdiff_t stepX;
    ptrdiff_t stepY;
} Walk;

static Walk orientation_walk(int orientation, uint32_t width, uint32_t height)
{
    const ptrdiff_t row = (ptrdiff_t)width * 3;
    const ptrdiff_t lastColumn = ((ptrdiff_t)width - 1) * 3;
    const ptrdiff_t lastRow = ((ptrdiff_t)height - 1) * row;
    switch (orientation) {
    case 2: /* mirrored left to right */
        return (Walk){lastColumn, -3, row};
    case 3: /* upside down */
        return (Walk){lastRow + lastColumn, -3, -row};
    case 4: /* mirrored top to bottom */
        return (Walk){lastRow, 3, -row};
    case 5: /* mirrored along the diagonal from the top left */
        return (Walk){0, row, 3};
    case 6: /* to be turned a quarter clockwise */
        return (Walk){lastRow, -row, 3};
    case 7: /* mirrored along the other diagonal */
        return (Walk){lastRow + lastColumn, -row, -3};
    case 8: /* to be turned a quarter anticlockwise */
        return (Walk){lastColumn, row, -3};
    default:
        return (Walk){0, 3, row};
    }
}

int pc_apply_orientation(PcImage* image, int orientation, char* reason, size_t reasonSize)
{
    if (orientation < 2 || orientation > 8 || !image->rgb)
        return 0;
    const int swap = orientation >= 5;
    const size_t outWidth = swap ? image->height : image->width;
    const size_t outHeight = swap ? image->width : image->height;
    unsigned char* out = pc_alloc(outWidth * outHeight * 3);
    if (!out)
        return pc_fail(reason, reasonSize, "out of memory");

    const Walk walk = orientation_walk(orientation, image->width, image->height);
    const unsigned char* in = image->rgb;
    for (size_t tileY = 0; tileY < outHeight; tileY += TILE) {
        const size_t endY = outHeight - tileY < TILE ? outHeight : tileY + TILE;
        for (size_t tileX = 0; tileX < outWidth; tileX += TILE) {
            const size_t endX = outWidth - tileX < TILE ? outWidth : tileX + TILE;
            for (size_t y = tileY; y < endY; ++y) {
                unsigned char* dst = out + (y * outWidth + tileX) * 3;
                ptrdiff_t src = walk.origin + (ptrdiff_t)y * walk.stepY + (ptrdiff_t)tileX * walk.stepX;
                for (size_t x = tileX; x < endX; ++x, dst += 3, src += walk.stepX)
                    memcpy(dst, in + src, 3);
            }
        }
    }
    pc_free(image->rgb);
    image->rgb = out;
    image->width = (uint32_t)outWidth;
    image->height = (uint32_t)outHeight;
    return 0;
}
