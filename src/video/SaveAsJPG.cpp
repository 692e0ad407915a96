/*
 * Writes a QImage as JPEG through QImageWriter into a QSaveFile, so the target file is replaced
 * only when the complete file is committed. Every failure throws an AppError whose text ends in a
 * numeric status chosen from the writer's error.
 */
#include "SaveAsJPG.h"

#include <QImageWriter>
#include <QSaveFile>

#include "AppError.h"

namespace SaveAsJPG {

namespace {

// These numbers appear in the error text that the header documents.
enum Status { GenericError = 1, InvalidParameter = 2, Win32Error = 7, UnknownImageFormat = 13 };

[[noreturn]] void fail(int status)
{
    // Each failure carries 5 as the AppError's second value, whatever the status.
    throw AppError(QStringLiteral("Cannot save the image. GDI+ Error:") + QString::number(status), 5);
}

} // namespace

void WriteJpegFile(const QImage& picture, const QString& fileName, int quality)
{
    if (picture.isNull() || fileName.isEmpty())
        fail(InvalidParameter);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(Win32Error);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture)) {
        // Cancelling discards the temporary file, so an existing file at fileName stays as it was.
        file.cancelWriting();
        // fail never returns, so no case falls through to the next.
        switch (writer.error()) {
        case QImageWriter::UnsupportedFormatError:
            fail(UnknownImageFormat);
        case QImageWriter::DeviceError:
            fail(Win32Error);
        case QImageWriter::InvalidImageError:
            fail(InvalidParameter);
        default:
            fail(GenericError);
        }
    }
    if (!file.commit())
        fail(Win32Error);
}

} // namespace SaveAsJPG
