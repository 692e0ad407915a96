// SPDX-License-Identifier: MIT
#include "video/PictureHeaders.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PictureHeaders {

QSize frameSizeOf(const QString& picture, bool* unknownKind)
{
    if (unknownKind)
        *unknownKind = false;
    // Only a regular file is a picture: opening a FIFO would wait for a writer, and a device may never end. The
    // check is made on the file opened, without waiting, so that nothing can be put in its place meanwhile.
    const int fd = ::open(QFile::encodeName(picture).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    if (fd < 0)
        return {};
    QFile file;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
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
