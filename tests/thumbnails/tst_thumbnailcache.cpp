// SPDX-License-Identifier: MIT
// The shared thumbnail cache in the test's own XDG_CACHE_HOME: names, texts and modes of what is written, a foreign
// thumbnail taken as it is, a stale one made again, and pictures of each road (Qt's readers, the converter).
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailProvider.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <webp/encode.h>

#include "TestFiles.h"

namespace {

// The text chunks of a PNG file as they stand in it (tEXt and zTXt), read without Qt's PNG reader.
QHash<QByteArray, QByteArray> pngTexts(const QString& path)
{
    // An unreadable file yields an empty set of texts, so every lookup below compares against an
    // empty value.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QHash<QByteArray, QByteArray> texts;
    // Reading starts after the 8-byte PNG signature; each chunk is a 4-byte big-endian length, a
    // 4-byte type, the data and a 4-byte CRC, which is why the step below is 12 + length.
    qsizetype at = 8;
    // The loop ends once fewer than 12 bytes remain, the size of a chunk with no data.
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at + 4, 4);
        const QByteArray data = bytes.mid(at + 8, length);
        // The keyword runs up to the first NUL; nul > 0 skips chunks with an empty keyword or no
        // NUL at all.
        const qsizetype nul = data.indexOf('\0');
        if (type == "tEXt" && nul > 0) {
            texts.insert(data.left(nul), data.mid(nul + 1));
        } else if (type == "zTXt" && nul > 0) {
            QByteArray stream = data.mid(nul + 2); // after the compression method byte
            stream.prepend(QByteArray(4, '\0'));   // qUncompress wants the length first; 0 lets it find out
            // If the stream does not inflate, qUncompress returns an empty array, which is stored
            // as the value.
            texts.insert(data.left(nul), qUncompress(stream));
        }
        at += 12 + length;
    }
    return texts;
}

// Returns the permission bits (07777, so setuid and sticky bits too) of the path, or -1 when stat
// fails.
int modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Left half one colour, right half another.
QImage halves(QSize size, QRgb left, QRgb right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(right);
    // The left half is width / 2 columns, so with an odd width the right colour gets the extra
    // column; 400 gives columns 0 to 199 on the left.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), left);
    return image;
}

// A JPEG with an EXIF block that asks for the given orientation.
QByteArray jpegWithOrientation(const QImage& image, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // II*\0, the IFD at 8 with one entry: Orientation (0x0112), SHORT, 1, value; no next IFD.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The SHORT value is written little-endian ("II"), padded to the 4-byte value field.
    tiff.append(char(orientation & 0xFF)).append(char(orientation >> 8)).append(QByteArray(2, '\0'));
    tiff.append(QByteArray(4, '\0'));
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes but not the FF E1 marker: the 18 + 2 + 2 + 4 = 26
    // TIFF bytes plus the 6 of "Exif\0\0" make a 32-byte payload, so the length is 34.
    const quint16 length = quint16(payload.size() + 2);
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
    // Inserting at offset 2 puts the segment right after the SOI marker, ahead of every segment
    // the JPEG writer produced.
    return jpeg.insert(2, segment);
}

QByteArray webpOf(const QImage& picture)
{
    // RGB888 packs 3 bytes per pixel, the layout WebPEncodeLosslessRGB reads, and bytesPerLine is
    // passed as the stride because Qt pads each line.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint8_t* output = nullptr;
    const size_t size =
        WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), &output);
    // The bytes are copied before WebPFree releases the encoder's buffer; a failed encode returns
    // size 0 and so an empty array.
    QByteArray bytes(reinterpret_cast<const char*>(output), qsizetype(size));
    WebPFree(output);
    return bytes;
}

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    // Each channel is checked on its own, which lets JPEG and scaling blur pass: kRed (220, 20,
    // 20) against (255, 0, 0) differs by 35, 20 and 20, all within 40.
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

const QRgb kRed = qRgb(220, 20, 20);
const QRgb kBlue = qRgb(20, 20, 220);

} // namespace

class TestThumbnailCache : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void namesFollowTheFileUri_data();
    void namesFollowTheFileUri();
    void writtenThumbnailCarriesItsTextsInPrivateFiles();
    void takesAForeignThumbnailThatStillDescribesTheFile();
    void makesAStaleThumbnailAgain_data();
    void makesAStaleThumbnailAgain();
    void makesEachKindTurnedAndFitted_data();
    void makesEachKindTurnedAndFitted();
    void fileThatIsNoPictureFailsAndWritesNothing();

