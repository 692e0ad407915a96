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
