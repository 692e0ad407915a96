// SPDX-License-Identifier: MIT
#pragma once
/* PNG to JPEG without a whole decoded picture in between (PngPipeline.c), and the PNG failure reasons that
 * ConvertCore.c's whole-picture PNG decoding shares with it. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct spng_ctx;
struct spng_ihdr;

/* The reason for a libspng error; returns -1. */
int pc_png_fail(int error, const unsigned char* data, size_t size, char* reason, size_t reasonSize);

/* The quick way for the common PNG, an intact 8-bit RGB or RGBA picture without interlacing: inflated in one go with
 * libdeflate (about twice as fast as zlib), unfiltered and encoded row by row. Returns 0, -1 with a reason when the
 * encoder fails, or -2 when the picture is not of that kind or anything about it is off: the libspng way then takes
 * it from the start and names what is wrong. */
int pc_convert_png_quick(const unsigned char* data, size_t size, int quality, unsigned char** jpeg,
                         unsigned long* jpegSize, char* reason, size_t reasonSize);
/* The same quick way to whole RGB pixels (any transparency composited on white), for a picture that is scaled or
 * turned into a raw frame. Returns 0 with *image filled, or -2 (with *image untouched) as above. */
struct PcImage;
int pc_decode_png_quick(const unsigned char* data, size_t size, struct PcImage* image);
/* The PNG opened by ctx (header read, not interlaced) converted row by row. Returns 0 or -1 with a reason. */
int pc_convert_png_pipelined(struct spng_ctx* ctx, const struct spng_ihdr* ihdr, int hasAlpha,
                             const unsigned char* data, size_t size, int quality, unsigned char** jpeg,
                             unsigned long* jpegSize, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
