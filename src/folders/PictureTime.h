// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// When a picture was taken, as the camera or phone wrote it into the picture's EXIF block: DateTimeOriginal, with
// OffsetTimeOriginal where present (without it the time is the camera's clock, read as this machine's local time).
// Our own small reader rather than a library: the block sits in a different place in each kind of file (a JPEG's
// APP1 segment, a TIFF's own directories, a HEIC/HEIF/AVIF's Exif item, a WebP's EXIF chunk) and finding it is most
// of the work; of the block itself two tags are read. Every read is bounded (a few small reads and at most 1 MiB of a
// file, every offset checked against what was read), so a damaged or hostile file costs little and gives no time.
class PictureTime
{
public:
    // Reads length bytes at offset; fewer (or none) where the source ends.
    using Reader = std::function<QByteArray(qint64 offset, qint64 length)>;

    // The time the picture at path was taken; none when it has no such time, is of another kind, or its block is
    // damaged. The kind is told by the file's first bytes, not its name.
    static std::optional<QDateTime> takenAt(const QString& path);

    // The same from an EXIF block in memory: the TIFF structure, with or without the "Exif\0\0" in front of it.
    static std::optional<QDateTime> fromExif(const QByteArray& block);

private:
    static std::optional<QDateTime> fromTiff(const Reader& read);
    static std::optional<QDateTime> fromJpeg(const Reader& read);
    static std::optional<QDateTime> fromWebp(const Reader& read);
    static std::optional<QDateTime> fromHeif(const Reader& read);
};
