// SPDX-License-Identifier: MIT
/* A PNG's chunks walked by hand (PngChunks.h): a few fixed fields and checksums decide whether the quick way may take
 * the picture, long before any pixel is inflated. */
#include "PngChunks.h"

#include "ConvertInternal.h"

#include <libdeflate.h>
#include <string.h>

static uint32_t be32(const unsigned char* b)
{
    return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

static int chunk_crc_ok(const unsigned char* chunk, uint32_t length)
{
    return libdeflate_crc32(0, chunk + 4, (size_t)length + 4) == be32(chunk + 8 + length);
}

/* libspng stops reading at the IEND chunk's type, so a file cut inside IEND's checksum would pass. The checksum of
 * an empty IEND is fixed; look for the whole chunk from the end, where it nearly always sits. */
int pc_has_complete_iend(const unsigned char* data, size_t size)
{
    static const unsigned char iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
    for (size_t end = size; end >= sizeof iend; --end) {
        if (data[end - 1] == 0x82 && memcmp(data + end - sizeof iend, iend, sizeof iend) == 0)
            return 1;
    }
    return 0;
}

/* IHDR first, 13 bytes, intact; 8-bit RGB or RGBA, no interlacing, sides within the limits. */
unsigned pc_png_quick_header(const unsigned char* data, size_t size, uint32_t* width, uint32_t* height)
{
    if (size < 8 + 25 + 12 || be32(data + 8) != 13 || memcmp(data + 12, "IHDR", 4) != 0 || !chunk_crc_ok(data + 8, 13))
        return 0;
    *width = be32(data + 16);
    *height = be32(data + 20);
    const unsigned depth = data[24], colour = data[25];
    if (depth != 8 || (colour != 2 && colour != 6) || data[26] != 0 || data[27] != 0 || data[28] != 0)
        return 0;
    char ignored[8];
    if (pc_check_size(*width, *height, ignored, sizeof ignored))
        return 0;
    return colour;
}

int pc_png_idat_run(const unsigned char* data, size_t size, PcIdatRun* run)
{
    memset(run, 0, sizeof *run);
    int idatDone = 0;
    for (size_t pos = 33; pos + 12 <= size; pos += 12 + (size_t)be32(data + pos)) {
        const uint32_t length = be32(data + pos);
        if (length > 0x7fffffffu || length > size - pos - 12)
            return -1;
        const unsigned char* type = data + pos + 4;
        if (memcmp(type, "IDAT", 4) == 0) {
            if (idatDone || !chunk_crc_ok(data + pos, length))
                return -1;
            if (run->count++ == 0)
                run->first = pos;
            run->bytes += length;
            continue;
        }
        if (run->count > 0)
            idatDone = 1;
        if (memcmp(type, "IEND", 4) == 0)
            return length != 0 || !chunk_crc_ok(data + pos, 0) || pos + 12 != size || run->count == 0 ? -1 : 0;
        if (!(type[0] & 0x20) || memcmp(type, "tRNS", 4) == 0)
            return -1;
    }
    return -1; /* no IEND */
}

const unsigned char* pc_png_idat_stream(const unsigned char* data, const PcIdatRun* run, unsigned char** joined)
{
    *joined = NULL;
    if (run->count == 1)
        return data + run->first + 8;
    *joined = pc_alloc(run->bytes);
    if (!*joined)
        return NULL;
    size_t at = 0;
    for (size_t p = run->first; at < run->bytes; p += 12 + (size_t)be32(data + p)) {
        const uint32_t length = be32(data + p);
        memcpy(*joined + at, data + p + 8, length);
        at += length;
    }
    return *joined;
}
