// SPDX-License-Identifier: MIT
#include "video/JpegWriter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include "core/AppError.h"
#include "platform/Descriptors.h"

namespace {

// The statuses users see in "GDI+ Error:<status>"; they keep their numbers.
enum Status { GenericError = 1, InvalidParameter = 2, CannotWriteFile = 7 };

[[noreturn]] void fail(int status)
{
    throw AppError(QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status), 5);
}

// A file that could not be written. A full disk (or used-up quota) is told apart and names the folder, since the
// user has to make room there.
[[noreturn]] void failWriting(int error, const QString& fileName)
{
    if (error == ENOSPC || error == EDQUOT) {
        const QString why = QString::fromLocal8Bit(std::strerror(error));
        throw DiskFullError(QStringLiteral("Cannot save the image. GDI+ Error:%1 (%2: %3)")
                                .arg(QString::number(CannotWriteFile), QFileInfo(fileName).absolutePath(), why),
                            why);
    }
    fail(CannotWriteFile);
}

// Writes all of bytes to fd; returns 0 or the errno of the failure.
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

// Written under a temporary name beside the file and renamed over it once complete. Plain system calls, since the
// reason of a failed write matters (a full disk stops the run) and QSaveFile reports a short write on a full disk
// as "Unknown error" and then commits the cut-off file.
void JpegWriter::write(const QImage& picture, const QString& fileName, int quality)
{
    if (picture.isNull() || fileName.isEmpty())
        fail(InvalidParameter);
    const QByteArrayView bytes = encode(picture, quality);
    const QByteArray target = QFile::encodeName(fileName);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        failWriting(errno, fileName);
    int error = Descriptors::writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        failWriting(error, fileName);
    }
}
