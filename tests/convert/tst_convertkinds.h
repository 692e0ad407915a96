// SPDX-License-Identifier: MIT
#pragma once

// pictoreel-convert on the kinds of picture phones, cameras, scanners and the web make: HEIC, AVIF, WebP and TIFF.
// Every picture is made here with the libraries' own encoders (libheif with x265 and aom, libwebp, libtiff), so each
// case knows exactly what it stored: the size, the colours and how it asks to be turned.
//
// The test is spread over files by topic: tst_convertkinds_decodes.cpp (each kind decoded, turned, or refused when
// damaged), tst_convertkinds_runs.cpp (frames, memory, a run of pictoreel-cli, a folder, the time taken) and
// tst_convertkinds_headers.cpp (the header question, and a run over every kind streamed in one pass). The
// converter's runs and the reference pictures are in tst_convertkinds_support.cpp, the encoders in
// tst_convertkinds_pictures.cpp.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <libheif/heif.h>

#include "ExifFixtures.h"
#include "folders/PictureTime.h"
#include <tiffio.h>
#include <webp/encode.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "TestFiles.h"
#include "VideoProbe.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString binary(const char* name);

// The converter run once; addressSpace, when set, caps the process's memory (a converter that tried to hold a
// gigabyte fails with "out of memory" instead of the reason the case expects). A run still going after 20 s is
// killed and comes back with exit code -1.
RunResult convert(const QString& in, const QString& out, rlim_t addressSpace = 0, const QStringList& options = {});

void appendLe16(QByteArray& bytes, quint16 value);

void appendLe32(QByteArray& bytes, quint32 value);

// ---- pictures ----

// Smooth colours that lossy coders keep well, with a transparent band when alpha is asked for.
QImage gradient(int width, int height, bool alpha);

// Four flat quadrants, red, green, blue and yellow from the top left, row by row: "RGBY" as stored.
QImage quadrants(int width = 64, int height = 32);

QRgb quadrantColour(char letter);

// What the converter must make of a picture with transparency: the colours over white.
QImage onWhite(const QImage& image);

double psnr(const QImage& a, const QImage& b);

// An EXIF block (TIFF structure, little-endian) holding only the Orientation tag; with the "Exif\0\0" prefix that
// some writers put in front of it when asked.
QByteArray exifOrientation(quint16 orientation, bool prefixed = false);

// ---- WebP ----

QByteArray webpOf(const QImage& image, bool lossless, bool alpha);

// A simple WebP made extended (VP8X) with an EXIF chunk after the picture, as cameras and editors write it.
QByteArray webpWithExif(const QByteArray& simple, QSize canvas, const QByteArray& exif);

// ---- TIFF ----

enum class TiffLayout { Rgb, Rgba, Grey, Cmyk };

struct TiffSpec
{
    TiffLayout layout = TiffLayout::Rgb;
    int bits = 8;
    int compression = COMPRESSION_NONE;
    int orientation = ORIENTATION_TOPLEFT;
    bool tiled = false;
};

// One sample of the picture's pixel p, for channel c of the layout, at 8 or 16 bits.
quint16 tiffSample(QRgb p, TiffLayout layout, int c, int bits);

QByteArray tiffOf(const QImage& image, const TiffSpec& spec);

// ---- HEIF: HEIC (x265) and AVIF (aom) ----

struct HeifSpec
{
    heif_compression_format format = heif_compression_HEVC;
    int orientation = 1; // stored as the container's rotation and mirror (irot, imir)
    QByteArray exif;     // an EXIF block beside the picture, if any
    bool alpha = false;
};

// The picture encoded; empty when this libheif has no encoder for the format.
QByteArray heifOf(const QImage& image, const HeifSpec& spec);

QByteArray heic(const QImage& image, int orientation = 1, const QByteArray& exif = {});

QByteArray avif(const QImage& image, int orientation = 1, bool alpha = false);

// The bytes with every "ispe" box (the stored size of an item: version and flags, then width and height, big-endian)
// saying width x height.
QByteArray withStoredSize(QByteArray bytes, quint32 width, quint32 height);

// A lossless WebP whose header (VP8L: 14 bits each for width - 1 and height - 1) says width x height.
QByteArray losslessClaiming(QByteArray webp, quint32 width, quint32 height);

class TestConvertKinds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodes_data();
    void decodes();
    void orientation_data();
    void orientation();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void fitsEveryKindToAFrame();
    void readsNoMoreThanItNeeds_data();
    void readsNoMoreThanItNeeds();
    void badPictureAmongGoodOnesInARun();
    void folderOfOtherPictures();
    void timeTakenFromEachKind();
    void headerQuestion_data();
    void headerQuestion();
    void everyKindStreamsInOnePass();

private:
    QByteArray m_heic, m_avif, m_webp, m_tiff;
};
