// SPDX-License-Identifier: MIT
#include "thumbnails/ThumbnailMaker.h"

#include "external/CancelToken.h"
#include "external/Processes.h"
#include "platform/Descriptors.h"

#include <QFile>
#include <QImageReader>

#include <atomic>

namespace {

// The size that fits within bounds with the picture's shape, never larger than the picture.
QSize fitted(QSize picture, QSize bounds)
{
    if (picture.width() <= bounds.width() && picture.height() <= bounds.height())
        return picture;
    QSize size = picture.scaled(bounds, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

constexpr qint64 kJpegHeadBytes = 64 * 1024;
// How long the converter may take for one picture: its own limits end a hostile one far sooner.
constexpr int kConverterLimitMs = 60000;
// The largest PNG or BMP Qt decodes for a thumbnail: a fraction of a second.
constexpr qint64 kQtPixelsAtMost = qint64(4096) * 4096;

// True when the JPEG's frame header, within its first bytes, is one of the progressive kinds (SOF2, SOF6, SOF10,
// SOF14). Markers are walked by their lengths from the start of the file.
bool isProgressiveJpeg(const QByteArray& head)
{
    const auto byte = [&head](qsizetype at) { return at < head.size() ? quint8(head[at]) : 0; };
    qsizetype at = 2; // after SOI
    while (at + 4 <= head.size()) {
        if (byte(at) != 0xFF)
            return false;
        const quint8 marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 0x03) == 0x02;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        at += 2 + (qsizetype(byte(at + 2)) << 8 | byte(at + 3));
    }
    return false;
}

bool turnsSideways(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

ThumbnailMaker::ThumbnailMaker(QString converter, QString scratchFolder)
    : m_converter(std::move(converter)), m_scratchFolder(std::move(scratchFolder))
{
}

ThumbnailMaker::Result ThumbnailMaker::make(const QString& path, QSize bounds, const CancelToken* cancel) const
{
    Result result = readWithQt(path, bounds);
    if (result.image.isNull() && !(cancel && cancel->isCancelled()))
        result = readWithConverter(path, bounds, cancel);
    return result;
}

ThumbnailMaker::Result ThumbnailMaker::readWithQt(const QString& path, QSize bounds)
{
    // A regular file only, opened without waiting: a FIFO in a picture's place holds no worker.
    QFile file;
    if (!Descriptors::openRegularFile(path, file))
        return {};
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true); // by the first bytes, never by the name
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "bmp")
        return {};
    // A progressive JPEG is decoded scan by scan, and a crafted one with thousands of scans keeps Qt's reader, which
    // cannot be stopped, busy for minutes: the converter reads those, with its limit on scans, in a process that
    // ends when the window does.
    if (format == "jpeg" && isProgressiveJpeg(file.peek(kJpegHeadBytes)))
        return {};
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Qt decodes a PNG or BMP whole, and cannot be stopped meanwhile: a large one goes to the converter too.
    if (!stored.isValid() || (format != "jpeg" && qint64(stored.width()) * stored.height() > kQtPixelsAtMost))
        return {};
    const bool sideways = turnsSideways(reader.transformation());
    const QSize shown = sideways ? stored.transposed() : stored;
    const QSize target = fitted(shown, bounds);
    // The scaled size is the stored picture's, before it is turned. A JPEG is decoded at a fraction of its size
    // and then smoothed down; the others are decoded whole.
    const QSize storedTarget = sideways ? target.transposed() : target;
    if (format == "jpeg")
        reader.setScaledSize(storedTarget);
    QImage image;
    if (!reader.read(&image))
        return {};
    if (image.size() != target)
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {image, shown};
}

ThumbnailMaker::Result ThumbnailMaker::readWithConverter(const QString& path, QSize bounds,
                                                         const CancelToken* cancel) const
{
    if (m_scratchFolder.isEmpty())
        return {};
    static std::atomic<int> s_counter{0};
    const QString output =
        QStringLiteral("%1/picture-%2.jpg").arg(m_scratchFolder).arg(s_counter.fetch_add(1, std::memory_order_relaxed));
    Processes processes(10, cancel);
    processes.setTimeLimit(kConverterLimitMs);
    const qint32 status = processes.runAndWait(m_converter, {QStringLiteral("-out"), QStringLiteral("jpeg"),
                                                             QStringLiteral("-truecolors"), QStringLiteral("-yuv420"),
                                                             QStringLiteral("-o"), output, path});
    Result result;
    if (status == 0)
        result = readWithQt(output, bounds);
    QFile::remove(output);
    return result;
}
