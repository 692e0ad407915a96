// SPDX-License-Identifier: MIT
/* HEIF reader (HEIC, AVIF) through libheif, with whichever decoders it was built with (libde265 for HEVC, dav1d or
 * libaom for AV1). The primary picture is decoded with the container's own rotation, mirror and crop applied, as
 * every viewer shows it; its EXIF block, when there is one, is a record of how the camera was held and is not applied
 * a second time. High bit depths are brought to 8 bits, transparency composited on white. */
#include "HeifReader.h"

#include "ConvertInternal.h"
#include "PictureHeader.h"

#include <libheif/heif.h>

#include <string.h>

static uint64_t be(const unsigned char* p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

/* Whether a top-level box of the file says it is longer than what is left of the file: the file was cut short. libheif
 * then often only says that a box it looked for is missing. The first boxes are enough (ftyp, meta, mdat). */
static int cut_short(const PcSource* bytes)
{
    uint64_t pos = 0;
    for (int box = 0; box < 64 && pos < bytes->size; ++box) {
        unsigned char header[16];
        const int64_t got = pc_source_read(bytes, pos, header, sizeof header);
        if (got < 8)
            return got >= 0;
        uint64_t length = be(header, 4);
        if (length == 1) { /* a 64-bit size follows the type */
            if (got < 16)
                return 1;
            length = be(header + 8, 8);
        } else if (length == 0) { /* up to the end of the file */
            return 0;
        }
        if (length < 8)
            return 0; /* damaged, not short */
        if (length > bytes->size - pos)
            return 1;
        pos += length;
    }
    return 0;
}

static int heif_fail(struct heif_error error, const PcSource* bytes, PcFormat format, char* reason, size_t reasonSize)
{
    const char* kind = pc_format_name(format);
    const char* message = error.message && error.message[0] ? error.message : "unknown error";
    /* libheif's own limits come back as a memory error: they are named as what they are. */
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return pc_fail(reason, reasonSize, "picture too large (%s)", message);
    if (error.code == heif_error_Memory_allocation_error)
        return pc_fail(reason, reasonSize, "out of memory");
    if (error.subcode == heif_suberror_End_of_data || cut_short(bytes))
        return pc_fail(reason, reasonSize, "truncated %s", kind);
    if (error.subcode == heif_suberror_Unsupported_codec)
        return pc_fail(reason, reasonSize, "unsupported %s (no decoder for its coding here: %s)", kind, message);
    if (error.code == heif_error_Unsupported_feature || error.code == heif_error_Unsupported_filetype)
        return pc_fail(reason, reasonSize, "unsupported %s (%s)", kind, message);
    return pc_fail(reason, reasonSize, "corrupt %s (%s)", kind, message);
}

/* The decoded picture's rows, 3 or 4 bytes a pixel, into a buffer of the converter's own as RGB. */
static int take_pixels(const struct heif_image* decoded, int alpha, PcImage* image, char* reason, size_t reasonSize)
{
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!plane || width <= 0 || height <= 0 || stride < width * (alpha ? 4 : 3))
        return pc_fail(reason, reasonSize, "picture has no pixels (%d x %d)", width, height);
    if (pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize))
        return -1;
    const size_t rowBytes = (size_t)width * (alpha ? 4 : 3);
    unsigned char* pixels = pc_alloc(rowBytes * (size_t)height);
    if (!pixels)
        return pc_fail(reason, reasonSize, "out of memory");
    for (int y = 0; y < height; ++y)
        memcpy(pixels + (size_t)y * rowBytes, plane + (size_t)y * (size_t)stride, rowBytes);
    if (alpha)
        pc_composite_rgba_on_white(pixels, (size_t)width * (size_t)height);
    image->rgb = pixels;
    image->width = (uint32_t)width;
    image->height = (uint32_t)height;
    return 0;
}

static int decode_primary(struct heif_context* context, const PcSource* bytes, PcFormat format, PcImage* image,
                          char* reason, size_t reasonSize)
{
    struct heif_image_handle* handle = NULL;
    struct heif_error error = heif_context_get_primary_image_handle(context, &handle);
    if (error.code != heif_error_Ok)
        return heif_fail(error, bytes, format, reason, reasonSize);
    /* The stored size and the size as shown (turned, cropped) are both checked before anything is decoded. */
    const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
    const int storedWidth = heif_image_handle_get_ispe_width(handle);
    const int storedHeight = heif_image_handle_get_ispe_height(handle);
    if (width <= 0 || height <= 0) {
        heif_image_handle_release(handle);
        return pc_fail(reason, reasonSize, "picture has no pixels (%d x %d)", width, height);
    }
    if (pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize) ||
        (storedWidth > 0 && storedHeight > 0 &&
         pc_check_size((uint64_t)storedWidth, (uint64_t)storedHeight, reason, reasonSize))) {
        heif_image_handle_release(handle);
        return -1;
    }
    const int alpha = heif_image_handle_has_alpha_channel(handle);
    struct heif_decoding_options* options = heif_decoding_options_alloc();
    if (!options) {
        heif_image_handle_release(handle);
        return pc_fail(reason, reasonSize, "out of memory");
    }
    options->convert_hdr_to_8bit = 1;
    struct heif_image* decoded = NULL;
    error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    heif_decoding_options_free(options);
    heif_image_handle_release(handle);
    if (error.code != heif_error_Ok)
        return heif_fail(error, bytes, format, reason, reasonSize);
    const int result = take_pixels(decoded, alpha, image, reason, reasonSize);
    heif_image_release(decoded);
    return result;
}

