// SPDX-License-Identifier: MIT
/* What kind of picture a file holds and how many of its bytes are worth reading, both from its first bytes. A file
 * is read only after this: a name that ends in .png says nothing about what a file holds, and its size (a sparse
 * file, a file under /proc) says nothing about what is worth reading. */
#define _GNU_SOURCE
#include "PictureKind.h"

#include "ConvertInternal.h"

#include <string.h>

enum {
    MIB = 1u << 20,
    /* What a picture file may carry besides its pixels (ICC profiles, EXIF, XMP, thumbnails): generous, but it keeps
     * a small picture's file from being a gigabyte. */
    PC_METADATA_ROOM = 64u * MIB,
};

static uint32_t be32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static uint32_t le32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The kind an ISO base media file ("ftyp" box first) holds, by its major and compatible brands: AV1 (AVIF) before
 * HEVC (HEIC) before the plain image brands; a video's brands (isom, mp42, qt) are none of them. */
static PcFormat heif_kind(const unsigned char* data, size_t size)
{
    if (size < 12 || memcmp(data + 4, "ftyp", 4) != 0)
        return PC_FORMAT_UNKNOWN;
    const uint32_t boxSize = be32(data);
    if (boxSize < 12)
        return PC_FORMAT_UNKNOWN;
    const size_t end = boxSize < size ? boxSize : size;
    int heic = 0, heif = 0;
    for (size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) { /* the major brand, the minor version, the others */
        const unsigned char* brand = data + at;
        if (!memcmp(brand, "avif", 4) || !memcmp(brand, "avis", 4))
            return PC_FORMAT_AVIF;
        static const char* const hevc[] = {"heic", "heix", "heim", "heis", "hevc", "hevx"};
        for (size_t i = 0; i < sizeof hevc / sizeof hevc[0]; ++i)
            heic |= !memcmp(brand, hevc[i], 4);
        heif |= !memcmp(brand, "mif1", 4) || !memcmp(brand, "msf1", 4);
    }
    return heic ? PC_FORMAT_HEIC : heif ? PC_FORMAT_HEIF : PC_FORMAT_UNKNOWN;
}

PcFormat pc_sniff(const unsigned char* data, size_t size)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size >= 8 && memcmp(data, pngSignature, 8) == 0)
        return PC_FORMAT_PNG;
    if (size >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        return PC_FORMAT_JPEG;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return PC_FORMAT_BMP;
    if (size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0)
        return PC_FORMAT_WEBP;
    /* Classic TIFF (42) and BigTIFF (43), in either byte order. */
    if (size >= 4 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
        return PC_FORMAT_TIFF;
    return heif_kind(data, size);
}

const char* pc_format_name(PcFormat format)
{
    switch (format) {
    case PC_FORMAT_PNG:
        return "PNG";
    case PC_FORMAT_JPEG:
        return "JPEG";
    case PC_FORMAT_BMP:
        return "BMP";
    case PC_FORMAT_WEBP:
        return "WebP";
    case PC_FORMAT_TIFF:
        return "TIFF";
    case PC_FORMAT_HEIC:
        return "HEIC";
    case PC_FORMAT_HEIF:
        return "HEIF";
    case PC_FORMAT_AVIF:
        return "AVIF";
    case PC_FORMAT_UNKNOWN:
        break;
    }
    return "unknown";
}

int pc_unknown_kind(const unsigned char* data, size_t size, char* reason, size_t reasonSize)
{
    if (size == 0)
        return pc_fail(reason, reasonSize, "empty file");
    if (size >= 4 && memcmp(data, "\x89PNG", 4) == 0)
        return pc_fail(reason, reasonSize, "corrupt PNG (damaged signature)");
    return pc_fail(reason, reasonSize, "not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture");
}

int pc_jpeg_frame_header(const unsigned char* data, size_t size, PcJpegFrame* frame)
{
    memset(frame, 0, sizeof *frame);
    size_t pos = 2; /* after SOI */
    for (;;) {
        /* Fill bytes may stand before any marker. */
        while (pos < size && data[pos] == 0xff && pos + 1 < size && data[pos + 1] == 0xff)
            ++pos;
        if (pos + 2 > size)
            return -1;
        if (data[pos] != 0xff)
            return 0;
        const unsigned marker = data[pos + 1];
        if (marker == 0xd9 || marker == 0xda) /* the end, or a scan, before any frame header */
            return 0;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size)
            return -1;
        const size_t length = (size_t)data[pos + 2] << 8 | data[pos + 3];
        if (length < 2)
            return 0;
        /* SOF0..SOF15 but DHT (c4), JPG (c8) and DAC (cc). */
        const int sof = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (sof) {
            if (length < 8 || pos + 2 + 8 > size)
                return length < 8 ? 0 : -1;
            frame->found = 1;
            frame->offset = pos;
            frame->height = (uint32_t)data[pos + 5] << 8 | data[pos + 6];
            frame->width = (uint32_t)data[pos + 7] << 8 | data[pos + 8];
            frame->components = data[pos + 9];
            return 1;
        }
        if (length > size - pos - 2)
            return -1;
        pos += 2 + length;
    }
}