private:
    std::unique_ptr<ThumbnailProvider> provider();
    QImage waitForThumbnail(ThumbnailProvider& provider, const QString& path, ThumbnailSize size);

    // Each test's own folder; its "cache" subfolder becomes XDG_CACHE_HOME.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pictures;
    // The thumbnails folder under that cache, where written thumbnails are expected.
    QString m_cacheRoot;
};

// Runs before each test function and each data row; replacing m_dir removes the previous folder,
// so no thumbnail carries over.
void TestThumbnailCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // This must be set before any provider or ThumbnailCache is made, so that both read and write
    // inside the test's folder.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
    m_cacheRoot = m_dir->filePath(QStringLiteral("cache/thumbnails"));
    m_pictures = m_dir->filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(m_pictures));
}

// Each call makes a fresh provider with no remembered thumbnails or failures, using the converter
// from PICTOREEL_BIN_DIR.
std::unique_ptr<ThumbnailProvider> TestThumbnailCache::provider()
{
    auto made = std::make_unique<ThumbnailProvider>();
    made->setConverter(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert"));
    return made;
}

// The first call returns a ready thumbnail, or a null image while the thumbnail is made; after at
// most 60 s of waiting for the provider to go idle it asks once more. A failure or a timeout
// leaves the image null.
QImage TestThumbnailCache::waitForThumbnail(ThumbnailProvider& provider, const QString& path, ThumbnailSize size)
{
    QImage image = provider.thumbnail(path, size);
    if (image.isNull() && provider.waitForIdle(60000))
        image = provider.thumbnail(path, size);
    return image;
}

void TestThumbnailCache::namesFollowTheFileUri_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("name"); // md5sum of the URI, worked out apart from the program
    QTest::newRow("plain") << "/home/jens/photos/me.png" << QByteArray("file:///home/jens/photos/me.png")
                           << "c6ee772d9e49320e97ec29a7eb5b1697.png";
    QTest::newRow("space") << "/tmp/a b.png" << QByteArray("file:///tmp/a%20b.png")
                           << "f2584ab78dd95a88bd0d3f0ecaee7a8c.png";
    QTest::newRow("utf-8") << QStringLiteral("/tmp/\u00e9t\u00e9.png") << QByteArray("file:///tmp/%C3%A9t%C3%A9.png")
                           << "02c7d75c32fa5cfb62f7668676252589.png";
    // Reserved characters and "%" itself are percent-encoded in uppercase hex, and each UTF-8 byte
    // is encoded on its own.
    QTest::newRow("reserved") << "/tmp/x#1;[2]%.png" << QByteArray("file:///tmp/x%231%3B%5B2%5D%25.png")
                              << "84256054bb3784de86439daac2d1ac1b.png";
    QTest::newRow("kept as they are") << "/tmp/a+b=c@d~e,(f)!'$&.png" << QByteArray("file:///tmp/a+b=c@d~e,(f)!'$&.png")
                                      << "297c529a966516396e90a973ba2f2fc0.png";
}

// The two steps are checked apart: from path to URI, then from URI to the name in the cache.
void TestThumbnailCache::namesFollowTheFileUri()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, uri);
    QFETCH(QString, name);
    QCOMPARE(ThumbnailCache::fileUri(path), uri);
    QCOMPARE(ThumbnailCache::fileName(uri), name);
}

