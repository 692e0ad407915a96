// SPDX-License-Identifier: MIT
/* The converter's base: memory for whole pictures, the size limits and failure reasons. Uses no other file of the
 * converter (see ConvertInternal.h). */
#define _GNU_SOURCE
#include "ConvertInternal.h"
#include "ConvertStatus.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static uint64_t s_maxPixels = PC_MAX_PIXELS;
static int s_chromaHalved = 0;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PC_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PC_SANITIZED)
#define PC_SANITIZED 1
#endif

enum {
    PC_HUGE_PAGE = 2u << 20,
    /* Below this a block comes from malloc: it may well fit in memory the process has touched already. */
    PC_MAP_THRESHOLD = 256u << 10,
    /* In front of every block: how it was obtained. A multiple of the strictest alignment malloc gives. */
    PC_HEADER = 32,
};

typedef struct PcBlockHeader
{
    void* mapping; /* NULL for a malloc'd block */
    size_t mappingSize;
    size_t usable; /* of a mapped block: bytes from the block's start to the mapping's end */
} PcBlockHeader;

/* Mapped blocks given back, kept for the next picture of a batch: a block used again has its pages in place, where a
 * new one costs a fault and a cleared page for each. At most this many, so memory stays within what the largest
 * picture so far needed. */
enum { PC_KEPT_BLOCKS = 4 };
static PcBlockHeader* s_kept[PC_KEPT_BLOCKS];

static void* reuse_block(size_t size)
{
    int best = -1;
    for (int i = 0; i < PC_KEPT_BLOCKS; ++i)
        if (s_kept[i] && s_kept[i]->usable >= size && (best < 0 || s_kept[i]->usable < s_kept[best]->usable))
            best = i;
    if (best < 0)
        return NULL;
    PcBlockHeader* header = s_kept[best];
    s_kept[best] = NULL;
    return (unsigned char*)header + PC_HEADER;
}

/* Keeps the block for reuse; when all places are taken, the smallest block kept (this one, perhaps) goes. */
static void keep_block(PcBlockHeader* header)
{
    int smallest = 0;
    for (int i = 0; i < PC_KEPT_BLOCKS; ++i) {
        if (!s_kept[i]) {
            s_kept[i] = header;
            return;
        }
        if (s_kept[i]->usable < s_kept[smallest]->usable)
            smallest = i;
    }
    if (s_kept[smallest]->usable < header->usable) {
        PcBlockHeader* dropped = s_kept[smallest];
        s_kept[smallest] = header;
        header = dropped;
    }
    munmap(header->mapping, header->mappingSize);
}

void* pc_alloc(size_t size)
{
#ifndef PC_SANITIZED
    /* The sanitizer builds keep malloc so that an overrun past the end is still caught. */
    if (size >= PC_MAP_THRESHOLD && size <= SIZE_MAX - 2 * (size_t)PC_HUGE_PAGE) {
        void* kept = reuse_block(size);
        if (kept)
            return kept;
        /* Room to put the block on a huge-page boundary and to round its end up to one. */
        const size_t rounded = (size + PC_HEADER + PC_HUGE_PAGE - 1) / PC_HUGE_PAGE * PC_HUGE_PAGE;
        const size_t mappingSize = rounded + PC_HUGE_PAGE;
        unsigned char* mapping = mmap(NULL, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            unsigned char* aligned =
                (unsigned char*)(((uintptr_t)mapping + PC_HUGE_PAGE - 1) & ~(uintptr_t)(PC_HUGE_PAGE - 1));
            /* Advice only: where huge pages are switched off this changes nothing. */
            madvise(aligned, rounded, MADV_HUGEPAGE);
            /* The header sits in the first bytes of the aligned range, the block right after it. */
            PcBlockHeader* header = (PcBlockHeader*)aligned;
            header->mapping = mapping;
            header->mappingSize = mappingSize;
            header->usable = (size_t)(mapping + mappingSize - aligned) - PC_HEADER;
            return aligned + PC_HEADER;
        }
    }
#endif
    if (size > SIZE_MAX - PC_HEADER)
        return NULL;
    unsigned char* block = malloc(size + PC_HEADER);
    if (!block)
        return NULL;
    PcBlockHeader* header = (PcBlockHeader*)block;
    header->mapping = NULL;
    header->mappingSize = 0;
    return block + PC_HEADER;
}

