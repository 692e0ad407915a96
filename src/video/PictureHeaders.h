// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

// What a picture's header says, read without decoding the picture.
namespace PictureHeaders {

// The size the picture's frame will have: its pixel size, turned for a picture whose orientation turns it by a quarter
// (the converter turns every kind it reads but PNG and BMP). Empty when Qt cannot read the header, as for the kinds
// it has no reader for (HEIC, AVIF, and WebP or TIFF without Qt's extra image plugins): such a picture does not
// count towards the common frame size, and its frame is checked when it is made.
//
// *unknownKind (when given) tells the two empty sizes apart: true for a file of a kind Qt has no reader for (the
// converter may still read it, at a size nobody knows before), false for a file that is not there, not a regular
// file, or of a kind Qt reads but broken in its header (the converter cannot make a frame of it either).
QSize frameSizeOf(const QString& picture, bool* unknownKind = nullptr);

} // namespace PictureHeaders
