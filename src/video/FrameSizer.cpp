// SPDX-License-Identifier: MIT
#include "video/FrameSizer.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <turbojpeg.h>
#include <vector>

#include "core/AppError.h"
#include "core/Paths.h"
#include "external/CancelToken.h"
#include "video/HugePageBuffer.h"
#include "video/JpegWriter.h"
#include "video/RunCommands.h"
#include "video/RunInterfaces.h"
#include "video/RunProgress.h"

namespace {

constexpr int kUnreadable = 481;
// A JPEG's size sits in its first segments; only files with large metadata need more than this to find it.
constexpr qint64 kHeaderBytes = 64 * 1024;
// How long the calling thread waits for a frame before it looks at the cancel again.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

// The size from the file's header; no pixel is decoded.
QSize headerSize(const QString& path, QString* error = nullptr)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() && error)
        *error = reader.errorString();
    return size;
}

[[noreturn]] void unreadable(const QString& path, const QString& why)
{
    throw AppError(path + QStringLiteral(": ") + why, kUnreadable);
}

int scaled(int side, const tjscalingfactor& factor)
{
    return TJSCALED(side, factor);
}

// One worker's tools, kept from frame to frame: the decoder, the file's bytes, the decoded picture, the canvas and
// the encoder with its output block.
class FrameRedrawer
{
public:
    explicit FrameRedrawer(QSize target) : m_target(target), m_decoder(tjInitDecompress()) {}
    ~FrameRedrawer()
    {
        if (m_decoder)
            tjDestroy(m_decoder);
    }
    FrameRedrawer(const FrameRedrawer&) = delete;
    FrameRedrawer& operator=(const FrameRedrawer&) = delete;

    // Redraws the frame at path into a new file at newPath. Returns false, writing nothing, when the frame has the
    // target size already or no pixels. Throws AppError when the frame cannot be read or the new one written.
    bool redraw(const QString& path, const QString& newPath)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            unreadable(path, file.errorString());
        const qint64 fileSize = file.size();
        qint64 length = readUpTo(file, path, kHeaderBytes);
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        const auto readHeader = [&] {
            return m_decoder && tjDecompressHeader3(m_decoder, m_bytes.data(), static_cast<unsigned long>(length),
                                                    &width, &height, &subsampling, &colourspace) == 0;
        };
        bool jpeg = readHeader();
        if (!jpeg && length < fileSize) {
            // Metadata ahead of the size: look again with the whole file.
            length = readUpTo(file, path, fileSize);
            jpeg = readHeader();
        }
        // The decoder here writes RGB only; anything else (CMYK, another format) goes through Qt's readers.
        if (!jpeg || colourspace == TJCS_CMYK || colourspace == TJCS_YCCK)
            return redrawThroughQt(path, newPath);
        if (width <= 0 || height <= 0 || QSize(width, height) == m_target)
            return false;
        if (length < fileSize)
            length = readUpTo(file, path, fileSize);
        file.close();

        const QSize size(width, height);
        const QRect where = FrameSizer::pixelRect(FrameSizer::drawnRect(size, m_target));
        prepareCanvas();
        const tjscalingfactor factor = decodeFactor(size, where.size());
        const QSize decoded(scaled(width, factor), scaled(height, factor));
        if (decoded == where.size()) {
            // The decoder scales by itself: straight into its place on the canvas.
            unsigned char* at = m_canvas.bits() + qsizetype(where.top()) * m_canvas.bytesPerLine() + where.left() * 4;
            decode(path, length, at, decoded, int(m_canvas.bytesPerLine()));
            whiteAround(where);
        } else {
            const int pitch = decoded.width() * 4;
            unsigned char* pixels = m_decoded.reserve(size_t(pitch) * size_t(decoded.height()));
            if (!pixels)
                unreadable(path, QStringLiteral("out of memory"));
            decode(path, length, pixels, decoded, pitch);
            const QImage picture(pixels, decoded.width(), decoded.height(), pitch, QImage::Format_RGB32);
            draw(picture, where);
        }
        m_writer.write(m_canvas, newPath, 100);
        return true;
    }

