// SPDX-License-Identifier: MIT
#include "imagelist/PointerFile.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace {
struct HotSpot
{
    int x = 0;
    int y = 0;
};

// A cursor file is an icon directory of type 2 whose entries keep the hot spot where an icon keeps its
// planes and bit count; each size has its own.
HotSpot readHotSpot(const QString& path, int entry)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(6 + 16 * (entry + 1));
    if (head.size() < 6 + 16 * (entry + 1))
        return {};
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (qFromLittleEndian<quint16>(p) != 0 || qFromLittleEndian<quint16>(p + 2) != 2)
        return {};
    const uchar* e = p + 6 + 16 * entry;
    return {qFromLittleEndian<quint16>(e + 4), qFromLittleEndian<quint16>(e + 6)};
}
} // namespace

std::optional<QCursor> loadPointerFile(const QString& path, qreal scale)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage base = reader.read(); // the first picture gives the pointer's size at 100 %
    if (base.isNull())
        return std::nullopt;
    QImage chosen = base;
    int chosenEntry = 0;
    const int wanted = qCeil(base.width() * scale);
    for (int i = 1; chosen.width() < wanted && reader.jumpToImage(i); ++i) {
        const QImage larger = reader.read();
        if (larger.width() > chosen.width()) {
            chosen = larger;
            chosenEntry = i;
        }
    }
    HotSpot hot = readHotSpot(path, chosenEntry);
    if (hot.x >= chosen.width() || hot.y >= chosen.height())
        hot = {};
    QPixmap pixmap = QPixmap::fromImage(chosen);
    const qreal ratio = qreal(chosen.width()) / base.width();
    pixmap.setDevicePixelRatio(ratio);
    // The hot spot counts in the pointer's own size, as the pixmap's ratio does.
    return QCursor(pixmap, qRound(hot.x / ratio), qRound(hot.y / ratio));
}
