// SPDX-License-Identifier: MIT
/* WebP reader: lossy and lossless still pictures through libwebp, transparency composited on white, turned as the
 * EXIF chunk of an extended (VP8X) file asks. */
#include "WebpReader.h"

#include "ConvertInternal.h"
#include "ExifOrientation.h"
#include "PictureHeader.h"

#include <webp/decode.h>

#include <string.h>

static uint32_t le32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The orientation in the file's EXIF chunk, or 1. Chunks are walked inside the bytes given, each checked before it is
 * followed; a damaged list of chunks counts as no orientation (the decoder judges the picture itself). */
static int webp_orientation(const unsigned char* data, size_t size)
{
    size_t pos = 12; /* after "RIFF", the size and "WEBP" */
    while (pos + 8 <= size) {
        const uint32_t length = le32(data + pos + 4);
        if (length > size - pos - 8)
            return 1;
        if (memcmp(data + pos, "EXIF", 4) == 0)
            return pc_exif_orientation(data + pos + 8, length);
        pos += 8 + (size_t)length + (length & 1u);
    }
    return 1;
}

static int webp_fail(VP8StatusCode status, char* reason, size_t reasonSize)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return pc_fail(reason, reasonSize, "truncated WebP");
    case VP8_STATUS_OUT_OF_MEMORY:
        return pc_fail(reason, reasonSize, "out of memory");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return pc_fail(reason, reasonSize, "unsupported WebP (a feature libwebp does not read)");
    case VP8_STATUS_BITSTREAM_ERROR:
        return pc_fail(reason, reasonSize, "corrupt WebP (damaged or inconsistent data)");
    default:
        return pc_fail(reason, reasonSize, "corrupt WebP (libwebp status %d)", (int)status);
    }
}

int pc_decode_webp(const unsigned char* data, size_t size, PcImage* image, char* reason, size_t reasonSize)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return pc_fail(reason, reasonSize, "cannot start the WebP decoder");
    VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
    if (status != VP8_STATUS_OK)
        return webp_fail(status, reason, reasonSize);
    if (config.input.has_animation)
        return pc_fail(reason, reasonSize, "animated WebP (only still pictures are read)");
    const int width = config.input.width, height = config.input.height;
    if (width <= 0 || height <= 0)
        return pc_fail(reason, reasonSize, "picture has no pixels (%d x %d)", width, height);
    if (pc_check_size((uint64_t)width, (uint64_t)height, reason, reasonSize))
        return -1;

    const int alpha = config.input.has_alpha;
    const size_t stride = (size_t)width * (alpha ? 4 : 3);
    unsigned char* pixels = pc_alloc(stride * (size_t)height);
    if (!pixels)
        return pc_fail(reason, reasonSize, "out of memory");
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = (int)stride;
    config.output.u.RGBA.size = stride * (size_t)height;
    /* One converter runs per core already. */
    config.options.use_threads = 0;
    status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        pc_free(pixels);
        return webp_fail(status, reason, reasonSize);
    }
    if (alpha)
        pc_composite_rgba_on_white(pixels, (size_t)width * (size_t)height);
    image->rgb = pixels;
    image->width = (uint32_t)width;
    image->height = (uint32_t)height;
    if (pc_apply_orientation(image, webp_orientation(data, size), reason, reasonSize)) {
        pc_image_free(image);
        return -1;
    }
    return 0;
}

/* The size from the first chunk (in the head), the orientation from the EXIF chunk, which an extended file keeps
 * after its pixels: the chunks' headers are read one after another from the file, and of the EXIF chunk only its
 * start, where IFD0 sits. */
int pc_webp_header(const PcSource* file, const unsigned char* head, size_t headSize, PcHeader* header, char* reason,
                   size_t reasonSize)
{
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(head, headSize, &features);
    if (status != VP8_STATUS_OK)
        return webp_fail(status, reason, reasonSize);
    if (features.has_animation)
        return pc_fail(reason, reasonSize, "animated WebP (only still pictures are read)");
    if (features.width <= 0 || features.height <= 0)
        return pc_fail(reason, reasonSize, "picture has no pixels (%d x %d)", features.width, features.height);
    if (pc_check_size((uint64_t)features.width, (uint64_t)features.height, reason, reasonSize))
        return -1;
    int orientation = 1;
    const uint64_t end = headSize >= 8 ? 8 + (uint64_t)le32(head + 4) : 0;
    for (uint64_t pos = 12; pos + 8 <= end && pos + 8 <= file->size;) {
        unsigned char chunk[8];
        if (pc_source_read(file, pos, chunk, sizeof chunk) != (int64_t)sizeof chunk)
            break;
        const uint32_t length = le32(chunk + 4);
        if (memcmp(chunk, "EXIF", 4) == 0) {
            unsigned char exif[16384];
            const size_t wanted = length < sizeof exif ? length : sizeof exif;
            const int64_t got = pc_source_read(file, pos + 8, exif, wanted);
            if (got > 0)
                orientation = pc_exif_orientation(exif, (size_t)got);
            break;
        }
        pos += 8 + (uint64_t)length + (length & 1u);
    }
    const int turned = orientation >= 5 && orientation <= 8;
    header->width = (uint32_t)(turned ? features.height : features.width);
    header->height = (uint32_t)(turned ? features.width : features.height);
    return 0;
}
