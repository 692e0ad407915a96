// SPDX-License-Identifier: MIT
#pragma once
/*
 * What the parts of pictoreel-convert share below its public face (ConvertCore.h): the one way a reason is written,
 * the one size check every decoder makes and the compositing on white they share. Defined in ConvertInternal.c
 * together with pc_alloc(), pc_free() and the pixel limit; that file uses no other file of the converter, so the
 * readers (BmpReader.c, PngPipeline.c, PngChunks.c, WebpReader.c, TiffReader.c, HeifReader.c, ExifOrientation.c,
 * PictureKind.c) and ConvertCore.c above them all lean on it and never on each other in a circle.
 */

#include "ConvertCore.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Returns 0 when width x height may be decoded, else -1 with a reason. */
int pc_check_size(uint64_t width, uint64_t height, char* reason, size_t reasonSize);
/* Writes the reason (printf-style) and returns -1. */
int pc_fail(char* reason, size_t reasonSize, const char* format, ...);

/* Where a reader takes its bytes from: the whole file in memory (data), or an open file read only where the reader
 * looks (fd, when data is NULL), for the kinds whose directories point anywhere in the file (TIFF, HEIF). */
typedef struct PcSource
{
    const unsigned char* data;
    int fd;
    uint64_t size;
} PcSource;

/* Up to length bytes at offset into buffer (fewer at the end of the source); returns the count, or -1 when the file
 * cannot be read. */
int64_t pc_source_read(const PcSource* source, uint64_t offset, void* buffer, size_t length);

/* Exact round(x / 255) for x in 0..65535. */
static inline unsigned pc_div255(unsigned x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

/* RGBA to RGB over white, in place: the RGB result is packed at the start of the same buffer. */
void pc_composite_rgba_on_white(unsigned char* pixels, size_t count);

#ifdef __cplusplus
}
#endif
