/* PNG to JPEG row by row: rows pass from the PNG decoder to libjpeg's encoder through a small ring, never as a whole
 * picture, so a 4K picture needs a megabyte or two instead of 25 and each row is encoded while it is still in the
 * cache. The decoding runs on a thread of its own, side by side with the encoding: decoding a PNG and encoding a
 * quality-100 JPEG cost about the same, so on a second free core a conversion takes little more than the decoding
 * alone. */
#define _GNU_SOURCE
#include "ConvertCore.h"

#include <spng.h>
#include <turbojpeg.h>

#include <jpeglib.h>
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
    /* From this many pixels on (a 640 x 480 picture has 307,200), decoding gets a thread of its own. */
    THREAD_PIXELS = 200000,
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

/* Decodes one row into its place in the ring; returns libspng's error, 0 when the row is there. */
static int decode_row(Pipe* p, uint32_t row)
{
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
        if (out != buffer)
            free(out);
        pc_free(buffer);
        return pc_fail(reason, reasonSize, "JPEG encoding failed (%s)", errors.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = p->width;
    cinfo.image_height = p->height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    /* 4:4:4, as the other formats get it from TurboJPEG. */
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);

    int decoderStopped = 0;
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t wanted = cinfo.image_height - cinfo.next_scanline < BATCH_ROWS
                                    ? cinfo.image_height
                                    : cinfo.next_scanline + BATCH_ROWS;
        uint32_t ready;
        if (p->decodeInline) {
            decode_inline(p, wanted);
            ready = p->decoded;
        } else {
            pthread_mutex_lock(&p->lock);
            while (p->decoded < wanted && !p->finished) {
                p->encoderWaits = 1;
                pthread_cond_wait(&p->changed, &p->lock);
            }
            p->encoderWaits = 0;
            ready = p->decoded;
            pthread_mutex_unlock(&p->lock);
        }
        if (ready <= cinfo.next_scanline) {
            decoderStopped = 1;
            break;
        }
        JSAMPROW rows[BATCH_ROWS];
        while (cinfo.next_scanline < ready) {
            JDIMENSION n = 0;
            for (uint32_t row = cinfo.next_scanline; row < ready && n < BATCH_ROWS; ++row, ++n)
                rows[n] = p->ring + (size_t)(row % RING_ROWS) * p->rowBytes;
            jpeg_write_scanlines(&cinfo, rows, n);
        }
        if (!p->decodeInline) {
            pthread_mutex_lock(&p->lock);
            p->consumed = cinfo.next_scanline;
            if (p->decoderWaits)
                pthread_cond_broadcast(&p->changed);
            pthread_mutex_unlock(&p->lock);
        }
    }
    if (decoderStopped) {
        jpeg_destroy_compress(&cinfo);
        if (out != buffer)
            free(out);
        pc_free(buffer);
        return 1;
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);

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
            pc_jpeg_free(*jpeg);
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
