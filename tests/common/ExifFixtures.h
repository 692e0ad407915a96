// SPDX-License-Identifier: MIT
#pragma once

// EXIF blocks and pictures that carry them, made byte by byte: the time a picture was taken as a camera writes it.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// The TIFF structure of an EXIF block: the first directory points to the EXIF directory, which holds
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS") and, when given, OffsetTimeOriginal ("+HH:MM").
inline QByteArray exifBlock(const QByteArray& taken, const QByteArray& offset = {}, bool bigEndian = false)
{
    QByteArray b;
    const auto u16 = [&](quint16 v) {
        if (bigEndian)
            b.append(char(v >> 8)).append(char(v & 0xFF));
        else
            b.append(char(v & 0xFF)).append(char(v >> 8));
    };
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char(bigEndian ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF));
    };
    b.append(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    // The first directory: one entry, the EXIF directory's place (26).
    u16(1);
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    const quint16 entries = offset.isEmpty() ? 1 : 2;
    const quint32 data = 26 + 2 + 12 * entries + 4;
    u16(entries);
    u16(0x9003), u16(2), u32(quint32(taken.size() + 1)), u32(data);
    if (!offset.isEmpty())
        u16(0x9011), u16(2), u32(quint32(offset.size() + 1)), u32(data + quint32(taken.size() + 1));
    u32(0);
    b.append(taken).append('\0');
    if (!offset.isEmpty())
        b.append(offset).append('\0');
    return b;
}

// A small real JPEG.
inline QByteArray plainJpeg(QRgb colour = qRgb(40, 120, 200))
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

inline QByteArray app1Segment(const QByteArray& body)
{
    QByteArray segment("\xFF\xE1", 2);
    return segment.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF)).append(body);
}

// The JPEG with an APP1 segment holding the EXIF block right after its start (after its JFIF segment, as
// cameras do, when it has one).
inline QByteArray jpegWithExif(const QByteArray& block, const QByteArray& jpeg = plainJpeg())
{
    const QByteArray segment = app1Segment(QByteArray("Exif\0\0", 6) + block);
    qsizetype at = 2;
    if (jpeg.mid(2, 2) == QByteArray("\xFF\xE0", 2))
        at += 2 + ((uchar(jpeg.at(4)) << 8) | uchar(jpeg.at(5)));
    return jpeg.left(at) + segment + jpeg.mid(at);
}
