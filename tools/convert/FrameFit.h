// SPDX-License-Identifier: MIT
#pragma once
/*
 * Scaling a decoded picture onto a frame of a fixed size, as it is converted: every picture of a video with a fixed
 * size is scaled once, in the converter that decoded it (and so on as many cores as there are converters), never
 * again after the conversion.
 *
 * Fit draws the whole picture, scaled by the smaller of the two ratios and centred, on the background colour; fill
 * covers the frame, scaled by the larger ratio and centred, the overflow cut equally from both sides. Scaling is
 * separable with a triangle filter widened by the shrink factor, so a picture made smaller is averaged over every
 * pixel it had (no aliasing of fine detail) and one made larger is interpolated bilinearly.
 */

#include "ConvertCore.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PcFrame
{
    uint32_t width; /* 0: pictures keep their own size */
    uint32_t height;
    int fill;
    unsigned char background[3]; /* RGB behind a fitted picture */
} PcFrame;

/* The frame every picture is brought to from now on; NULL or a frame of width 0 for none. */
void pc_set_frame(const PcFrame* frame);
/* The frame set, or NULL when pictures keep their size. */
const PcFrame* pc_frame(void);

/* Reads one frame option at argv[index]: "-frame WxH" (even sides, 2 to PC_MAX_SIDE), "-fit", "-fill" or
 * "-background RRGGBB" (hex, with or without "#"). Returns how many arguments it took, 0 when argv[index] is no frame
 * option, or -1 when it is one with a bad value. The options take effect (pc_set_frame) as they are read. */
int pc_frame_option(int argc, char** argv, int index);

/* The scale the frame will bring a picture of width x height (as shown, after its orientation) to: below 1 when it
 * will be made smaller, 1 when there is no frame or it will not shrink. Lets a decoder that can decode at a reduced
 * size (JPEG) skip the detail the frame will average away anyway. */
double pc_frame_shrink(uint32_t width, uint32_t height);

/* Replaces *image with the frame (when one is set): returns 0, or -1 with a reason and *image untouched. */
int pc_fit_to_frame(PcImage* image, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
