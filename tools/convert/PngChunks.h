// SPDX-License-Identifier: MIT
#pragma once
/* The chunk layout of a PNG file, read without libspng (PngChunks.c): what the quick way of PngPipeline.c checks before
 * it takes a picture, and whether a file ends with a whole IEND, which libspng does not check. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the bytes end with a complete IEND chunk. */
int pc_has_complete_iend(const unsigned char* data, size_t size);

/* The colour type (2 or 6) and sides of a PNG whose IHDR comes first, 13 bytes and intact, for an 8-bit RGB or RGBA
 * picture without interlacing within the size limits; 0 for any other. */
unsigned pc_png_quick_header(const unsigned char* data, size_t size, uint32_t* width, uint32_t* height);

/* The IDAT chunks of a file: where the first starts, how many there are and how many bytes they hold. */
typedef struct PcIdatRun
{
    size_t first;
    size_t count;
    size_t bytes;
} PcIdatRun;

/* Finds the IDAT chunks after the IHDR of pc_png_quick_header(): returns 0 when they come in one run, each with its
 * checksum right, and IEND ends the file, with only ancillary chunks besides and no tRNS (colour keys are libspng's);
 * else -1. */
int pc_png_idat_run(const unsigned char* data, size_t size, PcIdatRun* run);

/* One zlib stream out of the IDAT chunks' contents: the one chunk's own bytes, or all of them joined in a pc_alloc'd
 * copy left in *joined for the caller to pc_free(). NULL when out of memory. */
const unsigned char* pc_png_idat_stream(const unsigned char* data, const PcIdatRun* run, unsigned char** joined);

#ifdef __cplusplus
}
#endif
