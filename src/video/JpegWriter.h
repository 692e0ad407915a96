// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include "core/AppError.h"
#include "video/HugePageBuffer.h"

// Writing a picture as a JPEG file.

// The file could not be written because its disk has no room left: no later file there can be written either.
class DiskFullError : public AppError
{
public:
    DiskFullError(const QString& description, const QString& reason) : AppError(description, 5), m_reason(reason) {}
    // The system's words, "No space left on device" or "Disk quota exceeded".
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

// One encoder and one output block for frame after frame: fresh memory for every large frame would cost more in
// page faults than the encoding itself. Not shared between threads.
class JpegWriter
{
public:
    JpegWriter();
    ~JpegWriter();
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    // Writes the picture to fileName at quality 0..100 (baseline, 4:2:0), replacing an existing file only once the
    // new one is complete. Throws AppError "Cannot save the image. GDI+ Error:<status>" with a non-zero status on
    // failure: 2 nothing to write, 7 the file could not be created or replaced, 1 the encoder failed. When its disk
    // is full (or the quota used up) it throws DiskFullError, whose description names the folder and the reason.
    void write(const QImage& picture, const QString& fileName, int quality);
    // The picture encoded; the bytes stay valid until the next call. Throws as write() (status 2 or 1).
    QByteArrayView encode(const QImage& picture, int quality);

private:
    void* m_encoder = nullptr;
    HugePageBuffer m_output;
};
