// SPDX-License-Identifier: MIT
#pragma once
/* The TIFF reader of pictoreel-convert (TiffReader.c), called by pc_decode(). */

#include "ConvertCore.h"
#include "ConvertInternal.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the pc_decode() contract for bytes that start with a TIFF or BigTIFF header, either byte order. */
int pc_decode_tiff(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize);
/* The same from a source: read from an open file, only the directory and the picture's strips or tiles are read. */
int pc_decode_tiff_source(const PcSource* bytes, PcImage* image, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
