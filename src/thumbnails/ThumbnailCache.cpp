// SPDX-License-Identifier: MIT
#include "thumbnails/ThumbnailCache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "platform/Descriptors.h"
#include <QImageWriter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const char kUriKey[] = "Thumb::URI";
const char kModifiedKey[] = "Thumb::MTime";
const char kBytesKey[] = "Thumb::Size";
const char kWidthKey[] = "Thumb::Image::Width";
const char kHeightKey[] = "Thumb::Image::Height";

// The bytes GLib leaves as they are in the path of a file URI; every other byte becomes %XX.
bool plainInPath(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && std::strchr("!$&'()*+,-./:=@_~", c) != nullptr;
}

// Makes folder and the folders above it up to the cache root, each new one readable by the user alone.
bool makePrivateFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makePrivateFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST)
        return QFileInfo(folder).isDir();
    return false;
}

} // namespace

ThumbnailCache::ThumbnailCache() : m_root(defaultRoot()) {}

ThumbnailCache::ThumbnailCache(const QString& root) : m_root(root) {}

QString ThumbnailCache::defaultRoot()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is to be ignored, as every other program sharing the cache does.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QByteArray ThumbnailCache::fileUri(const QString& path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray local = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    QByteArray uri("file://");
    uri.reserve(uri.size() + local.size() * 3);
    for (const char byte : local) {
        const auto c = static_cast<unsigned char>(byte);
        if (plainInPath(c)) {
            uri.append(byte);
        } else {
            uri.append('%');
            uri.append(hex[c >> 4]);
            uri.append(hex[c & 0xF]);
        }
    }
    return uri;
}

QString ThumbnailCache::fileName(const QByteArray& uri)
{
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
}

std::optional<ThumbnailCache::Source> ThumbnailCache::describe(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Source{fileUri(path), static_cast<qint64>(info.st_mtime), static_cast<qint64>(info.st_size)};
}

QString ThumbnailCache::folder(ThumbnailSize size) const
{
    return m_root + (size == ThumbnailSize::Large ? QStringLiteral("/large") : QStringLiteral("/normal"));
}

QString ThumbnailCache::thumbnailPath(const QByteArray& uri, ThumbnailSize size) const
{
    return folder(size) + QLatin1Char('/') + fileName(uri);
}

std::optional<ThumbnailCache::Found> ThumbnailCache::find(const Source& source, ThumbnailSize size) const
{
    // Anything may stand at the cache's path (a FIFO would hold the reader for ever): a regular file only.
    QFile file;
    if (!Descriptors::openRegularFile(thumbnailPath(source.uri, size), file))
        return std::nullopt;
    QImageReader reader(&file, "png");
    // A thumbnail is small; a file far larger than one of this folder's size is damaged or foreign, and not read.
    // (The texts are looked at after the pixels: the reader's texts before them split keys at their "::".)
    const int edge = static_cast<int>(size);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > edge * 2 || stored.height() > edge * 2)
        return std::nullopt;
    Found found;
    if (!reader.read(&found.image))
        return std::nullopt;
    const auto text = [&found](const char* key) { return found.image.text(QString::fromLatin1(key)); };
    bool numeric = false;
    const qint64 modified = text(kModifiedKey).toLongLong(&numeric);
    if (text(kUriKey).toUtf8() != source.uri || !numeric || modified != source.modified)
        return std::nullopt;
    const QString bytes = text(kBytesKey);
    if (!bytes.isEmpty() && bytes.toLongLong() != source.bytes)
        return std::nullopt;
    found.pictureSize = QSize(text(kWidthKey).toInt(), text(kHeightKey).toInt());
    if (found.pictureSize.isEmpty())
        found.pictureSize = QSize();
    return found;
}

bool ThumbnailCache::store(const Source& source, ThumbnailSize size, const QImage& thumbnail, QSize pictureSize) const
{
    const QString target = thumbnailPath(source.uri, size);
    if (thumbnail.isNull() || !makePrivateFolder(folder(size)))
        return false;
    QImage image = thumbnail;
    image.setText(QString::fromLatin1(kUriKey), QString::fromUtf8(source.uri));
    image.setText(QString::fromLatin1(kModifiedKey), QString::number(source.modified));
    image.setText(QString::fromLatin1(kBytesKey), QString::number(source.bytes));
    if (pictureSize.isValid()) {
        image.setText(QString::fromLatin1(kWidthKey), QString::number(pictureSize.width()));
        image.setText(QString::fromLatin1(kHeightKey), QString::number(pictureSize.height()));
    }
    image.setText(QStringLiteral("Software"), QStringLiteral("Pictoreel"));
    // QTemporaryFile makes its file 0600; the rename puts the whole thumbnail in place at once.
    QTemporaryFile temporary(folder(size) + QStringLiteral("/.pictoreel-XXXXXX.png"));
    if (!temporary.open())
        return false;
    QImageWriter writer(&temporary, "png");
    if (!writer.write(image) || !temporary.flush())
        return false;
    temporary.close();
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}
