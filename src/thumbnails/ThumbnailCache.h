// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The two sizes of the shared thumbnail cache we use: the longer side of a thumbnail is at most this many pixels.
enum class ThumbnailSize { Normal = 128, Large = 256 };

// The thumbnail cache every desktop program shares: $XDG_CACHE_HOME/thumbnails/normal|large/<MD5 of the file's
// URI>.png. A thumbnail there is only taken when its Thumb::URI names the file and its Thumb::MTime is the file's
// modification time (and its Thumb::Size the file's size, when it has one); a stale one is simply made again and
// replaces it. Written thumbnails carry those texts, the picture's own pixel size and our name, and appear in one step:
// written under a temporary name in the same folder with mode 0600 and renamed into place; the folders are made 0700.
//
// No member keeps state between calls, so one cache value may be used from any thread.
class ThumbnailCache
{
public:
    // What the cache knows a file by.
    struct Source
    {
        QByteArray uri;
        qint64 modified = 0; // seconds since the epoch
        qint64 bytes = 0;
    };
    struct Found
    {
        QImage image;
        QSize pictureSize; // the picture's own size when the thumbnail records it, otherwise invalid
    };

    // The cache below $XDG_CACHE_HOME (or ~/.cache) as the environment names it now.
    ThumbnailCache();
    // The cache in root (the "thumbnails" folder itself).
    explicit ThumbnailCache(const QString& root);

    static QString defaultRoot();
    // The file URI as GLib writes it (file:// and the absolute path, bytes outside the path's plain set as %XX), which
    // is what the other programs sharing the cache hash.
    static QByteArray fileUri(const QString& path);
    // The thumbnail's file name for a URI: its MD5 in hexadecimal and ".png".
    static QString fileName(const QByteArray& uri);
    // The file's URI, modification time and size; nothing when it is not a regular file we can look at.
    static std::optional<Source> describe(const QString& path);

    QString root() const { return m_root; }
    QString folder(ThumbnailSize size) const;
    QString thumbnailPath(const QByteArray& uri, ThumbnailSize size) const;

    // The cached thumbnail of the file when it is there and still describes the file; nothing otherwise.
    std::optional<Found> find(const Source& source, ThumbnailSize size) const;
    // Writes a thumbnail of the file (scaled by the caller to fit size). False when it could not be written.
    bool store(const Source& source, ThumbnailSize size, const QImage& thumbnail, QSize pictureSize) const;

private:
    QString m_root;
};
