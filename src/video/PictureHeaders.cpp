// SPDX-License-Identifier: MIT
#include "video/PictureHeaders.h"

#include "platform/Descriptors.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

namespace PictureHeaders {

QSize frameSizeOf(const QString& picture, bool* unknownKind)
{
    if (unknownKind)
        *unknownKind = false;
    // Only a regular file is a picture (a FIFO would wait for a writer, a device may never end).
    QFile file;
    if (!Descriptors::openRegularFile(picture, file))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    // Asked first: a reader that fails on the header forgets the kind.
    const QByteArray kind = reader.format();
    const QSize size = reader.size();
    if (!size.isValid()) {
        if (unknownKind)
            *unknownKind = kind.isEmpty();
        return {};
    }
    if (kind != "png" && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        return size.transposed();
    return size;
}

} // namespace PictureHeaders
