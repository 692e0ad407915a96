// SPDX-License-Identifier: MIT
/* PNG to JPEG row by row: rows pass from the PNG decoder to libjpeg's encoder through a small ring, never as a whole
 * picture, so a 4K picture needs a megabyte or two instead of 25 and each row is encoded while it is still in the
 * cache. The decoding runs on a thread of its own, side by side with the encoding: decoding a PNG and encoding a
 * quality-100 JPEG cost about the same, so on a second free core a conversion takes little more than the decoding
 * alone. */
#define _GNU_SOURCE
#include "PngPipeline.h"

#include "ConvertCore.h"
#include "ConvertInternal.h"
#include "PngChunks.h"
#include "PngFilters.h"

#include <spng.h>
#include <turbojpeg.h>

#include <jpeglib.h>
#include <libdeflate.h>
#include <pthread.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    RING_ROWS = 128,
    /* Rows handed over at a time. Waking the other thread costs a system call and, on a virtual machine, an
     * interrupt between processors: once per row would cost more than the rows. */
    BATCH_ROWS = 32,
    /* From this many pixels on, libspng's decoding gets a thread of its own. */
    THREAD_PIXELS = 1000000,
};

typedef struct Pipe
{
    spng_ctx* ctx;
    uint32_t width;
    uint32_t height;
    int hasAlpha;
    size_t rowBytes;     /* RGB bytes of one row */
    unsigned char* ring; /* RING_ROWS rows of RGB */
    unsigned char* rgba; /* one decoded row when the picture has transparency */
    const unsigned char* data;
    size_t size;
    /* The quick way (convert_png_quick): the whole inflated image data, each row led by its filter byte. */
    unsigned char* raw;
    size_t rawStride;
    unsigned channels;

    pthread_mutex_t lock;
    pthread_cond_t changed;
    uint32_t decoded;  /* rows in the ring, counted from the top */
    uint32_t consumed; /* rows the encoder is done with */
    int finished;      /* the decoder has stopped, with or without an error */
    int abandoned;     /* the encoder gave up: stop decoding */
    int decodeInline;  /* no decoder thread: the encoding thread decodes each batch before it encodes it */
    int encoderWaits;  /* for rows */
    int decoderWaits;  /* for room in the ring */
    int error;         /* libspng's error, 0 when the picture decoded completely */
} Pipe;

/* Exact round(x / 255) for x in 0..65535. */
static inline unsigned div255(unsigned x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

static void composite_row(const unsigned char* rgba, unsigned char* rgb, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i, rgba += 4, rgb += 3) {
        const unsigned a = rgba[3];
        if (a == 255) {
            rgb[0] = rgba[0];
            rgb[1] = rgba[1];
            rgb[2] = rgba[2];
        } else {
            const unsigned white = 255u * (255u - a);
            rgb[0] = (unsigned char)div255(rgba[0] * a + white);
            rgb[1] = (unsigned char)div255(rgba[1] * a + white);
            rgb[2] = (unsigned char)div255(rgba[2] * a + white);
        }
    }
}

static uint32_t read_be32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

int pc_png_fail(int error, const unsigned char* data, size_t size, char* reason, size_t reasonSize)
{
    switch (error) {
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT:
        /* libspng stops at its own limit before we see the header, so take the claimed size from IHDR. */
        if (size >= 24)
            return pc_check_size(read_be32(data + 16), read_be32(data + 20), reason, reasonSize);
        return pc_fail(reason, reasonSize, "picture too large");
    case SPNG_EOF:
    case SPNG_IO_EOF:
        return pc_fail(reason, reasonSize, "truncated PNG");
    case SPNG_EMEM:
        return pc_fail(reason, reasonSize, "out of memory");
    default:
        return pc_fail(reason, reasonSize, "corrupt PNG (%s)", spng_strerror(error));
    }
}

/* Where the encoder finds a finished row. */
static unsigned char* row_at(const Pipe* p, uint32_t row)
{
    if (p->raw && !p->hasAlpha)
        return p->raw + (size_t)row * p->rawStride + 1;
    return p->ring + (size_t)(row % RING_ROWS) * p->rowBytes;
}