private:
    // Reads the first bytes of the file (all of it when want is its size) into m_bytes; returns how many.
    qint64 readUpTo(QFile& file, const QString& path, qint64 want)
    {
        want = std::min(want, file.size());
        if (want <= 0)
            return 0;
        unsigned char* into = m_bytes.reserve(size_t(want));
        if (!into)
            unreadable(path, QStringLiteral("out of memory"));
        if (!file.seek(0))
            unreadable(path, file.errorString());
        qint64 got = 0;
        while (got < want) {
            const qint64 n = file.read(reinterpret_cast<char*>(into) + got, want - got);
            if (n < 0)
                unreadable(path, file.errorString());
            if (n == 0)
                break;
            got += n;
        }
        return got;
    }

    void decode(const QString& path, qint64 length, unsigned char* into, QSize size, int pitch)
    {
        constexpr int pixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
        if (tjDecompress2(m_decoder, m_bytes.data(), static_cast<unsigned long>(length), into, size.width(), pitch,
                          size.height(), pixelFormat, 0) != 0 &&
            tjGetErrorCode(m_decoder) != TJERR_WARNING)
            unreadable(path, QString::fromLocal8Bit(tjGetErrorStr2(m_decoder)));
        // Damage the decoder can paper over (a frame cut short, a bad marker) is drawn as it comes, as Qt's reader
        // would have done.
    }

    // The decoder's scale, never above 1: its enlarging steps run without SIMD and cost more than decoding at full
    // size and interpolating. One that gives the drawn size exactly if there is one; otherwise, when shrinking, the
    // smallest that is still at least the drawn size (the rest is averaged down); when enlarging, 1.
    static tjscalingfactor decodeFactor(QSize size, QSize drawn)
    {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        const tjscalingfactor one{1, 1};
        if (!factors || count <= 0)
            return one;
        for (int i = 0; i < count; ++i) {
            if (factors[i].num > factors[i].denom)
                continue;
            if (QSize(scaled(size.width(), factors[i]), scaled(size.height(), factors[i])) == drawn)
                return factors[i];
        }
        if (drawn.width() >= size.width() || drawn.height() >= size.height())
            return one;
        tjscalingfactor best = one;
        qint64 bestArea = qint64(size.width()) * size.height();
        for (int i = 0; i < count; ++i) {
            if (factors[i].num > factors[i].denom)
                continue;
            const int w = scaled(size.width(), factors[i]), h = scaled(size.height(), factors[i]);
            const qint64 area = qint64(w) * h;
            if (w >= drawn.width() && h >= drawn.height() && area < bestArea) {
                best = factors[i];
                bestArea = area;
            }
        }
        return best;
    }

    void prepareCanvas()
    {
        if (!m_canvas.isNull())
            return;
        const qsizetype pitch = qsizetype(m_target.width()) * 4;
        unsigned char* memory = m_canvasMemory.reserve(size_t(pitch) * size_t(m_target.height()));
        if (!memory)
            throw AppError(QStringLiteral("Cannot save the image. GDI+ Error:1"), 5);
        m_canvas = QImage(memory, m_target.width(), m_target.height(), pitch, QImage::Format_RGB32);
    }

    // Paints everything of the canvas outside the picture's rectangle white.
    void whiteAround(const QRect& where)
    {
        const qsizetype pitch = m_canvas.bytesPerLine();
        unsigned char* bits = m_canvas.bits();
        const int h = m_target.height();
        std::memset(bits, 0xff, size_t(pitch) * size_t(std::max(0, where.top())));
        const int below = where.bottom() + 1;
        if (below < h)
            std::memset(bits + below * pitch, 0xff, size_t(pitch) * size_t(h - below));
        const size_t left = size_t(where.left()) * 4;
        const size_t right = size_t(m_target.width() - where.right() - 1) * 4;
        if (left == 0 && right == 0)
            return;
        for (int y = std::max(0, where.top()); y < std::min(h, below); ++y) {
            unsigned char* line = bits + y * pitch;
            std::memset(line, 0xff, left);
            std::memset(line + pitch - qsizetype(right), 0xff, right);
        }
    }

    // Puts the picture, scaled, into its rectangle on the canvas and whitens the rest.
    void draw(const QImage& picture, const QRect& where)
    {
        whiteAround(where);
        QPainter painter(&m_canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (picture.size() == where.size()) {
            painter.drawImage(where.topLeft(), picture);
        } else if (picture.width() > 2 * where.width() || picture.height() > 2 * where.height()) {
            // Far smaller: an average over each area, which interpolation between neighbours would not give.
            painter.drawImage(where.topLeft(),
                              picture.scaled(where.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(where, picture);
        }
    }

    // Frames the JPEG decoder cannot take: read and scaled by Qt.
    bool redrawThroughQt(const QString& path, const QString& newPath)
    {
        QString error;
        const QSize size = headerSize(path, &error);
        if (!size.isValid())
            unreadable(path, error);
        if (size.width() <= 0 || size.height() <= 0 || size == m_target)
            return false;
        const QRect where = FrameSizer::pixelRect(FrameSizer::drawnRect(size, m_target));
        QImageReader reader(path);
        // Shrinking while decoding lets the decoder skip work it would throw away, and averages properly.
        if (where.width() < size.width() && where.height() < size.height())
            reader.setScaledSize(where.size());
        QImage picture;
        if (!reader.read(&picture) || picture.isNull())
            unreadable(path, reader.errorString());
        prepareCanvas();
        draw(picture.convertToFormat(QImage::Format_RGB32), where);
        m_writer.write(m_canvas, newPath, 100);
        return true;
    }

    QSize m_target;
    tjhandle m_decoder;
    HugePageBuffer m_bytes;
    HugePageBuffer m_decoded;
    HugePageBuffer m_canvasMemory;
    QImage m_canvas;
    JpegWriter m_writer;
};

// The worker threads and what they made of each frame. Workers take frames in order; the calling thread collects
// the results in order.
class RedrawPool
{
public:
    enum class State { Pending, Unchanged, Redrawn, Failed };
    struct Result
    {
        State state = State::Pending;
        QString newPath;
        QString error;
        int errorNumber = 0;
        QString diskFull; // the reason, when the frame could not be written for lack of room
    };

    RedrawPool(std::vector<QString> paths, QSize target, int workers)
        : m_paths(std::move(paths)), m_results(m_paths.size())
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this, target] { work(target); });
    }

    ~RedrawPool()
    {
        stop();
        for (const Result& r : m_results) {
            if (r.state == State::Redrawn)
                QFile::remove(r.newPath);
        }
    }

    // Waits for frame index (0-based) for at most one slice; true when its result is in.
    bool waitFor(size_t index)
    {
        std::unique_lock lock(m_mutex);
        return m_done.wait_for(lock, kWaitSlice, [&] { return m_results[index].state != State::Pending; });
    }

    // The result of a finished frame; the pool forgets a new file handed out this way.
    Result take(size_t index)
    {
        std::lock_guard lock(m_mutex);
        Result r = m_results[index];
        m_results[index].state = State::Unchanged;
        return r;
    }

    // No further frames are started; returns once the frames in hand are finished.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        for (std::thread& t : m_threads) {
            if (t.joinable())
                t.join();
        }
    }

