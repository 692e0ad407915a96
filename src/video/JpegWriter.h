// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include "video/HugePageBuffer.h"

// Writing a picture as a JPEG file.

// Writes the picture to fileName at quality 0..100 (baseline, 4:2:0), replacing an existing file only once the new
// one is complete. Throws AppError "Cannot save the image. GDI+ Error:<status>" with a non-zero status on failure:
// 2 nothing to write, 7 the file could not be created or replaced, 1 the encoder failed.
void writeJpegFile(const QImage& picture, const QString& fileName, int quality);

// One encoder and one output block for frame after frame: fresh memory for every large frame would cost more in
// page faults than the encoding itself. Not shared between threads.
class JpegWriter
{
public:
    JpegWriter();
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // As writeJpegFile.
    void write(const QImage& picture, const QString& fileName, int quality);
    // The picture encoded; the bytes stay valid until the next call. Throws as writeJpegFile (status 2 or 1).
    QByteArrayView encode(const QImage& picture, int quality);

private:
    void* m_encoder = nullptr;
    HugePageBuffer m_output;
};

