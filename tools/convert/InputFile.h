// SPDX-License-Identifier: MIT
#pragma once
/* How pictoreel-convert reads the picture file it is given (InputFile.c), for main.c: only a regular file, and never
 * more of it than a picture of its kind and size can need. */

#include "ConvertCore.h"
#include "PictureHeader.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A picture file as pc_read_input() leaves it: its bytes in memory, or, for a kind whose reader takes only what it
 * needs from the file, the file still open. */
typedef struct PcInput
{
    unsigned char* data; /* pc_alloc'd */
    size_t size;
    int fd; /* -1 when the bytes are in data */
    uint64_t fileSize;
    PcFormat format;
} PcInput;

/* Opens IN, reads its first bytes and, when they are a picture of a kind read here, as much of the rest as a picture
 * of that kind and size can need: no more is ever read or held, whatever size the file claims. Returns 0, or -1 with
 * a reason and nothing left open or held. */
int pc_read_input(const char* path, PcInput* input, char* reason, size_t reasonSize);

/* Opens IN and answers the header question (pc_picture_header()): its first bytes, and from the file only what its
 * header needs. Returns 0, or -1 with a reason. */
int pc_read_header(const char* path, PcHeader* header, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
