// SPDX-License-Identifier: MIT
#include "video/JpegWriter.h"

#include <QSaveFile>

#include <algorithm>
#include <turbojpeg.h>

#include "core/AppError.h"


namespace {

enum Status { GenericError = 1, InvalidParameter = 2, Win32Error = 7 };

[[noreturn]] void fail(int status)
{
    throw AppError(QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status), 5);
}

// QImage's 32-bit formats hold one pixel as a native-endian 0xAARRGGBB word.
constexpr int kPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

} // namespace

JpegWriter::JpegWriter() : m_encoder(tjInitCompress()) {}

JpegWriter::~JpegWriter()
{
    if (m_encoder)
        tjDestroy(static_cast<tjhandle>(m_encoder));
}

QByteArrayView JpegWriter::encode(const QImage& picture, int quality)
{
    if (picture.isNull())
        fail(InvalidParameter);
    if (!m_encoder)
        fail(GenericError);
    // The alpha byte, if any, is skipped: a JPEG has none.
    QImage converted;
    const QImage* source = &picture;
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32) {
        converted = picture.convertToFormat(QImage::Format_RGB32);
        if (converted.isNull())
            fail(GenericError);
        source = &converted;
    }
    const int width = source->width();
    const int height = source->height();
    const unsigned long capacity = tjBufSize(width, height, TJSAMP_420);
    if (capacity == static_cast<unsigned long>(-1))
        fail(InvalidParameter);
    unsigned char* out = m_output.reserve(capacity);
    if (!out)
        fail(GenericError);
    unsigned long size = m_output.capacity();
    if (tjCompress2(static_cast<tjhandle>(m_encoder), source->constBits(), width, int(source->bytesPerLine()), height,
                    kPixelFormat, &out, &size, TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_NOREALLOC) != 0)
        fail(GenericError);
    return QByteArrayView(reinterpret_cast<const char*>(out), qsizetype(size));
}

void JpegWriter::write(const QImage& picture, const QString& fileName, int quality)
{
    if (picture.isNull() || fileName.isEmpty())
        fail(InvalidParameter);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(Win32Error);
    const QByteArrayView bytes = encode(picture, quality);
    if (file.write(bytes.data(), bytes.size()) != bytes.size()) {
        file.cancelWriting();
        fail(Win32Error);
    }
    if (!file.commit())
        fail(Win32Error);
}

void writeJpegFile(const QImage& picture, const QString& fileName, int quality)
{
    JpegWriter().write(picture, fileName, quality);
}