/* libheif's reader over a file: it reads the boxes it parses and the items it decodes, nothing else. */
typedef struct HeifFile
{
    const PcSource* bytes;
    int64_t pos;
} HeifFile;

static int64_t file_position(void* userData)
{
    return ((HeifFile*)userData)->pos;
}

static int file_read(void* buffer, size_t length, void* userData)
{
    HeifFile* file = userData;
    const int64_t got = pc_source_read(file->bytes, (uint64_t)file->pos, buffer, length);
    if (got < 0 || (size_t)got != length)
        return -1;
    file->pos += got;
    return 0;
}

static int file_seek(int64_t position, void* userData)
{
    HeifFile* file = userData;
    if (position < 0 || (uint64_t)position > file->bytes->size)
        return -1;
    file->pos = position;
    return 0;
}

static enum heif_reader_grow_status file_wait(int64_t targetSize, void* userData)
{
    const HeifFile* file = userData;
    return targetSize >= 0 && (uint64_t)targetSize <= file->bytes->size ? heif_reader_grow_status_size_reached
                                                                        : heif_reader_grow_status_size_beyond_eof;
}

int pc_decode_heif_source(const PcSource* bytes, PcFormat format, PcImage* image, char* reason, size_t reasonSize)
{
    memset(image, 0, sizeof *image);
    struct heif_context* context = heif_context_alloc();
    if (!context)
        return pc_fail(reason, reasonSize, "out of memory");
    /* libheif refuses larger sides itself, before it allocates for them. */
    heif_context_set_maximum_image_size_limit(context, (int)PC_MAX_SIDE);
    /* A grid's tiles are decoded on this thread: one converter runs per core already. */
    heif_context_set_max_decoding_threads(context, 0);
    /* The file is read from again while the items are decoded: it lives as long as the context. */
    static const struct heif_reader reader = {1, file_position, file_read, file_seek, file_wait};
    HeifFile file = {bytes, 0};
    const struct heif_error error =
        bytes->data ? heif_context_read_from_memory_without_copy(context, bytes->data, (size_t)bytes->size, NULL)
                    : heif_context_read_from_reader(context, &reader, &file, NULL);
    const int result = error.code != heif_error_Ok ? heif_fail(error, bytes, format, reason, reasonSize)
                                                   : decode_primary(context, bytes, format, image, reason, reasonSize);
    heif_context_free(context);
    return result;
}

int pc_decode_heif(const unsigned char* data, size_t size, PcFormat format, PcImage* image, char* reason,
                   size_t reasonSize)
{
    const PcSource bytes = {data, -1, size};
    return pc_decode_heif_source(&bytes, format, image, reason, reasonSize);
}

int pc_heif_header(const PcSource* file, PcFormat format, PcHeader* header, char* reason, size_t reasonSize)
{
    struct heif_context* context = heif_context_alloc();
    if (!context)
        return pc_fail(reason, reasonSize, "out of memory");
    heif_context_set_maximum_image_size_limit(context, (int)PC_MAX_SIDE);
    static const struct heif_reader reader = {1, file_position, file_read, file_seek, file_wait};
    HeifFile source = {file, 0};
    struct heif_error error =
        file->data ? heif_context_read_from_memory_without_copy(context, file->data, (size_t)file->size, NULL)
                   : heif_context_read_from_reader(context, &reader, &source, NULL);
    struct heif_image_handle* handle = NULL;
    if (error.code == heif_error_Ok)
        error = heif_context_get_primary_image_handle(context, &handle);
    int result = error.code != heif_error_Ok ? heif_fail(error, file, format, reason, reasonSize) : 0;
    if (!result) {
        /* As shown (turned, mirrored, cropped by the container) and as stored: both are checked, as decoding does. */
        const int width = heif_image_handle_get_width(handle), height = heif_image_handle_get_height(handle);
        const int storedWidth = heif_image_handle_get_ispe_width(handle);
        const int storedHeight = heif_image_handle_get_ispe_height(handle);
        if (width <= 0 || height <= 0)
            result = pc_fail(reason, reasonSize, "picture has no pixels (%d x %d)", width, height);
        else if (pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize) ||
                 (storedWidth > 0 && storedHeight > 0 &&
                  pc_check_size((uint64_t)storedWidth, (uint64_t)storedHeight, reason, reasonSize)))
            result = -1;
        header->width = (uint32_t)width;
        header->height = (uint32_t)height;
    }
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return result;
}
