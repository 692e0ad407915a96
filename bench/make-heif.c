// SPDX-License-Identifier: MIT
/* Writes one HEIC (x265) or AVIF (aom) picture of any size, a smooth gradient with a ripple, through libheif: the
 * benchmarks' way to a picture larger than ImageMagick's resource policy lets it write.
 *
 *     make-heif WIDTH HEIGHT OUT [avif]
 */
#include <libheif/heif.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Prints what failed together with libheif's own message, and returns exit status 1 so that main
// can return its result directly.
static int fail(const char* what, struct heif_error error)
{
    fprintf(stderr, "make-heif: %s: %s\n", what, error.message);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fputs("usage: make-heif WIDTH HEIGHT OUT [avif]\n", stderr);
        return 2;
    }
    const int width = atoi(argv[1]), height = atoi(argv[2]);
    // Only a fifth argument spelled exactly "avif" picks AV1; any other fifth argument, or none,
    // picks HEVC.
    const int av1 = argc > 4 && strcmp(argv[4], "avif") == 0;
    struct heif_context* context = heif_context_alloc();
    struct heif_encoder* encoder = NULL;
    // A nonzero error.code means libheif offers no encoder for the chosen compression.
    struct heif_error error =
        heif_context_get_encoder_for_format(context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
    if (error.code)
        return fail("no encoder", error);
    heif_encoder_set_lossy_quality(encoder, 50);
    // Both settings favour encoding time over file size: the preset for the HEVC encoder, the
    // speed for the AV1 one.
    if (!av1)
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    else
        heif_encoder_set_parameter_integer(encoder, "speed", 9);
    struct heif_image* image = NULL;
    // The picture is a single interleaved plane of 8-bit RGB, three bytes per pixel, which is why
    // a pixel's offset is x * 3.
    error = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    if (!error.code)
        error = heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    if (error.code)
        return fail("no picture", error);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are reached through the stride the plane reports, not width * 3. The size_t
            // casts keep y * stride from overflowing int on very large pictures.
            uint8_t* p = plane + (size_t)y * stride + (size_t)x * 3;
            // u and v stay in [0, 1), so red spans 40 to 220, green 20 to 220 (with the ripple at
            // ±40) and blue 50 to 200. Every channel stays within a byte before the cast.
            const double u = (double)x / width, v = (double)y / height;
            const double ripple = sin(u * 40.0) * cos(v * 30.0);
            p[0] = (uint8_t)(40 + 180 * u);
            p[1] = (uint8_t)(60 + 120 * v + 40 * ripple);
            p[2] = (uint8_t)(200 - 150 * u * v);
        }
    struct heif_image_handle* handle = NULL;
    error = heif_context_encode_image(context, image, encoder, NULL, &handle);
    if (!error.code)
        error = heif_context_write_to_file(context, argv[3]);
    if (error.code)
        return fail("cannot write", error);
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return 0;
}