void pc_free(void* block)
{
    if (!block)
        return;
    PcBlockHeader* header = (PcBlockHeader*)((unsigned char*)block - PC_HEADER);
    if (header->mapping)
        keep_block(header);
    else
        free(header);
}

void pc_set_chroma_halved(int halved)
{
    s_chromaHalved = halved != 0;
}

int pc_chroma_halved(void)
{
    return s_chromaHalved;
}

void pc_set_pixel_limit(uint64_t maxPixels)
{
    s_maxPixels = maxPixels ? maxPixels : PC_MAX_PIXELS;
}

int pc_fail(char* reason, size_t reasonSize, const char* format, ...)
{
    if (reason && reasonSize) {
        va_list args;
        va_start(args, format);
        vsnprintf(reason, reasonSize, format, args);
        va_end(args);
    }
    return -1;
}

int pc_check_size(uint64_t width, uint64_t height, char* reason, size_t reasonSize)
{
    if (width == 0 || height == 0)
        return pc_fail(reason, reasonSize, "picture has no pixels (%llu x %llu)", (unsigned long long)width,
                       (unsigned long long)height);
    if (width > PC_MAX_SIDE || height > PC_MAX_SIDE || width * height > s_maxPixels)
        return pc_fail(
            reason, reasonSize, "picture too large (%llu x %llu pixels; the limit is %u a side and %llu pixels)",
            (unsigned long long)width, (unsigned long long)height, PC_MAX_SIDE, (unsigned long long)s_maxPixels);
    return 0;
}

void pc_composite_rgba_on_white(unsigned char* pixels, size_t count)
{
    const unsigned char* src = pixels;
    unsigned char* dst = pixels;
    for (size_t i = 0; i < count; ++i, src += 4, dst += 3) {
        const unsigned r = src[0], g = src[1], b = src[2], a = src[3];
        if (a == 255) {
            dst[0] = (unsigned char)r;
            dst[1] = (unsigned char)g;
            dst[2] = (unsigned char)b;
        } else {
            const unsigned white = 255u * (255u - a);
            dst[0] = (unsigned char)pc_div255(r * a + white);
            dst[1] = (unsigned char)pc_div255(g * a + white);
            dst[2] = (unsigned char)pc_div255(b * a + white);
        }
    }
}

int64_t pc_source_read(const PcSource* source, uint64_t offset, void* buffer, size_t length)
{
    if (offset >= source->size)
        return 0;
    if (length > source->size - offset)
        length = (size_t)(source->size - offset);
    if (source->data) {
        memcpy(buffer, source->data + offset, length);
        return (int64_t)length;
    }
    size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(source->fd, (unsigned char*)buffer + done, length - done, (off_t)(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break; /* the file has become shorter */
        done += (size_t)got;
    }
    return (int64_t)done;
}

int pc_reason_code(const char* reason)
{
    static const struct
    {
        const char* start;
        int code;
    } kinds[] = {
        {"truncated", PC_REASON_TRUNCATED},
        {"corrupt", PC_REASON_CORRUPT},
        {"unsupported", PC_REASON_UNSUPPORTED},
        {"animated", PC_REASON_UNSUPPORTED},
        {"picture too large", PC_REASON_TOO_LARGE},
        {"file too large", PC_REASON_TOO_LARGE},
        {"picture has no pixels", PC_REASON_TOO_LARGE},
        {"out of memory", PC_REASON_NO_MEMORY},
        {"empty file", PC_REASON_UNKNOWN_KIND},
        {"not a PNG", PC_REASON_UNKNOWN_KIND},
        {"not a regular file", PC_REASON_UNREADABLE},
        {"cannot open", PC_REASON_UNREADABLE},
        {"cannot read", PC_REASON_UNREADABLE},
        {"cannot create the output", PC_REASON_OUTPUT},
        {"cannot write the output", PC_REASON_OUTPUT},
        {"empty path", PC_REASON_REQUEST},
    };
    for (size_t i = 0; reason && i < sizeof kinds / sizeof kinds[0]; ++i)
        if (strncmp(reason, kinds[i].start, strlen(kinds[i].start)) == 0)
            return kinds[i].code;
    return PC_REASON_INTERNAL;
}
