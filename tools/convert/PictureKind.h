// SPDX-License-Identifier: MIT
#pragma once
/* Telling the kinds of picture apart (PictureKind.c), below pc_sniff() and pc_input_limit() of ConvertCore.h. */

#include "ConvertCore.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A JPEG's frame header (SOFn): where it starts and the sizes it gives. */
typedef struct PcJpegFrame
{
    int found;
    size_t offset;
    uint32_t width;
    uint32_t height;
    unsigned components;
} PcJpegFrame;

/* Walks the JPEG's segments up to its frame header: 1 with *frame filled, -1 when the bytes end before it (a
 * truncated header), 0 when something else comes first (a scan, the end, a damaged segment): the decoder names it. */
int pc_jpeg_frame_header(const unsigned char* data, size_t size, PcJpegFrame* frame);

/* The reason for bytes of no kind read here ("empty file", "not a PNG, JPEG, ..."); returns -1. */
int pc_unknown_kind(const unsigned char* data, size_t size, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
