#pragma once

#include <QImage>
#include <QString>

// Writing a picture as a JPEG file.
namespace SaveAsJPG {

// Writes the picture to fileName at quality 0..100, replacing an existing file only once the new one is
// complete. Throws AppError "Cannot save the image. GDI+ Error:<status>" with a non-zero status on failure:
// 2 nothing to write, 7 the file could not be created or replaced, 13 no JPEG encoder, 1 any other failure.
void WriteJpegFile(const QImage& picture, const QString& fileName, int quality);

} // namespace SaveAsJPG
