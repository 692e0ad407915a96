// SPDX-License-Identifier: MIT
#pragma once

// Black-box tests of pictoreel-convert: every case runs the real executable with an argument list and checks the
// file it leaves behind (or that it leaves none) against a reference decode made with QImage. The test is spread
// over files by topic: tst_convert_suite.cpp (the PNG suite), tst_convert_decodes.cpp (the formats and layouts
// decoded, EXIF orientation, bad input refused), tst_convert_commandline.cpp (names, arguments, batches, output
// and disk). tst_convert_support.cpp runs the converter and makes reference decodes, tst_convert_pictures.cpp makes
// the pictures byte by byte.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>

#include "ExifFixtures.h"
#include "SmallDisk.h"
#include "TestFiles.h"

struct RunResult
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

QString converterPath();

// A run that has not ended after timeoutMs is killed and comes back with exit code -1.
RunResult run(const QStringList& arguments, const QString& workingDirectory = {}, int timeoutMs = 60000);

RunResult convert(const QString& in, const QString& out, const QString& workingDirectory = {}, int timeoutMs = 60000);

QStringList entries(const QString& folder);

// What the frame header of a JPEG says; enough to tell a 3-component 4:4:4 picture from anything else.
struct JpegInfo
{
    bool valid = false;
    int width = 0;
    int height = 0;
    int components = 0;
    bool fullResolutionChroma = false;
    int lumaSampling = 0; // the first component's sampling factors, as stored (0x11 for 4:4:4, 0x22 for 4:2:0)
};

JpegInfo parseJpeg(const QByteArray& bytes);

QImage compositedOnWhite(const QImage& source);

// The PNG suite's pictures as a correct decoder sees them, composited on white. Qt 6.4 garbles 16-bit truecolour
// pictures with a tRNS colour key, so for those the key is applied here to Qt's decode of the file without tRNS.
QImage pngReference(const QString& path);

// Peak signal-to-noise ratio over R, G and B; 99 for identical pictures.
double psnr(const QImage& a, const QImage& b);

// ---- PNG and BMP files made byte by byte ----

// A well-formed PNG whose header claims width x height (8-bit RGB) over a token IDAT: only the header is honest.
QByteArray pngClaiming(quint32 width, quint32 height);

enum class BmpLayout { Palette, Rle8, Rle4, Rgb16, Bitfields565, Rgb24, Rgb32, Argb32V5, Core24 };

struct BmpSpec
{
    BmpLayout layout;
    int bitsPerPixel;
    bool topDown;
};

// Encodes `image` (whose colours must fit the layout) as a BMP the way common writers lay it out.
QByteArray makeBmp(const QImage& image, BmpSpec spec);

// A picture with `colours` distinct colours in blocks and stripes, odd-sized so that row padding matters.
QImage patternImage(int width, int height, int colours, int seed);

QImage gradientImage(int width, int height, bool alpha);

QByteArray encoded(const QImage& image, const char* format, int quality = -1, bool progressive = false);

// A CMYK JPEG in Adobe's inverted convention, plus the RGB it stands for.
QByteArray cmykJpeg(int width, int height, QImage* expected);

// ---- EXIF orientation ----

// Four flat quadrants, red and green over blue and yellow, each 16 x 8 so that they fill whole 8 x 8 blocks and come
// through a quality-100 4:4:4 JPEG nearly unchanged. Turned by a quarter, the quadrants still fill whole blocks.
QImage quadrantImage();

QRgb quadrantColour(char letter);

// The picture as TurboJPEG writes it at quality 100 with 4:4:4 sampling: no APP1 of its own.
QByteArray turboJpeg(const QImage& image);

// The TIFF structure of an Exif block as cameras write it: header, IFD0 at offset 8 with a Make entry (pointing to
// its text after the directory) and then Orientation, one SHORT. Offsets for damaging it: IFD0's offset at 4, its
// entry count at 8, the Orientation entry at 22 (type at 24, value at 30).
QByteArray exifTiff(quint16 orientation, bool bigEndian);

// The JPEG with the segments put right after its SOI marker.
QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments);

QByteArray exifApp1(const QByteArray& tiff);

class TestConvert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pngSuite_data();
    void pngSuite();
    void corruptPngSuite_data();
    void corruptPngSuite();

    void decodes_data();
    void decodes();
    void exifOrientation_data();
    void exifOrientation();
    void refusesBadInput_data();
    void refusesBadInput();

    void blackEndFrameBitmap();
    void hostileNames_data();
    void hostileNames();
    void commandLine_data();
    void commandLine();
    void batchForm();
    void halvedChroma_data();
    void halvedChroma();
    void batchFormRefusesATruncatedRequest();
    void outputHandling();
    void refusesSpecialFiles_data();
    void refusesSpecialFiles();
    void fullDisk();
    void frameLostOnItsWayOut();
    void fuzzRegressions_data();
    void fuzzRegressions();

private:
    // Converts `bytes` saved as `name` and checks a 3-component 4:4:4 JPEG of expected's size close to expected.
    void expectConverted(const QByteArray& bytes, const QString& name, const QImage& expected, double minPsnr);
    // Converts `bytes` saved as `name` and checks the refusal: exit 1, one stderr line naming the file, no output.
    void expectRefused(const QByteArray& bytes, const QString& name, const QByteArray& reasonPart);

    QString m_suite;
};