void TestThumbnailCache::writtenThumbnailCarriesItsTextsInPrivateFiles()
{
    // The picture's name holds a space, so its URI needs percent-encoding, which the cache name
    // checked below depends on.
    const QString picture = m_pictures + QStringLiteral("/wide picture.png");
    QVERIFY(halves(QSize(400, 300), kRed, kBlue).save(picture));
    {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A fixed modification time in whole seconds lets Thumb::MTime be compared with a known
        // text; the block closes the file before the provider reads it.
        QVERIFY(file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000), QFileDevice::FileModificationTime));
    }
    auto thumbnails = provider();
    const QImage thumbnail = waitForThumbnail(*thumbnails, picture, ThumbnailSize::Normal);
    // 400 x 300 fitted into the normal box gives 128 x 96, scaled by 0.32 on both sides.
    QCOMPARE(thumbnail.size(), QSize(128, 96));
    // Samples at x = 10 and x = 117 lie well inside each half of the 128-wide thumbnail, away from
    // the blurred seam at 64.
    QVERIFY(near(thumbnail.pixel(10, 48), kRed) && near(thumbnail.pixel(117, 48), kBlue));
    QCOMPARE(thumbnails->pictureSize(picture), QSize(400, 300));

    // The expected name is built from a URI written by hand with %20, so fileUri is cross-checked
    // rather than trusted.
    const QString written = m_cacheRoot + QStringLiteral("/normal/") +
                            ThumbnailCache::fileName("file://" + QFile::encodeName(m_pictures) + "/wide%20picture.png");
    QVERIFY2(QFileInfo::exists(written), qPrintable(written));
    const QHash<QByteArray, QByteArray> texts = pngTexts(written);
    QCOMPARE(texts.value("Thumb::URI"), ThumbnailCache::fileUri(picture));
    QCOMPARE(texts.value("Thumb::MTime"), QByteArray("1700000000"));
    QCOMPARE(texts.value("Thumb::Size"), QByteArray::number(QFileInfo(picture).size()));
    QCOMPARE(texts.value("Thumb::Image::Width"), QByteArray("400"));
    QCOMPARE(texts.value("Software"), QByteArray("Pictoreel"));
    QCOMPARE(QImage(written).size(), QSize(128, 96));
    // The thumbnail is private to its owner (0600), and both cache folders are 0700.
    QCOMPARE(modeOf(written), 0600);
    QCOMPARE(modeOf(m_cacheRoot), 0700);
    QCOMPARE(modeOf(m_cacheRoot + QStringLiteral("/normal")), 0700);
    // Nothing but the thumbnail: the temporary file was renamed, not copied.
    QCOMPARE(QDir(m_cacheRoot + QStringLiteral("/normal")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestThumbnailCache::takesAForeignThumbnailThatStillDescribesTheFile()
{
    const QString picture = m_pictures + QStringLiteral("/p.png");
    QVERIFY(halves(QSize(300, 300), kRed, kBlue).save(picture));
    // Another program's thumbnail, green, without the picture's size: taken as it is, the picture never read.
    const auto source = ThumbnailCache::describe(picture);
    QVERIFY(source);
    QImage green(256, 256, QImage::Format_RGB32);
    green.fill(Qt::green);
    // QSize() stores no picture size, so the provider can learn the size only by reading the
    // picture, which pictureSize shows it did not do.
    QVERIFY(ThumbnailCache().store(*source, ThumbnailSize::Large, green, QSize()));
    auto thumbnails = provider();
    const QImage found = waitForThumbnail(*thumbnails, picture, ThumbnailSize::Large);
    QCOMPARE(found.size(), QSize(256, 256));
    // Pure green cannot come from the red and blue picture, so the stored image was returned as it
    // stands.
    QCOMPARE(found.pixel(128, 128), qRgb(0, 255, 0));
    QVERIFY(!thumbnails->pictureSize(picture).isValid());
    // The other size is a thumbnail of its own, made from the picture.
    QVERIFY(near(waitForThumbnail(*thumbnails, picture, ThumbnailSize::Normal).pixel(5, 5), kRed));
}

void TestThumbnailCache::makesAStaleThumbnailAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("modified") << "mtime";
    QTest::newRow("other size") << "size";
    QTest::newRow("other file") << "uri";
}

void TestThumbnailCache::makesAStaleThumbnailAgain()
{
    QFETCH(QString, change);
    const QString picture = m_pictures + QStringLiteral("/p.png");
    QVERIFY(halves(QSize(200, 100), kRed, kBlue).save(picture));
    ThumbnailCache::Source source = *ThumbnailCache::describe(picture);
    const QString cached = ThumbnailCache().thumbnailPath(source.uri, ThumbnailSize::Normal);
    ThumbnailCache::Source written = source;
    // Shifting the stored time by one second, or the byte count by one, makes the thumbnail's
    // texts disagree with the file it sits for.
    if (change == QLatin1String("mtime"))
        written.modified -= 1;
    else if (change == QLatin1String("size"))
        written.bytes += 1;
    QImage green(128, 64, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(ThumbnailCache().store(written, ThumbnailSize::Normal, green, QSize(200, 100)));
    if (change == QLatin1String("uri")) {
        // A thumbnail under this file's name that says it is another file's (an MD5 clash or a damaged cache).
        const QString other = ThumbnailCache().thumbnailPath("file:///elsewhere.png", ThumbnailSize::Normal);
        written.uri = "file:///elsewhere.png";
        QVERIFY(ThumbnailCache().store(written, ThumbnailSize::Normal, green, QSize(200, 100)));
        // QFile::rename fails if the target exists, so the picture's own entry is removed first.
        QFile::remove(cached);
        QVERIFY(QFile::rename(other, cached));
    }
    auto thumbnails = provider();
    const QImage made = waitForThumbnail(*thumbnails, picture, ThumbnailSize::Normal);
    // Red at the left edge, where the stale one was green, shows that the thumbnail was made again
    // from the picture.
    QVERIFY(near(made.pixel(5, 32), kRed));
    // The rewritten thumbnail carries the file's real description, not the altered one that was
    // stored.
    const QHash<QByteArray, QByteArray> texts = pngTexts(cached);
    QCOMPARE(texts.value("Thumb::URI"), source.uri);
    QCOMPARE(texts.value("Thumb::MTime"), QByteArray::number(source.modified));
    QCOMPARE(texts.value("Thumb::Size"), QByteArray::number(source.bytes));
    QVERIFY(near(QImage(cached).pixel(5, 32), kRed));
}

void TestThumbnailCache::makesEachKindTurnedAndFitted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("turned"); // red on top, blue below, instead of red left and blue right
    const QImage wide = halves(QSize(400, 200), kRed, kBlue);
    // 400 x 200 fitted into the normal box gives 128 x 64.
    QTest::newRow("JPEG") << jpegWithOrientation(wide, 1) << QSize(128, 64) << QSize(400, 200) << false;
    // Orientation 6: the stored picture is shown turned a quarter clockwise, so it stands upright.
    QTest::newRow("JPEG, EXIF turned") << jpegWithOrientation(wide, 6) << QSize(64, 128) << QSize(200, 400) << true;
    QTest::newRow("WebP, converter") << webpOf(wide) << QSize(128, 64) << QSize(400, 200) << false;
    // A picture smaller than the box is not enlarged: 60 x 20 stays 60 x 20.
    QTest::newRow("smaller than a thumbnail")
        << jpegWithOrientation(halves(QSize(60, 20), kRed, kBlue), 1) << QSize(60, 20) << QSize(60, 20) << false;
}

void TestThumbnailCache::makesEachKindTurnedAndFitted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, picture);
    QFETCH(bool, turned);
    // A name that says nothing of the kind: the content decides.
    const QString path = m_pictures + QStringLiteral("/picture.pic");
    QVERIFY(writeFile(path, bytes));
    auto thumbnails = provider();
    const QImage made = waitForThumbnail(*thumbnails, path, ThumbnailSize::Normal);
    QCOMPARE(made.size(), thumbnail);
    QCOMPARE(thumbnails->pictureSize(path), picture);
    // Sample points sit 3 pixels from the red edge and 4 from the blue one, halfway along the
    // other axis: for 128 x 64 they are (3, 32) and (124, 32), and turned to 64 x 128 they are
    // (32, 3) and (32, 124).
    const QPoint first = turned ? QPoint(thumbnail.width() / 2, 3) : QPoint(3, thumbnail.height() / 2);
    const QPoint second = turned ? QPoint(thumbnail.width() / 2, thumbnail.height() - 4)
                                 : QPoint(thumbnail.width() - 4, thumbnail.height() / 2);
    // On failure the message shows the colour actually found.
    QVERIFY2(near(made.pixel(first), kRed), qPrintable(QColor(made.pixel(first)).name()));
    QVERIFY2(near(made.pixel(second), kBlue), qPrintable(QColor(made.pixel(second)).name()));
}

