// SPDX-License-Identifier: MIT
/* The header question: a picture's kind and size as shown, read from its header alone. The caller settles the frame
 * of a whole video from these before any picture is decoded, so the answer follows the decoders' own rules: the same
 * limits, and the same turn (EXIF orientation for JPEG and WebP, the Orientation tag for TIFF, the container's
 * rotation for HEIF and AVIF; none for PNG and BMP). */
#define _GNU_SOURCE
#include "PictureHeader.h"

#include "ExifOrientation.h"
#include "PictureKind.h"
#include "PngPipeline.h"

#include <libdeflate.h>
#include <spng.h>

#include <string.h>

/* No JPEG's frame header is read further into the file than this: what stands before it is metadata. */
#define PC_JPEG_HEADER_ROOM ((uint64_t)64 << 20)

static uint32_t be32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static int png_header(const unsigned char* head, size_t headSize, PcHeader* header, char* reason, size_t reasonSize)
{
    /* libspng takes the header without its checksum; the decoder would refuse a damaged one. */
    if (headSize >= 33 && be32(head + 8) == 13 && memcmp(head + 12, "IHDR", 4) == 0 &&
        libdeflate_crc32(0, head + 12, 17) != be32(head + 29))
        return pc_fail(reason, reasonSize, "corrupt PNG (damaged header checksum)");
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx)
        return pc_fail(reason, reasonSize, "out of memory");
    struct spng_ihdr ihdr;
    int error = spng_set_image_limits(ctx, PC_MAX_SIDE, PC_MAX_SIDE);
    if (!error)
        error = spng_set_png_buffer(ctx, head, headSize);
    if (!error)
        error = spng_get_ihdr(ctx, &ihdr);
    spng_ctx_free(ctx);
    if (error)
        return pc_png_fail(error, head, headSize, reason, reasonSize);
    if (pc_check_size(ihdr.width, ihdr.height, reason, reasonSize))
        return -1;
    header->width = ihdr.width;
    header->height = ihdr.height;
    return 0;
}

/* The frame header may stand after large metadata (a thumbnail, an ICC profile in pieces): the bytes read grow until
 * it is found, within PC_JPEG_HEADER_ROOM. */
static int jpeg_header(const PcSource* file, const unsigned char* head, size_t headSize, PcHeader* header, char* reason,
                       size_t reasonSize)
{
    const unsigned char* bytes = head;
    unsigned char* grown = NULL;
    size_t length = headSize;
    PcJpegFrame frame;
    int found = pc_jpeg_frame_header(bytes, length, &frame);
    while (found < 0 && length < file->size && length < PC_JPEG_HEADER_ROOM) {
        uint64_t wanted = (uint64_t)length * 4;
        if (wanted > file->size)
            wanted = file->size;
        if (wanted > PC_JPEG_HEADER_ROOM)
            wanted = PC_JPEG_HEADER_ROOM;
        unsigned char* more = pc_alloc((size_t)wanted);
        if (!more) {
            pc_free(grown);
            return pc_fail(reason, reasonSize, "out of memory");
        }
        const int64_t got = pc_source_read(file, 0, more, (size_t)wanted);
        pc_free(grown);
        grown = more;
        if (got < 0) {
            pc_free(grown);
            return pc_fail(reason, reasonSize, "cannot read the file");
        }
        bytes = grown;
        length = (size_t)got;
        found = pc_jpeg_frame_header(bytes, length, &frame);
        if ((uint64_t)got < wanted)
            break;
    }
    int result = 0;
    if (found < 0)
        result = pc_fail(reason, reasonSize, "truncated JPEG header");
    else if (found == 0)
        result = pc_fail(reason, reasonSize, "corrupt JPEG (no frame header before its picture data)");
    else if (pc_check_size(frame.width, frame.height, reason, reasonSize))
        result = -1;
    if (!result) {
        const int orientation = pc_jpeg_orientation(bytes, length);
        const int turned = orientation >= 5 && orientation <= 8;
        header->width = turned ? frame.height : frame.width;
        header->height = turned ? frame.width : frame.height;
    }
    pc_free(grown);
    return result;
}

int pc_picture_header(const PcSource* file, const unsigned char* head, size_t headSize, PcHeader* header, char* reason,
                      size_t reasonSize)
{
    memset(header, 0, sizeof *header);
    PcInputLimit limit;
    if (pc_input_limit(head, headSize, headSize >= file->size, &limit, reason, reasonSize))
        return -1;
    if (!limit.endsThere && !limit.readsItself && file->size > limit.maxBytes)
        return pc_fail(reason, reasonSize, "file too large (%llu bytes, more than any %s picture of its size needs)",
                       (unsigned long long)file->size, pc_format_name(limit.format));
    header->format = limit.format;
    switch (limit.format) {
    case PC_FORMAT_PNG:
        return png_header(head, headSize, header, reason, reasonSize);
    case PC_FORMAT_JPEG:
        return jpeg_header(file, head, headSize, header, reason, reasonSize);
    case PC_FORMAT_BMP:
        return pc_bmp_header(head, headSize, &header->width, &header->height, reason, reasonSize);
    case PC_FORMAT_WEBP:
        return pc_webp_header(file, head, headSize, header, reason, reasonSize);
    case PC_FORMAT_TIFF:
        return pc_tiff_header(file, header, reason, reasonSize);
    case PC_FORMAT_HEIC:
    case PC_FORMAT_HEIF:
    case PC_FORMAT_AVIF:
        return pc_heif_header(file, limit.format, header, reason, reasonSize);
    case PC_FORMAT_UNKNOWN:
        break;
    }
    return pc_unknown_kind(head, headSize, reason, reasonSize);
}
