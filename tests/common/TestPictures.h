// SPDX-License-Identifier: MIT
#pragma once

// Pictures to feed the run in tests, made here rather than shipped.

#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>

// A picture with detail everywhere (a flat picture would flatter the encoder), different per seed.
inline QImage texturedPicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int r = (x * 255 / std::max(1, width - 1) + seed * 40) & 255;
            const int g = (y * 255 / std::max(1, height - 1) + seed * 90) & 255;
            const int b = ((x * 7 + y * 13 + seed * 31) ^ (x * y)) & 255;
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((seed * 53) % 360, 200, 220));
    p.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
    return image;
}

// A picture in three bands along its longer side (blue, red, green; the outer two 35 % each), so a frame shows which
// part of it was kept when it was fitted or filled.
inline QImage bandedPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const bool wide = size.width() >= size.height();
    const int longSide = wide ? size.width() : size.height(), band = longSide * 35 / 100;
    painter.fillRect(image.rect(), Qt::red);
    painter.fillRect(wide ? QRect(0, 0, band, size.height()) : QRect(0, 0, size.width(), band), Qt::blue);
    painter.fillRect(wide ? QRect(longSide - band, 0, band, size.height())
                          : QRect(0, longSide - band, size.width(), band),
                     Qt::green);
    return image;
}

inline bool savePicture(const QString& path, int width, int height, int seed, const char* format = "PNG")
{
    return texturedPicture(width, height, seed).save(path, format);
}

inline QByteArray sha1Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}
