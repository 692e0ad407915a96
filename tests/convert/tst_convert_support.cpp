// SPDX-License-Identifier: MIT
// Running the converter, reading what it wrote, and the reference decodes its output is compared with.
#include "tst_convert.h"

QString converterPath()
{
    // With the variable unset, QDir of an empty string is the current directory, so the converter
    // is looked for there.
    return QDir(qEnvironmentVariable("PICTOREEL_BIN_DIR")).filePath(QStringLiteral("pictoreel-convert"));
}

// On timeout the process is killed and the result returned as constructed, so its output fields
// stay empty.
RunResult run(const QStringList& arguments, const QString& workingDirectory, int timeoutMs)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(converterPath(), arguments);
    RunResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waiting after the kill lets the child end before the QProcess is destroyed.
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult convert(const QString& in, const QString& out, const QString& workingDirectory, int timeoutMs)
{
    // Options come first and the input path last; -o names the output file.
    return run(
        {QStringLiteral("-out"), QStringLiteral("jpeg"), QStringLiteral("-truecolors"), QStringLiteral("-o"), out, in},
        workingDirectory, timeoutMs);
}

QStringList entries(const QString& folder)
{
    // Hidden and system entries are listed too, so a stray dot-file still makes the comparisons
    // fail; only . and .. are left out.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Walks the marker segments from SOI to the first frame header (SOFn). It returns valid false if
// the data does not start with FF D8, if a byte where a marker should begin is not FF, or if no
// frame header is found.
JpegInfo parseJpeg(const QByteArray& bytes)
{
    JpegInfo info;
    const auto* d = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 4 || d[0] != 0xff || d[1] != 0xd8)
        return info;
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xff)
            return info;
        const uchar marker = d[pos + 1];
        // FF fill bytes before a marker are skipped one at a time.
        if (marker == 0xff) {
            ++pos;
            continue;
        }
        // The segment length counts its own two bytes but not the marker, hence pos += 2 + length
        // below.
        const int length = qFromBigEndian<quint16>(d + pos + 2);
        // SOF0 to SOF15, except C4 (DHT), C8 (reserved) and CC (DAC), which share that range.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (pos + 10 > size)
                return info;
            // The frame header is length (2), precision (1), height (2), width (2), count (1),
            // then 3 bytes per component: id, sampling (H<<4|V), table.
            info.height = qFromBigEndian<quint16>(d + pos + 5);
            info.width = qFromBigEndian<quint16>(d + pos + 7);
            info.components = d[pos + 9];
            // This is first a bounds check on the component bytes; 0x11 means 1x1 sampling, so
            // every component must have it for 4:4:4.
            info.fullResolutionChroma = pos + 10 + 3 * info.components <= size;
            info.lumaSampling = info.fullResolutionChroma ? d[pos + 11] : 0;
            for (int c = 0; c < info.components && info.fullResolutionChroma; ++c)
                info.fullResolutionChroma = d[pos + 10 + 3 * c + 1] == 0x11;
            // valid needs only SOI, a frame header and EOI as the last two bytes; the scan data is
            // not checked.
            info.valid = bytes.endsWith("\xff\xd9");
            return info;
        }
        pos += 2 + length;
    }
    return info;
}

QImage compositedOnWhite(const QImage& source)
{
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage result(argb.size(), QImage::Format_RGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(src[x]);
            // Alpha blend over white, rounded. For example a=128 and c=0 give (0 + 32385 + 127) /
            // 255 = 127.
            const auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            dst[x] = qRgb(over(qRed(src[x])), over(qGreen(src[x])), over(qBlue(src[x])));
        }
    }
    return result;
}

// For 16-bit truecolour with a tRNS colour key, the key is matched here at full 16 bits after the
// chunk is dropped, rather than left to Qt's decoder. Every other PNG is decoded by Qt and
// composited on white.
QImage pngReference(const QString& path)
{
    const QByteArray png = readFile(path);
    QByteArray withoutKey = png.left(8);
    QByteArray key;
    bool rgb16 = false;
    // Each chunk is length (4), type (4), data and CRC (4), so it spans 12 + length bytes.
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const qsizetype length = qFromBigEndian<quint32>(png.constData() + pos);
        const QByteArray type = png.mid(pos + 4, 4);
        if (type == "IHDR")
            rgb16 = png.at(pos + 16) == 16 && png.at(pos + 17) == 2;
        if (type == "tRNS")
            key = png.mid(pos + 8, length);
        else
            withoutKey.append(png.mid(pos, 12 + length));
        pos += 12 + length;
    }
    // A truecolour key is three 16-bit samples, so only a 6-byte key takes this path.
    if (!rgb16 || key.size() != 6)
        return compositedOnWhite(QImage::fromData(png, "PNG"));

    // RGBX64 keeps all 16 bits, so the key can be compared exactly.
    const QImage opaque = QImage::fromData(withoutKey, "PNG").convertToFormat(QImage::Format_RGBX64);
    const auto k = [&](int i) { return qFromBigEndian<quint16>(key.constData() + 2 * i); };
    QImage result(opaque.size(), QImage::Format_RGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgba64*>(opaque.constScanLine(y));
        for (int x = 0; x < opaque.width(); ++x) {
            const QRgba64 c = src[x];
            const bool keyed = c.red() == k(0) && c.green() == k(1) && c.blue() == k(2);
            // Keyed pixels become white, like fully transparent pixels in compositedOnWhite; the
            // others are reduced to 8 bits per channel.
            result.setPixel(x, y, keyed ? qRgb(255, 255, 255) : c.toArgb32());
        }
    }
    return result;
}

// The mean squared error is taken over all three channels of every pixel. Identical images give 99
// rather than infinity. Every channel off by 1 gives an MSE of 1, which is 10·log10(65025), about
// 48.1 dB.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