/* Decodes one row into its place in the ring; returns libspng's error, 0 when the row is there. */
static int decode_row(Pipe* p, uint32_t row)
{
    if (p->raw) {
        unsigned char* line = p->raw + (size_t)row * p->rawStride;
        pc_png_unfilter(line + 1, row ? line - p->rawStride + 1 : NULL, p->rawStride - 1, p->channels, line[0]);
        if (p->hasAlpha)
            composite_row(line + 1, row_at(p, row), p->width);
        return 0;
    }
    unsigned char* slot = p->ring + (size_t)(row % RING_ROWS) * p->rowBytes;
    int error = p->hasAlpha ? spng_decode_row(p->ctx, p->rgba, (size_t)p->width * 4)
                            : spng_decode_row(p->ctx, slot, p->rowBytes);
    /* The last row comes back with "end of image". */
    if (error == SPNG_EOI && row + 1 == p->height)
        error = 0;
    if (!error && p->hasAlpha)
        composite_row(p->rgba, slot, p->width);
    return error;
}

/* After the last row: reads on to IEND, so that a file cut short after its last image row still counts as
 * truncated. */
static int finish_decoding(Pipe* p)
{
    if (p->raw)
        return 0; /* the quick way checked the chunks up to IEND before it began */
    int error = spng_decode_chunks(p->ctx);
    if (!error && !pc_has_complete_iend(p->data, p->size))
        error = SPNG_EOF;
    return error;
}

static void* decode_rows(void* argument)
{
    Pipe* p = argument;
    int error = 0;
    for (uint32_t row = 0; row < p->height && !error; ++row) {
        pthread_mutex_lock(&p->lock);
        while (row - p->consumed >= RING_ROWS && !p->abandoned) {
            p->decoderWaits = 1;
            pthread_cond_wait(&p->changed, &p->lock);
        }
        p->decoderWaits = 0;
        const int abandoned = p->abandoned;
        pthread_mutex_unlock(&p->lock);
        if (abandoned)
            break;

        error = decode_row(p, row);
        if (error)
            break;
        pthread_mutex_lock(&p->lock);
        p->decoded = row + 1;
        if (p->encoderWaits && (p->decoded - p->consumed >= BATCH_ROWS || p->decoded == p->height))
            pthread_cond_broadcast(&p->changed);
        pthread_mutex_unlock(&p->lock);
    }
    pthread_mutex_lock(&p->lock);
    const int complete = !error && p->decoded == p->height;
    pthread_mutex_unlock(&p->lock);
    if (complete)
        error = finish_decoding(p);
    pthread_mutex_lock(&p->lock);
    p->error = error;
    p->finished = 1;
    pthread_cond_broadcast(&p->changed);
    pthread_mutex_unlock(&p->lock);
    return NULL;
}

/* The calling thread's own share when there is no decoder thread: rows up to wanted (exclusive). */
static void decode_inline(Pipe* p, uint32_t wanted)
{
    int error = 0;
    while (p->decoded < wanted && !error) {
        error = decode_row(p, p->decoded);
        if (!error)
            ++p->decoded;
    }
    if (!error && p->decoded == p->height)
        error = finish_decoding(p);
    if (error || p->decoded == p->height) {
        p->error = error;
        p->finished = 1;
    }
}

typedef struct JpegErrors
{
    struct jpeg_error_mgr base;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
} JpegErrors;

static void jpeg_error_exit(j_common_ptr cinfo)
{
    JpegErrors* errors = (JpegErrors*)cinfo->err;
    errors->base.format_message(cinfo, errors->message);
    longjmp(errors->escape, 1);
}

static void jpeg_quiet(j_common_ptr cinfo)
{
    (void)cinfo;
}