private:
    void work(QSize target)
    {
        FrameRedrawer redrawer(target);
        for (;;) {
            size_t index;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopped || m_next >= m_paths.size())
                    return;
                index = m_next++;
            }
            const QString& path = m_paths[index];
            const int slash = int(path.lastIndexOf(QLatin1Char('/')));
            const QString newPath =
                path.left(slash + 1) + QLatin1Char('.') + path.mid(slash + 1) + QStringLiteral(".redrawn");
            Result result;
            try {
                result.state = redrawer.redraw(path, newPath) ? State::Redrawn : State::Unchanged;
                result.newPath = newPath;
            } catch (const DiskFullError& e) {
                result.state = State::Failed;
                result.error = e.description();
                result.errorNumber = e.number();
                result.diskFull = e.reason();
            } catch (const AppError& e) {
                result.state = State::Failed;
                result.error = e.description();
                result.errorNumber = e.number();
            } catch (const std::exception& e) {
                result.state = State::Failed;
                result.error = QString::fromLocal8Bit(e.what());
                result.errorNumber = 7;
            }
            {
                std::lock_guard lock(m_mutex);
                m_results[index] = result;
            }
            m_done.notify_all();
        }
    }

    const std::vector<QString> m_paths;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<Result> m_results;
    size_t m_next = 0;
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};

} // namespace

