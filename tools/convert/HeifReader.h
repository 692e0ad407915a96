// SPDX-License-Identifier: MIT
#pragma once
/* The HEIF reader of pictoreel-convert (HeifReader.c) for HEIC and AVIF, called by pc_decode(). */

#include "ConvertCore.h"
#include "ConvertInternal.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Follows the pc_decode() contract for bytes that pc_sniff() found to be HEIC, HEIF or AVIF (format names the kind in
 * reasons). */
int pc_decode_heif(const unsigned char* data, size_t size, PcFormat format, PcImage* image, char* reason,
                   size_t reasonSize);
/* The same from a source: read from an open file, only the boxes libheif parses and the items it decodes are read. */
int pc_decode_heif_source(const PcSource* bytes, PcFormat format, PcImage* image, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
