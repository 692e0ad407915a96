// SPDX-License-Identifier: MIT
/* Frames in the pixel format the video is encoded in (pc_encode_yuv420, ConvertCore.h). */
#include "ConvertCore.h"

#include "ConvertInternal.h"

#include <string.h>

/* BT.709 in the video's range (luma 16..235, colour 16..240), the matrix the encoder is told the stream uses: the
 * coefficients are Kr = 0.2126, Kb = 0.0722 scaled by 219/255 (luma) and 224/255 (colour), in units of 1/65536.
 * Each row's three weights sum exactly to the range's scale, so grey stays grey and white is 235. Players take HD
 * video without a colour description as BT.709 too, and one matrix at every size keeps a picture's colours the
 * same whatever size the video is made at. */
enum {
    Y_R = 11966,
    Y_G = 40254,
    Y_B = 4064,
    CB_R = -6596,
    CB_G = -22188,
    CB_B = 28784,
    CR_R = 28784,
    CR_G = -26145,
    CR_B = -2639,
};

/* The colour of a 2 x 2 block from the sums of its four pixels' R, G and B: the block's average, rounded. */
static unsigned char chroma(int r, int g, int b, int wr, int wg, int wb)
{
    const int value = (128 << 18) + (1 << 17) + wr * r + wg * g + wb * b;
    return (unsigned char)(value >> 18);
}

int pc_encode_yuv420(const PcImage* image, unsigned char** frame, unsigned long* frameSize, char* reason,
                     size_t reasonSize)
{
    *frame = NULL;
    *frameSize = 0;
    const size_t w = image->width, h = image->height;
    if (!image->rgb || w == 0 || h == 0 || w % 2 || h % 2)
        return pc_fail(reason, reasonSize, "no picture of even sides to encode");
    const size_t lumaSize = w * h, chromaSize = (w / 2) * (h / 2);
    unsigned char* out = pc_alloc(lumaSize + 2 * chromaSize);
    if (!out)
        return pc_fail(reason, reasonSize, "out of memory");
    unsigned char* cb = out + lumaSize;
    unsigned char* cr = cb + chromaSize;
    const size_t stride = w * 3;
    for (size_t y = 0; y < h; y += 2) {
        const unsigned char* top = image->rgb + y * stride;
        const unsigned char* bottom = top + stride;
        unsigned char* lumaTop = out + y * w;
        unsigned char* lumaBottom = lumaTop + w;
        for (size_t x = 0; x < w; x += 2) {
            const unsigned char* p[4] = {top + 3 * x, top + 3 * x + 3, bottom + 3 * x, bottom + 3 * x + 3};
            unsigned char* luma[4] = {lumaTop + x, lumaTop + x + 1, lumaBottom + x, lumaBottom + x + 1};
            int r = 0, g = 0, b = 0;
            for (int i = 0; i < 4; ++i) {
                *luma[i] =
                    (unsigned char)(((16 << 16) + (1 << 15) + Y_R * p[i][0] + Y_G * p[i][1] + Y_B * p[i][2]) >> 16);
                r += p[i][0];
                g += p[i][1];
                b += p[i][2];
            }
            const size_t c = (y / 2) * (w / 2) + x / 2;
            cb[c] = chroma(r, g, b, CB_R, CB_G, CB_B);
            cr[c] = chroma(r, g, b, CR_R, CR_G, CR_B);
        }
    }
    *frame = out;
    *frameSize = (unsigned long)(lumaSize + 2 * chromaSize);
    return 0;
}
