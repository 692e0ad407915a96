// SPDX-License-Identifier: MIT
#pragma once
/* Undoing the filters of a PNG's rows (PngFilters.c), for pictures inflated without libspng. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Undoes a row's PNG filter (type 0 to 4) in place: length bytes of pixels of bpp bytes each; prior is the row above,
 * already undone (NULL for the first row). */
void pc_png_unfilter(unsigned char* row, const unsigned char* prior, size_t length, unsigned bpp, unsigned type);

#ifdef __cplusplus
}
#endif
