// SPDX-License-Identifier: MIT
#pragma once
/*
 * What the parts of pictoreel-convert share below its public face (ConvertCore.h): the one way a reason is written
 * and the one size check every decoder makes. Defined in ConvertInternal.c together with pc_alloc(), pc_free() and
 * the pixel limit; that file uses no other file of the converter, so the decoders (BmpReader.c, PngPipeline.c,
 * ExifOrientation.c) and ConvertCore.c above them all lean on it and never on each other in a circle.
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

#ifdef __cplusplus
}
#endif
