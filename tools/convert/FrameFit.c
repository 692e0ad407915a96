// SPDX-License-Identifier: MIT
/* Scaling onto a fixed frame (FrameFit.h). */
#include "FrameFit.h"

#include "ConvertInternal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static PcFrame s_frame = {0, 0, 0, {255, 255, 255}};

void pc_set_frame(const PcFrame* frame)
{
    if (frame)
        s_frame = *frame;
    else
        s_frame.width = s_frame.height = 0;
}

const PcFrame* pc_frame(void)
{
    return s_frame.width && s_frame.height ? &s_frame : NULL;
}

/* Frame pixels per picture pixel: fitted, the smaller of the two ratios (the whole picture shows); filled, the larger
 * (the frame is covered). */
static double frame_scale(const PcFrame* frame, uint32_t width, uint32_t height)
{
    const double sx = (double)frame->width / width, sy = (double)frame->height / height;
    return frame->fill ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
}

double pc_frame_shrink(uint32_t width, uint32_t height)
{
    const PcFrame* frame = pc_frame();
    if (!frame || !width || !height)
        return 1;
    const double scale = frame_scale(frame, width, height);
    return scale < 1 ? scale : 1;
}

static int parse_side(const char* text, char** end, uint32_t* side)
{
    if (*text < '0' || *text > '9')
        return -1;
    const unsigned long value = strtoul(text, end, 10);
    if (value < 2 || value > PC_MAX_SIDE || value % 2)
        return -1;
    *side = (uint32_t)value;
    return 0;
}

int pc_frame_option(int argc, char** argv, int index)
{
    const char* option = argv[index];
    if (strcmp(option, "-fit") == 0 || strcmp(option, "-fill") == 0) {
        s_frame.fill = option[3] == 'l';
        return 1;
    }
    const int isFrame = strcmp(option, "-frame") == 0, isBackground = strcmp(option, "-background") == 0;
    if (!isFrame && !isBackground)
        return 0;
    if (index + 1 >= argc)
        return -1;
    const char* value = argv[index + 1];
    char* end = NULL;
    if (isFrame) {
        uint32_t width = 0, height = 0;
        if (parse_side(value, &end, &width) || *end != 'x' || parse_side(end + 1, &end, &height) || *end)
            return -1;
        s_frame.width = width;
        s_frame.height = height;
        return 2;
    }
    if (*value == '#')
        ++value;
    if (strlen(value) != 6 || strspn(value, "0123456789abcdefABCDEF") != 6)
        return -1;
    const unsigned long rgb = strtoul(value, &end, 16);
    s_frame.background[0] = (unsigned char)(rgb >> 16);
    s_frame.background[1] = (unsigned char)(rgb >> 8);
    s_frame.background[2] = (unsigned char)rgb;
    return 2;
}

/* The taps of one output pixel along one axis: the source pixels from `first` on, with weights in 1/16384. */
typedef struct Taps
{
    int first;
    int count;
    int offset; /* into the shared weight array */
} Taps;

enum { WEIGHT_BITS = 14 };

/* For `outCount` output pixels whose first lies at `outStart` on the frame's axis, where the picture (of `inCount`
 * pixels) is drawn from `drawnStart` at `scale` frame pixels per picture pixel. Returns NULL when out of memory;
 * *weights is the array the taps point into (free both). */
