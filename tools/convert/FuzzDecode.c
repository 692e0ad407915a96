// SPDX-License-Identifier: MIT
/* libFuzzer entry: every byte string must be judged from its first bytes, decode or be refused cleanly, and whatever
 * decodes must encode, also through the streaming conversion; TIFF and HEIF also through their readers that take
 * what they need from an open file. */
#define _GNU_SOURCE
#include "ConvertCore.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

/* The bytes as a file in memory, as the converter reads those kinds from a real one. */
static void convert_from_file(const uint8_t* data, size_t size, PcFormat format)
{
    const int fd = memfd_create("fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    char reason[256];
    unsigned char* jpeg = 0;
    unsigned long jpegSize = 0;
    if (written == size && pc_convert_file(fd, size, format, 100, &jpeg, &jpegSize, reason, sizeof reason) == 0)
        pc_jpeg_free(jpeg);
    close(fd);
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int limited;
    if (!limited) {
        /* Huge-but-valid headers only cost time here; the limit itself is covered by the tests. */
        pc_set_pixel_limit(4000000);
        limited = 1;
    }
    char reason[256];
    PcInputLimit limit;
    const int judged = pc_input_limit(data, size, 1, &limit, reason, sizeof reason);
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
    if (small && judged == 0 && limit.readsItself)
        convert_from_file(data, size, limit.format);
    return 0;
}
