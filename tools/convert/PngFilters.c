// SPDX-License-Identifier: MIT
/* PNG rows unfiltered (PngFilters.h), for the quick way of PngPipeline.c. */
#include "PngFilters.h"

#include <stdlib.h>

static inline unsigned char paeth(unsigned char a, unsigned char b, unsigned char c)
{
    const int p = (int)a + b - c;
    const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/* Sub (1), Average (3) or Paeth (4) undone for pixels of bpp bytes, with a row above: each channel's value to the
 * left (and above it) is kept in a register, where reading it back from the row just written would pass every byte
 * through a store and a load in one long chain. Inlined for each bpp and type, so the inner loop is straight code. */
static inline __attribute__((always_inline)) void unfilter_left(unsigned char* row, const unsigned char* prior,
                                                                size_t length, const unsigned bpp, const unsigned type)
{
    unsigned left[4] = {0, 0, 0, 0}, corner[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < length; i += bpp) {
        for (unsigned k = 0; k < bpp; ++k) {
            const unsigned up = prior[i + k];
            unsigned value = row[i + k];
            if (type == 1)
                value += left[k];
            else if (type == 3)
                value += (left[k] + up) >> 1;
            else
                value += paeth((unsigned char)left[k], (unsigned char)up, (unsigned char)corner[k]);
            left[k] = value & 0xff;
            corner[k] = up;
            row[i + k] = (unsigned char)left[k];
        }
    }
}

void pc_png_unfilter(unsigned char* row, const unsigned char* prior, size_t length, unsigned bpp, unsigned type)
{
    /* The quick way's pixels: 3 or 4 bytes. */
    if (prior && (bpp == 3 || bpp == 4) && (type == 1 || type == 3 || type == 4)) {
        if (bpp == 3 && type == 1)
            unfilter_left(row, prior, length, 3, 1);
        else if (bpp == 3 && type == 3)
            unfilter_left(row, prior, length, 3, 3);
        else if (bpp == 3)
            unfilter_left(row, prior, length, 3, 4);
        else if (type == 1)
            unfilter_left(row, prior, length, 4, 1);
        else if (type == 3)
            unfilter_left(row, prior, length, 4, 3);
        else
            unfilter_left(row, prior, length, 4, 4);
        return;
    }
    size_t i = 0;
    switch (type) {
    case 1: /* Sub */
        for (i = bpp; i < length; ++i)
            row[i] = (unsigned char)(row[i] + row[i - bpp]);
        break;
    case 2: /* Up */
        if (prior)
            for (; i < length; ++i)
                row[i] = (unsigned char)(row[i] + prior[i]);
        break;
    case 3: /* Average */
        if (prior) {
            for (; i < bpp; ++i)
                row[i] = (unsigned char)(row[i] + (prior[i] >> 1));
            for (; i < length; ++i)
                row[i] = (unsigned char)(row[i] + ((row[i - bpp] + prior[i]) >> 1));
        } else {
            for (i = bpp; i < length; ++i)
                row[i] = (unsigned char)(row[i] + (row[i - bpp] >> 1));
        }
        break;
    case 4: /* Paeth: with no row above it is Sub */
        if (prior) {
            for (; i < bpp; ++i)
                row[i] = (unsigned char)(row[i] + prior[i]);
            for (; i < length; ++i)
                row[i] = (unsigned char)(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
        } else {
            for (i = bpp; i < length; ++i)
                row[i] = (unsigned char)(row[i] + row[i - bpp]);
        }
        break;
    default: /* None */
        break;
    }
}
