#include "FrameSizer.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "AppError.h"
#include "Main.h"
#include "RunCommands.h"
#include "RunInterfaces.h"
#include "SaveAsJPG.h"

namespace {

// The size from the file's header; no pixel is decoded.
QSize headerSize(const QString& path, QString* error = nullptr)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() && error)
        *error = reader.errorString();
    return size;
}

} // namespace

FrameSizer::FrameSizer(const QString& frameFolder, RunReporter& reporter) : m_folder(frameFolder), m_reporter(reporter)
{
}

QString FrameSizer::framePath(int number) const
{
    return m_folder + QLatin1Char('/') + RunCommands::frameName(number);
}

QRectF FrameSizer::drawnRect(QSize picture, QSize target)
{
    const double w = picture.width(), h = picture.height();
    const double maxW = target.width(), maxH = target.height();
    const double aspect = w / h;
    const double drawnW = aspect * maxH <= maxW ? aspect * maxH : maxW;
    const double drawnH = maxW / aspect <= maxH ? maxW / aspect : maxH;
    return {maxW / 2 - drawnW / 2, maxH / 2 - drawnH / 2, drawnW, drawnH};
}

QRect FrameSizer::pixelRect(const QRectF& drawn)
{
    const int left = int(std::lround(drawn.left()));
    const int top = int(std::lround(drawn.top()));
    const int right = int(std::lround(drawn.left() + drawn.width()));
    const int bottom = int(std::lround(drawn.top() + drawn.height()));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

void FrameSizer::GetImagesSizes(int count, int& maxHeight, int& maxWidth)
{
    ErrorTrap trap(m_reporter, ErrorReport::formLocation(QStringLiteral("GetImagesSizes")));
    for (int i = 1; i <= count; ++i) {
        trap.line(102, [&] { m_reporter.yield(); });
        QSize size;
        trap.line(104, [&] {
            QString error;
            size = headerSize(framePath(i), &error);
            if (!size.isValid())
                throw AppError(framePath(i) + QStringLiteral(": ") + error, 481);
        });
        trap.line(106, [&] {
            if (size.isValid() && qint64(size.width()) * size.height() > qint64(maxWidth) * maxHeight) {
                maxHeight = size.height();
                maxWidth = size.width();
            }
        });
    }
}

void FrameSizer::MakeSameSizeFrames(int count, int maxHeight, int maxWidth, int listCount)
{
    m_redrawn = 0;
    const QSize target(maxWidth, maxHeight);
    // One canvas and one decode buffer for all frames: fresh pictures of this size would cost more in page faults
    // than the drawing itself.
    QImage frame;
    QImage picture;
    for (int i = 1; i <= count; ++i) {
        const QString path = framePath(i);
        const double share = double(i) / std::max(1, listCount) * 100.0;
        m_reporter.setProgressValue(std::clamp(int(share), 0, 100));
        m_reporter.setProgressText(QStringLiteral("Processing: ") + Main::FileNameOf(path));
        m_reporter.yield();

        QString error;
        const QSize size = headerSize(path, &error);
        if (!size.isValid())
            throw AppError(path + QStringLiteral(": ") + error, 481);
        if (size.width() <= 0 || size.height() <= 0)
            continue;
        // The converter writes at quality 100 already: a frame of the right size needs no second encode.
        if (size == target)
            continue;

        const QRect where = pixelRect(drawnRect(size, target));
        QImageReader reader(path);
        // Shrinking while decoding lets the JPEG decoder skip work it would throw away, and averages properly.
        if (where.width() < size.width() && where.height() < size.height())
            reader.setScaledSize(where.size());
        if (!reader.read(&picture) || picture.isNull())
            throw AppError(path + QStringLiteral(": ") + reader.errorString(), 481);

        if (frame.isNull())
            frame = QImage(target, QImage::Format_RGB32);
        frame.fill(Qt::white);
        {
            QPainter painter(&frame);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            if (picture.size() == where.size()) {
                painter.drawImage(where.topLeft(), picture);
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(where, picture);
            }
        }
        SaveAsJPG::WriteJpegFile(frame, path, 100);
        ++m_redrawn;
    }
}