FrameSizer::FrameSizer(const QString& frameFolder, RunReporter& reporter, RunProgress& progress)
    : m_folder(frameFolder), m_reporter(reporter), m_progress(progress)
{
}

QString FrameSizer::framePath(int number) const
{
    return m_folder + QLatin1Char('/') + RunCommands::frameName(number);
}

bool FrameSizer::cancelled() const
{
    return m_cancel && m_cancel->isCancelled();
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

void FrameSizer::largestSize(int count, int& maxHeight, int& maxWidth)
{
    ErrorTrap trap(m_reporter, ErrorReport::windowLocation(QStringLiteral("GetImagesSizes")));
    for (int i = 1; i <= count && !cancelled(); ++i) {
        QSize size;
        trap.line(104, [&] {
            QString error;
            size = headerSize(framePath(i), &error);
            if (!size.isValid())
                throw AppError(framePath(i) + QStringLiteral(": ") + error, kUnreadable);
        });
        trap.line(106, [&] {
            if (size.isValid() && qint64(size.width()) * size.height() > qint64(maxWidth) * maxHeight) {
                maxHeight = size.height();
                maxWidth = size.width();
            }
        });
    }
}

void FrameSizer::resizeAll(int count, int maxHeight, int maxWidth, int)
{
    m_redrawn = 0;
    m_diskFull.clear();
    if (count <= 0)
        return;
    std::vector<QString> paths;
    paths.reserve(size_t(count));
    for (int i = 1; i <= count; ++i)
        paths.push_back(framePath(i));
    const int workers =
        std::clamp(m_workers > 0 ? m_workers : std::min(2, QThread::idealThreadCount()), 1, std::max(1, count));
    RedrawPool pool(paths, QSize(maxWidth, maxHeight), workers);

    for (int i = 1; i <= count; ++i) {
        const QString& path = paths[size_t(i - 1)];
        m_progress.tick();
        // A cancel is seen within a wait slice; the pool then finishes only the frames in hand.
        while (!cancelled() && !pool.waitFor(size_t(i - 1))) {
        }
        if (cancelled())
            return;

        const RedrawPool::Result result = pool.take(size_t(i - 1));
        if (result.state == RedrawPool::State::Failed) {
            // The frames after this one keep their size: what the workers made of them goes away with the pool.
            m_diskFull = result.diskFull;
            throw AppError(result.error, result.errorNumber);
        }
        if (result.state == RedrawPool::State::Redrawn) {
            if (std::rename(QFile::encodeName(result.newPath).constData(), QFile::encodeName(path).constData()) != 0) {
                QFile::remove(result.newPath);
                throw AppError(QStringLiteral("Cannot save the image. GDI+ Error:7"), 5);
            }
            ++m_redrawn;
        }
    }
}