static Taps* make_taps(int outStart, int outCount, int inCount, double drawnStart, double scale, int** weights)
{
    const double widen = scale < 1 ? 1 / scale : 1; /* a shrink averages over every picture pixel it covers */
    const double support = widen;
    const int maxTaps = (int)ceil(2 * support) + 2;
    Taps* taps = malloc(sizeof(Taps) * (size_t)outCount);
    *weights = malloc(sizeof(int) * (size_t)outCount * (size_t)maxTaps);
    double* raw = malloc(sizeof(double) * (size_t)maxTaps);
    if (!taps || !*weights || !raw) {
        free(taps);
        free(*weights);
        free(raw);
        *weights = NULL;
        return NULL;
    }
    for (int i = 0; i < outCount; ++i) {
        /* The output pixel's centre, in picture pixels (pixel j covers [j, j + 1)). */
        const double centre = (outStart + i + 0.5 - drawnStart) / scale;
        int first = (int)floor(centre - support);
        int last = (int)ceil(centre + support);
        if (first < 0)
            first = 0;
        if (last > inCount)
            last = inCount;
        if (last - first > maxTaps)
            last = first + maxTaps;
        double sum = 0;
        for (int j = first; j < last; ++j) {
            const double t = fabs((j + 0.5 - centre) / widen);
            raw[j - first] = t < 1 ? 1 - t : 0;
            sum += raw[j - first];
        }
        /* Taps of weight 0 at either end would only be multiplied and added. */
        while (last - first > 1 && raw[last - 1 - first] <= 0)
            --last;
        int skipped = 0;
        while (last - first - skipped > 1 && raw[skipped] <= 0)
            ++skipped;
        if (skipped) {
            memmove(raw, raw + skipped, sizeof(double) * (size_t)(last - first - skipped));
            first += skipped;
        }
        if (sum <= 0) { /* beyond the picture's edge: the nearest pixel */
            first = centre < 0 ? 0 : inCount - 1;
            last = first + 1;
            raw[0] = sum = 1;
        }
        taps[i].first = first;
        taps[i].count = last - first;
        taps[i].offset = i * maxTaps;
        int given = 0;
        for (int k = 0; k < taps[i].count; ++k) {
            (*weights)[taps[i].offset + k] = (int)lround(raw[k] / sum * (1 << WEIGHT_BITS));
            given += (*weights)[taps[i].offset + k];
        }
        /* Rounding must neither brighten nor darken: what is left over goes to the largest weight's tap. */
        int largest = 0;
        for (int k = 1; k < taps[i].count; ++k)
            if ((*weights)[taps[i].offset + k] > (*weights)[taps[i].offset + largest])
                largest = k;
        (*weights)[taps[i].offset + largest] += (1 << WEIGHT_BITS) - given;
    }
    free(raw);
    return taps;
}