/* Bytes of the decoded rows of a PNG as its header describes them (filter bytes included), or 0 when the header
 * makes no sense: the decoder will say what is wrong with it. */
static uint64_t png_raw_bytes(const unsigned char* head, size_t size)
{
    if (size < 33 || memcmp(head + 12, "IHDR", 4) != 0)
        return 0;
    const uint64_t width = be32(head + 16), height = be32(head + 20);
    const unsigned depth = head[24], colour = head[25];
    const unsigned channels = colour == 0   ? 1
                              : colour == 2 ? 3
                              : colour == 3 ? 1
                              : colour == 4 ? 2
                              : colour == 6 ? 4
                                            : 0;
    if (!channels || depth == 0 || depth > 16)
        return 0;
    return height * (1 + (width * channels * depth + 7) / 8);
}

/* Stored (uncompressed) rows at worst, in small chunks, and the metadata around them. */
static int png_limit(const unsigned char* head, size_t headSize, PcInputLimit* limit, char* reason, size_t reasonSize)
{
    if (headSize >= 33 && memcmp(head + 12, "IHDR", 4) == 0 &&
        pc_check_size(be32(head + 16), be32(head + 20), reason, reasonSize))
        return -1;
    const uint64_t raw = png_raw_bytes(head, headSize);
    if (raw)
        limit->maxBytes = raw + raw / 64 + PC_METADATA_ROOM;
    return 0;
}

static int jpeg_limit(const unsigned char* head, size_t headSize, int wholeFile, PcInputLimit* limit, char* reason,
                      size_t reasonSize)
{
    PcJpegFrame frame;
    const int found = pc_jpeg_frame_header(head, headSize, &frame);
    if (found < 0 && wholeFile)
        return pc_fail(reason, reasonSize, "truncated JPEG header");
    if (found > 0 && frame.width && frame.height) {
        if (pc_check_size(frame.width, frame.height, reason, reasonSize))
            return -1;
        /* Far more than even a quality-100 JPEG of noise takes per pixel and component. */
        limit->maxBytes =
            frame.offset + (uint64_t)frame.width * frame.height * (frame.components + 1u) * 4u + PC_METADATA_ROOM;
    }
    return 0;
}

/* Width and height of the common headers (40 bytes or more); the 12-byte OS/2 one is small anyway. */
static int bmp_limit(const unsigned char* head, size_t headSize, PcInputLimit* limit, char* reason, size_t reasonSize)
{
    if (headSize < 26 || le32(head + 14) < 40)
        return 0;
    const int32_t width = (int32_t)le32(head + 18), height = (int32_t)le32(head + 22);
    const uint64_t w = width < 0 ? 0 : (uint64_t)width;
    const uint64_t h = height < 0 ? (uint64_t)(-(int64_t)height) : (uint64_t)height;
    if (pc_check_size(w, h, reason, reasonSize))
        return -1;
    /* 32 bits a pixel, or RLE at its worst, plus palette, masks and an ICC profile. */
    limit->maxBytes = w * h * 8 + PC_METADATA_ROOM;
    return 0;
}

int pc_input_limit(const unsigned char* head, size_t headSize, int wholeFile, PcInputLimit* limit, char* reason,
                   size_t reasonSize)
{
    memset(limit, 0, sizeof *limit);
    limit->format = pc_sniff(head, headSize);
    limit->maxBytes = PC_MAX_INPUT_BYTES;
    switch (limit->format) {
    case PC_FORMAT_UNKNOWN:
        return pc_unknown_kind(head, headSize, reason, reasonSize);
    case PC_FORMAT_PNG:
        if (png_limit(head, headSize, limit, reason, reasonSize))
            return -1;
        break;
    case PC_FORMAT_JPEG:
        if (jpeg_limit(head, headSize, wholeFile, limit, reason, reasonSize))
            return -1;
        break;
    case PC_FORMAT_BMP:
        if (bmp_limit(head, headSize, limit, reason, reasonSize))
            return -1;
        break;
    case PC_FORMAT_WEBP:
        /* The RIFF header says where the picture ends: nothing after it is read. */
        limit->maxBytes = 8 + (uint64_t)le32(head + 4);
        limit->maxBytes += limit->maxBytes & 1;
        limit->endsThere = 1;
        break;
    case PC_FORMAT_TIFF:
    case PC_FORMAT_HEIC:
    case PC_FORMAT_HEIF:
    case PC_FORMAT_AVIF:
        /* Their sizes sit wherever the file's directory points: the readers take from the open file what the
         * directory points to, and check the sizes before any pixel. */
        limit->readsItself = 1;
        break;
    }
    if (limit->maxBytes > PC_MAX_INPUT_BYTES)
        limit->maxBytes = PC_MAX_INPUT_BYTES;
    return 0;
}
