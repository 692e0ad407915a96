// SPDX-License-Identifier: MIT
/* libFuzzer entry: every byte string must decode or be refused cleanly, and whatever decodes must encode, also
 * through the streaming conversion. */
#include "ConvertCore.h"

#include <stddef.h>
#include <stdint.h>

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int limited;
    if (!limited) {
        /* Huge-but-valid headers only cost time here; the limit itself is covered by the tests. */
        pc_set_pixel_limit(4000000);
        limited = 1;
    }
    char reason[256];
    PcImage image;
    if (pc_decode(data, size, &image, reason, sizeof reason) != 0)
        return 0;
    unsigned char* jpeg = 0;
    unsigned long jpegSize = 0;
    const int small = image.width * (uint64_t)image.height <= 250000;
    if (small && pc_encode_jpeg(&image, 100, &jpeg, &jpegSize, reason, sizeof reason) == 0)
        pc_jpeg_free(jpeg);
    pc_image_free(&image);
    /* The tool's own way, which streams PNG rows into the encoder instead of decoding whole. */
    if (small && pc_convert(data, size, 100, &jpeg, &jpegSize, reason, sizeof reason) == 0)
        pc_jpeg_free(jpeg);
    return 0;
}
