// SPDX-License-Identifier: MIT
#pragma once

// Pictures made to cost their reader: a progressive JPEG of many scans (each one a pass over every block of a large
// picture, a few bytes each), and files whose header claims a huge picture followed by a hole (a sparse file: a few
// kilobytes on disk, gigabytes when read).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <unistd.h>

namespace HostileFiles {

inline quint32 crc32(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFU;
    for (const char byte : bytes)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

inline void put16(QByteArray& out, int value)
{
    out.append(char((value >> 8) & 0xFF)).append(char(value & 0xFF));
}

inline void put32(QByteArray& out, quint32 value)
{
    put16(out, int(value >> 16));
    put16(out, int(value & 0xFFFF));
}

// A grey progressive JPEG of edge x edge pixels (a multiple of 8) in `scans` scans: the DC scan, then the same AC
// band again and again (every block's coefficients zero, told by runs of 16384 blocks). A decoder makes a pass over
// all blocks for every scan.
inline QByteArray scanBombJpeg(int scans, int edge)
{
    QByteArray out("\xFF\xD8", 2);
    out.append("\xFF\xDB", 2); // one quantisation table of ones
    put16(out, 67);
    out.append(char(0)).append(QByteArray(64, char(1)));
    out.append("\xFF\xC2", 2); // progressive frame, one component
    put16(out, 11);
    out.append(char(8));
    put16(out, edge);
    put16(out, edge);
    out.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    // DC table: only "no difference" (category 0), code 0; AC table: only EOB14 (a run of 16384 blocks), code 0.
    for (const auto& [tableClass, symbol] : {std::pair{0x00, 0x00}, std::pair{0x10, 0xE0}}) {
        out.append("\xFF\xC4", 2);
        put16(out, 2 + 1 + 16 + 1);
        out.append(char(tableClass)).append(char(1)).append(QByteArray(15, char(0))).append(char(symbol));
    }
    const int blocks = (edge / 8) * (edge / 8);
    const auto scanHeader = [&out](int start, int end) {
        out.append("\xFF\xDA", 2);
        put16(out, 8);
        out.append(char(1)).append(char(1)).append(char(0)).append(char(start)).append(char(end)).append(char(0));
    };
    scanHeader(0, 0);
    QByteArray dc(blocks / 8, char(0)); // one 0 bit for every block
    if (blocks % 8)
        dc.append(char(0xFF >> (blocks % 8)));
    out.append(dc);
    // Each EOB14 run: the code (1 bit) and 14 extra bits, all 0; the last byte padded with ones.
    const int runs = (blocks + 16383) / 16384;
    const int bits = runs * 15;
    QByteArray ac(bits / 8, char(0));
    if (bits % 8)
        ac.append(char(0xFF >> (bits % 8)));
    for (int i = 1; i < scans; ++i) {
        scanHeader(1, 63);
        out.append(ac);
    }
    out.append("\xFF\xD9", 2);
    return out;
}

// A PNG header for width x height, 16-bit RGBA, then a hole: the file is holeBytes longer than its header.
inline bool sparsePng(const QString& path, quint32 width, quint32 height, qint64 holeBytes)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr("IHDR");
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.append(char(16)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    put32(out, 13);
    out.append(ihdr);
    put32(out, crc32(ihdr));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.resize(out.size() + holeBytes);
}

// A baseline JPEG header for width x height, three components, then a hole of holeBytes.
inline bool sparseJpeg(const QString& path, int width, int height, qint64 holeBytes)
{
    QByteArray out("\xFF\xD8\xFF\xDB", 4);
    put16(out, 67);
    out.append(char(0)).append(QByteArray(64, char(1)));
    out.append("\xFF\xC0", 2);
    put16(out, 17);
    out.append(char(8));
    put16(out, height);
    put16(out, width);
    out.append(char(3));
    for (int c = 1; c <= 3; ++c)
        out.append(char(c)).append(char(c == 1 ? 0x22 : 0x11)).append(char(0));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size() && file.resize(out.size() + holeBytes);
}

} // namespace HostileFiles
