// SPDX-License-Identifier: MIT
#include "app/HandCursor.h"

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

// A cursor file is an icon directory of type 2 whose first entry keeps the hot spot where an icon keeps
// its planes and bit count.
HotSpot readHotSpot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(22);
    if (head.size() < 22)
        return {};
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (qFromLittleEndian<quint16>(p) != 0 || qFromLittleEndian<quint16>(p + 2) != 2)
        return {};
    return {qFromLittleEndian<quint16>(p + 10), qFromLittleEndian<quint16>(p + 12)};
}
} // namespace

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    HotSpot hot = readHotSpot(path);
    if (hot.x >= image.width() || hot.y >= image.height())
        hot = {};
    return QCursor(QPixmap::fromImage(image), hot.x, hot.y);
}