/* Sets libjpeg's encoder up for the pipe's picture, writing into *out (*outSize bytes to begin with). */
static void start_encoder(struct jpeg_compress_struct* cinfo, const Pipe* p, int quality, unsigned char** out,
                          unsigned long* outSize)
{
    jpeg_create_compress(cinfo);
    jpeg_mem_dest(cinfo, out, outSize);
    cinfo->image_width = p->width;
    cinfo->image_height = p->height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = JDCT_ISLOW;
    /* 4:4:4 or 4:2:0, as the other formats get it from TurboJPEG: the luma component's factors say which. */
    const int luma = pc_chroma_halved() ? 2 : 1;
    for (int i = 0; i < cinfo->num_components; ++i) {
        cinfo->comp_info[i].h_samp_factor = i == 0 ? luma : 1;
        cinfo->comp_info[i].v_samp_factor = i == 0 ? luma : 1;
    }
    jpeg_start_compress(cinfo, TRUE);
}

/* The rows before wanted, decoded here or waited for from the decoder thread; returns how many rows are ready (fewer
 * when the decoder stopped). */
static uint32_t rows_ready(Pipe* p, uint32_t wanted)
{
    if (p->decodeInline) {
        decode_inline(p, wanted);
        return p->decoded;
    }
    pthread_mutex_lock(&p->lock);
    while (p->decoded < wanted && !p->finished) {
        p->encoderWaits = 1;
        pthread_cond_wait(&p->changed, &p->lock);
    }
    p->encoderWaits = 0;
    const uint32_t ready = p->decoded;
    pthread_mutex_unlock(&p->lock);
    return ready;
}

/* Tells a waiting decoder thread that the rows before consumed are encoded: their room in the ring is free again. */
static void release_rows(Pipe* p, uint32_t consumed)
{
    pthread_mutex_lock(&p->lock);
    p->consumed = consumed;
    if (p->decoderWaits)
        pthread_cond_broadcast(&p->changed);
    pthread_mutex_unlock(&p->lock);
}

/* Encodes every row before ready, BATCH_ROWS at a time. */
static void write_rows(struct jpeg_compress_struct* cinfo, const Pipe* p, uint32_t ready)
{
    JSAMPROW rows[BATCH_ROWS];
    while (cinfo->next_scanline < ready) {
        JDIMENSION n = 0;
        for (uint32_t row = cinfo->next_scanline; row < ready && n < BATCH_ROWS; ++row, ++n)
            rows[n] = row_at(p, row);
        jpeg_write_scanlines(cinfo, rows, n);
    }
}

/* Encodes the rows as the decoder hands them over; returns 0 when all are written, 1 when the decoder stopped first. */
static int encode_all_rows(struct jpeg_compress_struct* cinfo, Pipe* p)
{
    while (cinfo->next_scanline < cinfo->image_height) {
        const uint32_t wanted = cinfo->image_height - cinfo->next_scanline < BATCH_ROWS
                                    ? cinfo->image_height
                                    : cinfo->next_scanline + BATCH_ROWS;
        const uint32_t ready = rows_ready(p, wanted);
        if (ready <= cinfo->next_scanline)
            return 1;
        write_rows(cinfo, p, ready);
        if (!p->decodeInline)
            release_rows(p, cinfo->next_scanline);
    }
    return 0;
}

/* out is the encoder's own heap buffer when it outgrew ours. */
static void free_output(unsigned char* out, unsigned char* buffer)
{
    if (out != buffer)
        free(out);
    pc_free(buffer);
}

/* The finished JPEG for the caller, always in a pc_alloc'd buffer. */
static int keep_output(unsigned char* buffer, unsigned char* out, unsigned long outSize, unsigned char** jpeg,
                       unsigned long* jpegSize, char* reason, size_t reasonSize)
{
    if (out != buffer) {
        /* The worst case was not enough after all: the encoder grew a heap buffer of its own. */
        unsigned char* copy = pc_alloc(outSize);
        if (copy)
            memcpy(copy, out, outSize);
        free(out);
        pc_free(buffer);
        if (!copy)
            return pc_fail(reason, reasonSize, "out of memory");
        *jpeg = copy;
    } else {
        *jpeg = buffer;
    }
    *jpegSize = outSize;
    return 0;
}

