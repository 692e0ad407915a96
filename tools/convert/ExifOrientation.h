// SPDX-License-Identifier: MIT
#pragma once
/* EXIF orientation (ExifOrientation.c): a camera stores the picture the way its sensor was held and says in the
 * Orientation tag how to turn it for display. A JPEG carries the tag in an APP1 segment, a WebP in its EXIF chunk;
 * both hold the same TIFF structure. */

#include "ConvertCore.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The Orientation tag (1..8) from IFD0 of the first Exif APP1 segment before the JPEG's scan. 1, as for a picture
 * without one, when there is no such segment or anything in it does not add up. */
int pc_jpeg_orientation(const unsigned char* data, size_t size);

/* The Orientation tag (1..8) from IFD0 of a TIFF structure ("II" or "MM" first; an "Exif\0\0" in front of it is
 * skipped), or 1 as above. */
int pc_exif_orientation(const unsigned char* data, size_t size);

/* Turns and mirrors the pixels as orientation 2..8 asks, so that they read as a picture viewer shows them (for 5..8
 * width and height swap); 1 and anything else leave them alone. Returns 0, or -1 with a reason when memory runs out,
 * the image then left as it was. */
int pc_apply_orientation(PcImage* image, int orientation, char* reason, size_t reasonSize);

#ifdef __cplusplus
}
#endif
