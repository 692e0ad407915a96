// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>
#include <QString>

// What a picture's header says, read without decoding the picture.
namespace PictureHeaders {

// The size the picture's frame will have: its pixel size, turned for a JPEG whose EXIF orientation turns it by a
// quarter (the converter turns JPEGs only). Empty when the header cannot be read.
QSize frameSizeOf(const QString& picture);

} // namespace PictureHeaders