/* Encodes the rows as the decoder hands them over; returns 0, -1 with a reason for the encoder's own failure, or
 * 1 when the decoder stopped (its error is in p->error). */
static int encode_rows(Pipe* p, int quality, unsigned char** jpeg, unsigned long* jpegSize, char* reason,
                       size_t reasonSize)
{
    struct jpeg_compress_struct cinfo;
    JpegErrors errors;
    memset(&cinfo, 0, sizeof cinfo);
    memset(&errors, 0, sizeof errors);
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jpeg_error_exit;
    errors.base.output_message = jpeg_quiet;

    /* The worst case for these sides, given up front so that the encoder never grows a buffer of its own. */
    const unsigned long capacity = tjBufSize((int)p->width, (int)p->height, TJSAMP_444);
    unsigned char* volatile buffer = capacity == (unsigned long)-1 ? NULL : pc_alloc(capacity);
    if (!buffer)
        return pc_fail(reason, reasonSize, "out of memory");
    unsigned char* out = buffer;
    unsigned long outSize = capacity;

    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&cinfo);
        free_output(out, buffer);
        return pc_fail(reason, reasonSize, "JPEG encoding failed (%s)", errors.message);
    }
    start_encoder(&cinfo, p, quality, &out, &outSize);
    if (encode_all_rows(&cinfo, p)) {
        jpeg_destroy_compress(&cinfo);
        free_output(out, buffer);
        return 1;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return keep_output(buffer, out, outSize, jpeg, jpegSize, reason, reasonSize);
}

int pc_convert_png_pipelined(spng_ctx* ctx, const struct spng_ihdr* ihdr, int hasAlpha, const unsigned char* data,
                             size_t size, int quality, unsigned char** jpeg, unsigned long* jpegSize, char* reason,
                             size_t reasonSize)
{
    Pipe p;
    memset(&p, 0, sizeof p);
    p.ctx = ctx;
    p.width = ihdr->width;
    p.height = ihdr->height;
    p.hasAlpha = hasAlpha;
    p.rowBytes = (size_t)ihdr->width * 3;
    p.data = data;
    p.size = size;

    int error = spng_decode_image(ctx, NULL, 0, hasAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8,
                                  SPNG_DECODE_PROGRESSIVE | (hasAlpha ? SPNG_DECODE_TRNS : 0));
    if (error)
        return pc_png_fail(error, data, size, reason, reasonSize);

    p.ring = pc_alloc(p.rowBytes * RING_ROWS);
    p.rgba = hasAlpha ? pc_alloc((size_t)ihdr->width * 4) : NULL;
    if (!p.ring || (hasAlpha && !p.rgba)) {
        pc_free(p.ring);
        pc_free(p.rgba);
        return pc_fail(reason, reasonSize, "out of memory");
    }
    pthread_mutex_init(&p.lock, NULL);
    pthread_cond_init(&p.changed, NULL);

    /* For tiny pictures starting a thread and handing rows across costs about what it saves: they are decoded and
     * encoded batch by batch in this thread. */
    pthread_t decoder;
    p.decodeInline =
        (uint64_t)ihdr->width * ihdr->height < THREAD_PIXELS || pthread_create(&decoder, NULL, decode_rows, &p) != 0;
    int result = encode_rows(&p, quality, jpeg, jpegSize, reason, reasonSize);
    if (!p.decodeInline) {
        pthread_mutex_lock(&p.lock);
        p.abandoned = 1;
        pthread_cond_broadcast(&p.changed);
        pthread_mutex_unlock(&p.lock);
        pthread_join(decoder, NULL);
    }
    if (result >= 0 && p.error) {
        if (result == 0) {
            pc_free(*jpeg);
            *jpeg = NULL;
            *jpegSize = 0;
        }
        result = pc_png_fail(p.error, data, size, reason, reasonSize);
    } else if (result == 1) {
        /* The decoder stopped without an error of its own: it cannot, but do not report success. */
        result = pc_fail(reason, reasonSize, "corrupt PNG (image data ends early)");
    }
    pthread_cond_destroy(&p.changed);
    pthread_mutex_destroy(&p.lock);
    pc_free(p.ring);
    pc_free(p.rgba);
    return result;
}

