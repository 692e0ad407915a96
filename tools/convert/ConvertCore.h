// SPDX-License-Identifier: MIT
#pragma once
/*
 * Decoding and encoding core of pictoreel-convert, shared by the command-line tool and the fuzz target.
 *
 * pc_decode() turns the bytes of a PNG, JPEG, BMP, WebP, TIFF, HEIC/HEIF or AVIF file (recognised by content, never
 * by name) into 8-bit RGB pixels with any transparency composited on white, turned and mirrored as the picture asks:
 * a JPEG or WebP by its EXIF orientation, a TIFF by its Orientation tag, a HEIF or AVIF by its container's own
 * rotation and mirror (its EXIF block is then only a record, never applied a second time; a PNG's eXIf chunk is
 * not read). pc_encode_jpeg() turns those pixels into a 3-component JPEG with 4:4:4 sampling (or
 * 4:2:0, see pc_set_chroma_halved()). Every failure comes back as a non-zero result with a one-line reason; nothing
 * here prints, exits or aborts.
 *
 * This is the library's whole public face, for main.c (with InputFile.c) and FuzzDecode.c. What its own files share
 * among themselves is in ConvertInternal.h, PictureKind.h, the readers' headers (BmpReader.h, WebpReader.h,
 * TiffReader.h, HeifReader.h), PngPipeline.h, PngChunks.h and ExifOrientation.h.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Pixels of one decoded picture: 8-bit RGB, rows packed top to bottom, `width * 3` bytes a row. */
typedef struct PcImage
{
    unsigned char* rgb; /* pc_alloc'd; release with pc_image_free() */
    uint32_t width;
    uint32_t height;
} PcImage;

/* Largest picture accepted by default: sides and total pixel count are checked from the header, before any
 * pixel memory is allocated. */
#define PC_MAX_SIDE 16384u
#define PC_MAX_PIXELS 100000000ull

/* Lowers (or restores) the pixel-count limit; the fuzz target keeps it small so that one input stays quick. */
void pc_set_pixel_limit(uint64_t maxPixels);

/* The JPEGs written from now on: 4:4:4 (the default, every pixel's colour kept) or, when halved is non-zero, 4:2:0
 * (colour at half the resolution each way, as an H.264 video keeps it: cheaper to write and to read). */
void pc_set_chroma_halved(int halved);
/* 1 when the JPEGs are written 4:2:0. */
int pc_chroma_halved(void);

/* Kind of picture the bytes hold, from their first bytes only (PC_SNIFF_BYTES are always enough). */
typedef enum PcFormat {
    PC_FORMAT_UNKNOWN = 0,
    PC_FORMAT_PNG,
    PC_FORMAT_JPEG,
    PC_FORMAT_BMP,
    PC_FORMAT_WEBP,
    PC_FORMAT_TIFF,
    PC_FORMAT_HEIC, /* HEVC in HEIF */
    PC_FORMAT_HEIF, /* HEIF with only the generic brands: the decoder finds out what is inside */
    PC_FORMAT_AVIF,
} PcFormat;
#define PC_SNIFF_BYTES 64u
PcFormat pc_sniff(const unsigned char* data, size_t size);
/* "PNG", "JPEG", ..., for reasons. */
const char* pc_format_name(PcFormat format);

/* No picture file is read past this many bytes. */
#define PC_MAX_INPUT_BYTES ((uint64_t)1 << 30)

/* How much of a file is worth reading, decided from its first bytes before the rest is read. */
typedef struct PcInputLimit
{
    PcFormat format;
    uint64_t maxBytes; /* a longer file is refused as too large... */
    int endsThere;     /* ...unless the picture ends there by its own header (WebP): the rest is then not read */
    int readsItself;   /* the reader takes what it needs from the open file (pc_convert_file()): TIFF, HEIF */
} PcInputLimit;

/* From the file's first bytes (the whole file when wholeFile is non-zero; else at least PC_SNIFF_BYTES): its kind,
 * and how many bytes a picture of that kind and, where the header gives it, that size can need. Returns 0, or -1 with
 * a reason when these bytes already tell that the file is no picture read here or one over the size limits. */
int pc_input_limit(const unsigned char* head, size_t headSize, int wholeFile, PcInputLimit* limit, char* reason,
                   size_t reasonSize);

/* Returns 0 and fills *image, or -1 with *image zeroed and a reason (no trailing newline) in reason[]. */
int pc_decode(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize);

/* Returns 0 with a pc_alloc'd buffer in *jpeg (release with pc_jpeg_free()), or -1 with a reason. */
int pc_encode_jpeg(const PcImage* image, int quality, unsigned char** jpeg, unsigned long* jpegSize, char* reason,
                   size_t reasonSize);

/* The frame as the video encoder takes it: 8-bit Y'CbCr 4:2:0 in the video's range (BT.709), the Y plane, then Cb,
 * then Cr, each row packed, the colour of every 2 x 2 block its average. The sides must be even. Returns 0 with a
 * pc_alloc'd buffer of width * height * 3 / 2 bytes in *frame (release with pc_jpeg_free()), or -1 with a reason. */
int pc_encode_yuv420(const PcImage* image, unsigned char** frame, unsigned long* frameSize, char* reason,
                     size_t reasonSize);

/* What pc_convert() and pc_convert_file() write from now on: a JPEG (the default), or, when raw is non-zero, the
 * frame's pixels as pc_encode_yuv420() gives them (only with a frame set, FrameFit.h: its sides are the size). */
void pc_set_raw_output(int raw);
int pc_raw_output(void);

/* pc_decode() and pc_encode_jpeg() in one: the picture's bytes to a JPEG in a pc_alloc'd buffer (release with
 * pc_jpeg_free()), or to raw pixels (pc_set_raw_output). A PNG that is not interlaced goes row by row, never whole
 * (PngPipeline.c). Returns 0, or -1 with a reason. */
int pc_convert(const unsigned char* data, size_t size, int quality, unsigned char** jpeg, unsigned long* jpegSize,
               char* reason, size_t reasonSize);

/* pc_convert() for a picture of a kind whose reader reads from the open file itself (PcInputLimit.readsItself), only
 * the parts its directory points to: fd is read with pread() and not closed, size is the file's. */
int pc_convert_file(int fd, uint64_t size, PcFormat format, int quality, unsigned char** jpeg, unsigned long* jpegSize,
                    char* reason, size_t reasonSize);

/* The reason code (ConvertStatus.h) of a reason this library or InputFile.c wrote: every reason starts with the words
 * that name its kind ("truncated ...", "corrupt ...", "picture too large ..."), so the code follows from them. */
int pc_reason_code(const char* reason);

void pc_image_free(PcImage* image);
void pc_jpeg_free(unsigned char* jpeg);

/* Memory for whole pictures and files. Large blocks come straight from the kernel in transparent huge pages where
 * the system offers them: a fresh page costs a fault each time it is first touched, and with 4 KiB pages a 4K
 * picture takes thousands of them, which costs more than decoding it on a virtual machine. Contents start out
 * undefined. pc_free(NULL) does nothing. */
void* pc_alloc(size_t size);
void pc_free(void* block);

#ifdef __cplusplus
}
#endif
