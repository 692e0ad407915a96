// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class CancelToken;

// Decodes a picture into a small image, on the calling thread (a worker's: it takes from milliseconds to a second).
//
// PNG, JPEG and BMP go through Qt's own readers, which decode a JPEG at a fraction of its size straight away and turn
// it as its EXIF orientation asks. Every other kind (HEIC, AVIF, WebP, TIFF), and a picture too large for Qt's
// readers, goes through pictoreel-convert: it reads each of them with its orientation, with the bounds and checks
// the run relies on, in a process of its own, so a hostile file can cost that process only. It writes a JPEG of the
// picture's size into our private scratch folder, which is then read at the small size and removed.
class ThumbnailMaker
{
public:
    struct Result
    {
        QImage image;      // null when the picture could not be read
        QSize pictureSize; // the picture's own size, as shown (turned)
    };

    // converter: the path of pictoreel-convert; scratchFolder: a private folder for its output.
    ThumbnailMaker(QString converter, QString scratchFolder);

    // The picture scaled to fit within edge x edge (never enlarged), or a null image.
    Result make(const QString& path, QSize bounds, const CancelToken* cancel = nullptr) const;

    // Reads with Qt alone (PNG, JPEG, BMP); a null image for other kinds or when Qt's reader fails.
    static Result readWithQt(const QString& path, QSize bounds);

private:
    Result readWithConverter(const QString& path, QSize bounds, const CancelToken* cancel) const;

    QString m_converter;
    QString m_scratchFolder;
};
