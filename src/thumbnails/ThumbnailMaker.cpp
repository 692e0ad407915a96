// SPDX-License-Identifier: MIT
#include "thumbnails/ThumbnailMaker.h"

#include "external/CancelToken.h"
#include "external/Processes.h"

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
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true); // by the first bytes, never by the name
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "bmp")
        return {};
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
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
    static std::atomic<int> s_counter{0};
    const QString output =
        QStringLiteral("%1/picture-%2.jpg").arg(m_scratchFolder).arg(s_counter.fetch_add(1, std::memory_order_relaxed));
    Processes processes(10, cancel);
    const qint32 status = processes.runAndWait(m_converter, {QStringLiteral("-out"), QStringLiteral("jpeg"),
                                                             QStringLiteral("-truecolors"), QStringLiteral("-yuv420"),
                                                             QStringLiteral("-o"), output, path});
    Result result;
    if (status == 0)
        result = readWithQt(output, bounds);
    QFile::remove(output);
    return result;
}