/* Inflates the stream into p->raw; 0 when the data fills the picture exactly and every row names a known filter,
 * else -2. */
static int inflate_rows(Pipe* p, const unsigned char* stream, size_t streamSize)
{
    struct libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return -2;
    int result = -2;
    if (libdeflate_zlib_decompress(inflater, stream, streamSize, p->raw, p->rawStride * p->height, NULL) ==
        LIBDEFLATE_SUCCESS) {
        result = 0;
        for (uint32_t row = 0; row < p->height && result == 0; ++row) {
            if (p->raw[(size_t)row * p->rawStride] > 4)
                result = -2;
        }
    }
    libdeflate_free_decompressor(inflater);
    return result;
}

/* The inflated rows of a picture that passed the quick way's checks, or -2. */
static int inflate_quick(const unsigned char* data, size_t size, Pipe* p)
{
    uint32_t width = 0, height = 0;
    const unsigned colour = pc_png_quick_header(data, size, &width, &height);
    PcIdatRun run;
    if (!colour || pc_png_idat_run(data, size, &run))
        return -2;
    unsigned char* joined;
    const unsigned char* stream = pc_png_idat_stream(data, &run, &joined);
    if (!stream)
        return -2;
    memset(p, 0, sizeof *p);
    p->width = width;
    p->height = height;
    p->hasAlpha = colour == 6;
    p->channels = p->hasAlpha ? 4 : 3;
    p->rowBytes = (size_t)width * 3;
    p->rawStride = 1 + (size_t)width * p->channels;
    p->decodeInline = 1;
    p->raw = pc_alloc(p->rawStride * height);
    const int result = p->raw ? inflate_rows(p, stream, run.bytes) : -2;
    pc_free(joined);
    if (result) {
        pc_free(p->raw);
        p->raw = NULL;
    }
    return result;
}

int pc_decode_png_quick(const unsigned char* data, size_t size, PcImage* image)
{
    Pipe p;
    if (inflate_quick(data, size, &p))
        return -2;
    /* Every row unfiltered first (each needs the one above as it was inflated), then packed in place: a row's pixels
     * only ever move down, over the filter bytes (and alpha) of the rows before it, so no second picture is needed. */
    for (uint32_t row = 0; row < p.height; ++row) {
        unsigned char* line = p.raw + (size_t)row * p.rawStride;
        pc_png_unfilter(line + 1, row ? line - p.rawStride + 1 : NULL, p.rawStride - 1, p.channels, line[0]);
    }
    for (uint32_t row = 0; row < p.height; ++row) {
        const unsigned char* from = p.raw + (size_t)row * p.rawStride + 1;
        unsigned char* to = p.raw + (size_t)row * p.rowBytes;
        if (p.hasAlpha)
            composite_row(from, to, p.width);
        else
            memmove(to, from, p.rowBytes);
    }
    image->rgb = p.raw;
    image->width = p.width;
    image->height = p.height;
    return 0;
}

int pc_convert_png_quick(const unsigned char* data, size_t size, int quality, unsigned char** jpeg,
                         unsigned long* jpegSize, char* reason, size_t reasonSize)
{
    Pipe p;
    if (inflate_quick(data, size, &p))
        return -2;
    p.ring = p.hasAlpha ? pc_alloc(p.rowBytes * RING_ROWS) : NULL;
    int result = -2;
    if (p.ring || !p.hasAlpha) {
        result = encode_rows(&p, quality, jpeg, jpegSize, reason, reasonSize);
        if (result == 1)
            result = -2; /* cannot happen: every row is there */
    }
    pc_free(p.raw);
    pc_free(p.ring);
    return result;
}
