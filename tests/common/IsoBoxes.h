// SPDX-License-Identifier: MIT
#pragma once

// Boxes of the ISO base media file format (MP4, HEIF) built byte by byte, for the tests that make such files by hand.

#include <QByteArray>
#include <QtEndian>

inline QByteArray bigEndian32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A box: its 32-bit size, its type and its contents.
inline QByteArray isoBox(const char* type, const QByteArray& contents)
{
    return bigEndian32(quint32(8 + contents.size())) + QByteArray(type, 4) + contents;
}