static inline unsigned char clamp_byte(int sum)
{
    const int value = (sum + (1 << (WEIGHT_BITS - 1))) >> WEIGHT_BITS;
    return (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
}

/* Scales the picture's rows [rowFirst, rowLast) across into `across` (outW pixels a row), then the columns down into
 * the frame's rectangle (x0, y0, outW, outH); `sums` holds one row of outW pixels' sums. */
static void scale_into(const PcImage* image, const Taps* xTaps, const int* xWeights, const Taps* yTaps,
                       const int* yWeights, int rowFirst, int rowLast, unsigned char* across, int* sums,
                       unsigned char* frame, size_t frameStride, int x0, int y0, int outW, int outH)
{
    const size_t inStride = (size_t)image->width * 3;
    for (int row = rowFirst; row < rowLast; ++row) {
        const unsigned char* in = image->rgb + (size_t)row * inStride;
        unsigned char* out = across + (size_t)(row - rowFirst) * (size_t)outW * 3;
        for (int x = 0; x < outW; ++x) {
            const unsigned char* p = in + (size_t)xTaps[x].first * 3;
            const int* w = xWeights + xTaps[x].offset;
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < xTaps[x].count; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[3 * x] = clamp_byte(r);
            out[3 * x + 1] = clamp_byte(g);
            out[3 * x + 2] = clamp_byte(b);
        }
    }
    /* Down the columns a whole row at a time, each tap's row added into the sums: plain loops over contiguous
     * bytes, which the compiler turns into vector code. */
    const size_t acrossStride = (size_t)outW * 3;
    for (int y = 0; y < outH; ++y) {
        unsigned char* out = frame + (size_t)(y0 + y) * frameStride + (size_t)x0 * 3;
        const int* w = yWeights + yTaps[y].offset;
        const unsigned char* row = across + (size_t)(yTaps[y].first - rowFirst) * acrossStride;
        for (size_t c = 0; c < acrossStride; ++c)
            sums[c] = w[0] * row[c];
        for (int k = 1; k < yTaps[y].count; ++k) {
            row += acrossStride;
            const int weight = w[k];
            for (size_t c = 0; c < acrossStride; ++c)
                sums[c] += weight * row[c];
        }
        for (size_t c = 0; c < acrossStride; ++c)
            out[c] = clamp_byte(sums[c]);
    }
}

/* Where the picture lands on the frame: the exact origin of the drawn picture (dx, dy) at its scale, and the
 * rectangle of frame pixels it covers (x0, y0, outW, outH). */
typedef struct Placement
{
    double scale;
    double dx;
    double dy;
    int x0;
    int y0;
    int outW;
    int outH;
} Placement;

/* Fitted, the picture's edges are rounded to whole pixels, so no sliver of a bar shows at an edge it fills. */
static Placement place(const PcImage* image, const PcFrame* frame)
{
    const int fw = (int)frame->width, fh = (int)frame->height;
    Placement at;
    at.scale = frame_scale(frame, image->width, image->height);
    const double drawnW = image->width * at.scale, drawnH = image->height * at.scale;
    at.dx = (fw - drawnW) / 2;
    at.dy = (fh - drawnH) / 2;
    int x0 = (int)lround(at.dx), y0 = (int)lround(at.dy), x1 = (int)lround(at.dx + drawnW),
        y1 = (int)lround(at.dy + drawnH);
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > fw ? fw : x1;
    y1 = y1 > fh ? fh : y1;
    if (x1 <= x0)
        x1 = x0 + 1;
    if (y1 <= y0)
        y1 = y0 + 1;
    at.x0 = x0;
    at.y0 = y0;
    at.outW = x1 - x0;
    at.outH = y1 - y0;
    return at;
}

/* The picture rows [*rowFirst, *rowLast) that some output row reads: only those are scaled across. */
static void rows_read(const Taps* yTaps, int outH, int* rowFirst, int* rowLast)
{
    *rowFirst = yTaps[0].first;
    *rowLast = yTaps[outH - 1].first + yTaps[outH - 1].count;
    for (int y = 0; y < outH; ++y) {
        *rowFirst = yTaps[y].first < *rowFirst ? yTaps[y].first : *rowFirst;
        *rowLast = yTaps[y].first + yTaps[y].count > *rowLast ? yTaps[y].first + yTaps[y].count : *rowLast;
    }
}

/* The background on every frame row the picture does not cover from edge to edge. */
static void paint_background(unsigned char* pixels, const PcFrame* frame, const Placement* at)
{
    const int fw = (int)frame->width, fh = (int)frame->height;
    const size_t stride = (size_t)fw * 3;
    for (int y = 0; y < fh; ++y) {
        if (y >= at->y0 && y < at->y0 + at->outH && at->outW == fw)
            continue;
        unsigned char* row = pixels + (size_t)y * stride;
        for (int x = 0; x < fw; ++x)
            memcpy(row + 3 * x, frame->background, 3);
    }
}

int pc_fit_to_frame(PcImage* image, char* reason, size_t reasonSize)
{
    const PcFrame* frame = pc_frame();
    if (!frame)
        return 0;
    /* A picture of the frame's size would be scaled by 1, every pixel onto itself: the time goes to the encoder. */
    if (image->width == frame->width && image->height == frame->height)
        return 0;
    const int fw = (int)frame->width, fh = (int)frame->height;
    const Placement at = place(image, frame);

    unsigned char* pixels = pc_alloc((size_t)fw * fh * 3);
    int *xWeights = NULL, *yWeights = NULL;
    Taps* xTaps = make_taps(at.x0, at.outW, (int)image->width, at.dx, at.scale, &xWeights);
    Taps* yTaps = make_taps(at.y0, at.outH, (int)image->height, at.dy, at.scale, &yWeights);
    int rowFirst = 0, rowLast = 0;
    if (yTaps)
        rows_read(yTaps, at.outH, &rowFirst, &rowLast);
    unsigned char* across = yTaps ? pc_alloc((size_t)(rowLast - rowFirst) * (size_t)at.outW * 3) : NULL;
    int* sums = malloc(sizeof(int) * (size_t)at.outW * 3);
    int result = 0;
    if (!pixels || !xTaps || !yTaps || !across || !sums) {
        result = pc_fail(reason, reasonSize, "out of memory");
    } else {
        paint_background(pixels, frame, &at);
        scale_into(image, xTaps, xWeights, yTaps, yWeights, rowFirst, rowLast, across, sums, pixels, (size_t)fw * 3,
                   at.x0, at.y0, at.outW, at.outH);
        pc_free(image->rgb);
        image->rgb = pixels;
        image->width = (uint32_t)fw;
        image->height = (uint32_t)fh;
        pixels = NULL;
    }
    pc_free(across);
    pc_free(pixels);
    free(sums);
    free(xTaps);
    free(xWeights);
    free(yTaps);
    free(yWeights);
    return result;
}
