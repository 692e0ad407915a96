// SPDX-License-Identifier: MIT
#pragma once
/* The BMP reader of pictoreel-convert (BmpReader.c), called by pc_decode(). */

#include "ConvertCore.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the pc_decode() contract for bytes that start with "BM". */
int pc_decode_bmp(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
