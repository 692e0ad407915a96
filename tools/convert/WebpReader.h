// SPDX-License-Identifier: MIT
#pragma once
/* The WebP reader of pictoreel-convert (WebpReader.c), called by pc_decode(). */

#include "ConvertCore.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the pc_decode() contract for bytes that start with "RIFF", a size and "WEBP". */
int pc_decode_webp(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
