// SPDX-License-Identifier: MIT
#pragma once

// The CRC-32 a PNG chunk ends with (over its type and data), for the tests that build PNG files byte by byte.

#include <QByteArray>

inline quint32 pngCrc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= static_cast<uchar>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
