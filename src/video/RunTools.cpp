// SPDX-License-Identifier: MIT
#include "video/RunTools.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtEndian>

namespace {

void put16(QByteArray& b, int offset, quint16 v)
{
    qToLittleEndian(v, b.data() + offset);
}

void put32(QByteArray& b, int offset, quint32 v)
{
    qToLittleEndian(v, b.data() + offset);
}

} // namespace

bool RunTools::slowVideosEndOnBlack()
{
    return QSysInfo::WordSize == 64;
}

QByteArray RunTools::endFramePicture()
{
    constexpr int side = 128;
    constexpr int fileHeader = 14, infoHeader = 40, palette = 256 * 4, pixels = side * side;
    constexpr int dataOffset = fileHeader + infoHeader + palette;
    // Two bytes of padding after the pixels, as the classic resource carries them.
    constexpr int fileSize = dataOffset + pixels + 2;

    QByteArray b(fileSize, '\0'); // all palette entries and all pixels 0: black
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, fileSize);
    put32(b, 10, dataOffset);
    put32(b, 14, infoHeader);
    put32(b, 18, side);   // width
    put32(b, 22, side);   // height, positive: bottom-up rows
    put16(b, 26, 1);      // planes
    put16(b, 28, 8);      // bits per pixel
    put32(b, 30, 0);      // no compression
    put32(b, 34, pixels); // image size
    put32(b, 38, 2835);   // 72 dpi
    put32(b, 42, 2835);
    put32(b, 46, 256); // colours used
    put32(b, 50, 0);   // all colours important
    return b;
}

QString RunTools::converterPath(const QString& programFolder)
{
    return programFolder + QLatin1Char('/') + QLatin1String(kConverterName);
}

QString RunTools::findEncoder(const QString& name)
{
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}
