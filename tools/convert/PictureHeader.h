// SPDX-License-Identifier: MIT
#pragma once
/* The header question of pictoreel-convert (PictureHeader.c): a picture's kind and size, read without decoding it. */

#include "ConvertCore.h"
#include "ConvertInternal.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a picture's header tells: its kind and its size as shown, that is turned as its orientation asks (width and
 * height swapped for a quarter turn), the size pc_decode() gives it. */
typedef struct PcHeader
{
    PcFormat format;
    uint32_t width;
    uint32_t height;
} PcHeader;

/* The header of a picture whose first headSize bytes are in head (the whole file when it is no longer, else at least
 * PC_SNIFF_BYTES) and whose other bytes the source gives. Only what the header needs is read, and every limit a
 * conversion checks from the header is checked: a picture refused here would be refused by its conversion too.
 * Returns 0, or -1 with a reason. */
int pc_picture_header(const PcSource* file, const unsigned char* head, size_t headSize, PcHeader* header, char* reason,
                      size_t reasonSize);

/* The readers' parts of it, each for a file of its kind (width and height as stored, before any turn). */
int pc_bmp_header(const unsigned char* data, size_t size, uint32_t* width, uint32_t* height, char* reason,
                  size_t reasonSize);
int pc_webp_header(const PcSource* file, const unsigned char* head, size_t headSize, PcHeader* header, char* reason,
                   size_t reasonSize);
int pc_tiff_header(const PcSource* file, PcHeader* header, char* reason, size_t reasonSize);
int pc_heif_header(const PcSource* file, PcFormat format, PcHeader* header, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