void TestThumbnailCache::fileThatIsNoPictureFailsAndWritesNothing()
{
    const QString path = m_pictures + QStringLiteral("/notes.png");
    QVERIFY(writeFile(path, "these are words, not pixels\n"));
    auto thumbnails = provider();
    QSignalSpy ready(thumbnails.get(), &ThumbnailProvider::thumbnailReady);
    QVERIFY(waitForThumbnail(*thumbnails, path, ThumbnailSize::Normal).isNull());
    // A failure is still announced, exactly once.
    QCOMPARE(ready.size(), 1);
    QVERIFY(thumbnails->failed(path, ThumbnailSize::Normal));
    // Asked again it is not tried again.
    QVERIFY(thumbnails->thumbnail(path, ThumbnailSize::Normal).isNull());
    QCOMPARE(thumbnails->pendingCount(), 0);
    // The cache folder may never have been made, or it may exist but be empty; either passes.
    QVERIFY(!QFileInfo::exists(m_cacheRoot + QStringLiteral("/normal")) ||
            QDir(m_cacheRoot + QStringLiteral("/normal")).isEmpty());
}

// No GUI application is needed here; the conversions run on QImage alone and in the converter
// process.
QTEST_GUILESS_MAIN(TestThumbnailCache)
#include "tst_thumbnailcache.moc"
