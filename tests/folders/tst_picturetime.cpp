// SPDX-License-Identifier: MIT
// The time a picture was taken, read from its EXIF block in each kind of file, damaged blocks refused safely, and
// the orders pictures are sorted into.

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ExifFixtures.h"
#include "folders/PictureOrder.h"
#include "folders/PictureTime.h"

#include "IsoBoxes.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Sets the file's modification time (seconds since the epoch).
void setModified(const QString& path, qint64 seconds)
{
    const timeval times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    if (::utimes(QFile::encodeName(path).constData(), times) != 0)
        qFatal("utimes failed on %s", qPrintable(path));
}

// A HEIF file as a phone lays it out: ftyp, a meta box whose item list names an Exif item (ID 2) and whose item
// locations place it in the mdat that follows, with the TIFF header offset (here 6, past "Exif\0\0") in front.
QByteArray heifWithExif(const QByteArray& block, int ilocVersion = 0)
{
    const QByteArray item = QByteArray("\0\0\0\x06", 4) + QByteArray("Exif\0\0", 6) + block;
    const QByteArray ftyp = isoBox("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16));
    QByteArray infe1 = QByteArray("\x02\0\0\0", 4) + QByteArray("\0\x01\0\0hvc1\0", 9);
    QByteArray infe2 = QByteArray("\x02\0\0\0", 4) + QByteArray("\0\x02\0\0Exif\0", 9);
    const QByteArray iinf =
        isoBox("iinf", QByteArray("\0\0\0\0\0\x02", 6) + isoBox("infe", infe1) + isoBox("infe", infe2));
    const auto ilocOf = [&](quint32 mdatData) {
        QByteArray body;
        body.append(char(ilocVersion)).append(QByteArray(3, '\0'));
        body.append(char(0x44)).append(char(ilocVersion >= 1 ? 0x00 : 0x00)); // 4-byte offsets and lengths
        body.append(QByteArray("\0\x02", 2));                                 // two items
        for (int id : {1, 2}) {
            body.append('\0').append(char(id));
            if (ilocVersion >= 1)
                body.append(QByteArray("\0\0", 2)); // construction method 0: in the file
            body.append(QByteArray("\0\0", 2));     // data reference
            body.append(QByteArray("\0\x01", 2));   // one extent
            body += bigEndian32(id == 2 ? mdatData : mdatData + quint32(item.size()));
            body += bigEndian32(id == 2 ? quint32(item.size()) : 4);
        }
        return isoBox("iloc", body);
    };
    const QByteArray hdlr = isoBox("hdlr", QByteArray(4, '\0') + QByteArray("\0\0\0\0pict", 8) + QByteArray(13, '\0'));
    const qsizetype metaSize = 8 + 4 + hdlr.size() + iinf.size() + ilocOf(0).size();
    const quint32 mdatData = quint32(ftyp.size() + metaSize + 8);
    const QByteArray meta = isoBox("meta", QByteArray(4, '\0') + hdlr + iinf + ilocOf(mdatData));
    return ftyp + meta + isoBox("mdat", item + QByteArray("\0\0\0\0", 4));
}

QByteArray webpWithExif(const QByteArray& block)
{
    const auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray b(type, 4);
        for (int i = 0; i < 4; ++i)
            b.append(char((body.size() >> (8 * i)) & 0xFF));
        return b + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    };
    const QByteArray chunks = chunk("VP8X", QByteArray(10, '\0')) + chunk("VP8 ", QByteArray(11, 'x')) +
                              chunk("EXIF", QByteArray("Exif\0\0", 6) + block);
    QByteArray riff("RIFF");
    const quint32 size = quint32(4 + chunks.size());
    for (int i = 0; i < 4; ++i)
        riff.append(char((size >> (8 * i)) & 0xFF));
    return riff + "WEBP" + chunks;
}

const QByteArray kTaken = "2026:08:12 14:03:21";

} // namespace

class TestPictureTime : public QObject
{
    Q_OBJECT

private slots:
    void readsEachKind_data();
    void readsEachKind();
    void damagedBlocksGiveNoTime_data();
    void damagedBlocksGiveNoTime();
    void everyCutOfAFileIsSafe();
    void specialFilesAnswerAtOnce();
    void sortsTwoCamerasByTimeTaken();
    void keyNames();
};

void TestPictureTime::readsEachKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime utc(QDate(2026, 8, 12), QTime(12, 3, 21), Qt::UTC);
    const QDateTime local(QDate(2026, 8, 12), QTime(14, 3, 21), Qt::LocalTime);
    const QByteArray withOffset = exifBlock(kTaken, "+02:00");
    QTest::newRow("JPEG, offset") << "a.jpg" << jpegWithExif(withOffset) << utc;
    QTest::newRow("JPEG, big-endian, no offset") << "a.jpg" << jpegWithExif(exifBlock(kTaken, {}, true)) << local;
    QTest::newRow("JPEG, negative offset") << "a.jpg" << jpegWithExif(exifBlock(kTaken, "-03:30"))
                                           << QDateTime(QDate(2026, 8, 12), QTime(17, 33, 21), Qt::UTC);
    const QByteArray xmp = app1Segment(QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    const QByteArray exif = app1Segment(QByteArray("Exif\0\0", 6) + withOffset);
    QTest::newRow("JPEG, EXIF after another APP1 (XMP)") << "a.jpg" << plainJpeg().insert(2, xmp + exif) << utc;
    QTest::newRow("TIFF file") << "a.tif" << withOffset << utc;
    QTest::newRow("WebP") << "a.webp" << webpWithExif(withOffset) << utc;
    QTest::newRow("HEIF, item locations version 0") << "a.heic" << heifWithExif(withOffset) << utc;
    QTest::newRow("HEIF, item locations version 1") << "a.heic" << heifWithExif(withOffset, 1) << utc;
    QTest::newRow("named .png, a JPEG inside") << "a.png" << jpegWithExif(withOffset) << utc;
}

void TestPictureTime::readsEachKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QDateTime, expected);
    QTemporaryDir dir;
    const std::optional<QDateTime> taken = PictureTime::takenAt(writeFile(dir.filePath(name), bytes));
    QVERIFY(taken.has_value());
    QCOMPARE(taken->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
}

void TestPictureTime::damagedBlocksGiveNoTime_data()
{
    QTest::addColumn<QByteArray>("block");
    const QByteArray good = exifBlock(kTaken, "+02:00");
    QByteArray hugeCount = good;
    hugeCount[8] = '\xFF', hugeCount[9] = '\xFF'; // the first directory claims 65535 entries
    QByteArray pointerPastTheEnd = good;
    pointerPastTheEnd[18] = '\xF0', pointerPastTheEnd[19] = '\xFF', pointerPastTheEnd[20] = '\xFF';
    QByteArray pointerToItself = good;
    pointerToItself[18] = 8; // the EXIF directory is the first one again: no date there
    QByteArray textPastTheEnd = good;
    textPastTheEnd[26 + 2 + 8] = '\xFF', textPastTheEnd[26 + 2 + 9] = '\xFF';
    QByteArray textHuge = good;
    textHuge[26 + 2 + 4] = '\xFF', textHuge[26 + 2 + 5] = '\xFF', textHuge[26 + 2 + 6] = '\xFF';
    QByteArray notText = good;
    notText[26 + 2 + 2] = 7; // UNDEFINED in place of ASCII
    QByteArray badMagic = good;
    badMagic[2] = 43;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << good.left(8);
    QTest::newRow("directory cut") << good.left(20);
    QTest::newRow("date cut") << good.left(good.size() - 12);
    QTest::newRow("huge entry count") << hugeCount;
    QTest::newRow("pointer past the end") << pointerPastTheEnd;
    QTest::newRow("pointer to the first directory") << pointerToItself;
    QTest::newRow("date's offset past the end") << textPastTheEnd;
    QTest::newRow("date's count huge") << textHuge;
    QTest::newRow("date not text") << notText;
    QTest::newRow("not TIFF") << badMagic;
    QTest::newRow("no such date") << exifBlock("2026:13:45 99:99:99");
    QTest::newRow("blank date") << exifBlock("    :  :     :  :  ");
}

void TestPictureTime::damagedBlocksGiveNoTime()
{
    QFETCH(QByteArray, block);
    QVERIFY(!PictureTime::fromExif(block).has_value());
    QTemporaryDir dir;
    QVERIFY(!PictureTime::takenAt(writeFile(dir.filePath("a.jpg"), jpegWithExif(block))).has_value());
}

// Each kind of file cut at every length: never a crash, never a read out of bounds (the sanitizer pass sees to that),
// and a time only once the date is whole.
void TestPictureTime::everyCutOfAFileIsSafe()
{
    QTemporaryDir dir;
    const QByteArray block = exifBlock(kTaken, "+02:00");
    for (const QByteArray& whole : {jpegWithExif(block), webpWithExif(block), heifWithExif(block), block}) {
        for (qsizetype n = 0; n < whole.size(); ++n) {
            const std::optional<QDateTime> taken = PictureTime::takenAt(writeFile(dir.filePath("cut"), whole.left(n)));
            if (taken)
                QCOMPARE(taken->toMSecsSinceEpoch(), PictureTime::fromExif(block)->toMSecsSinceEpoch());
        }
        QVERIFY(PictureTime::takenAt(writeFile(dir.filePath("cut"), whole)).has_value());
    }
}

// A FIFO or a device in the list has no time taken and is answered at once: opening it for reading would wait for a
// writer for ever, and the sort with it.
void TestPictureTime::specialFilesAnswerAtOnce()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QVERIFY(!PictureTime::takenAt(fifo).has_value());
    QVERIFY(!PictureTime::takenAt(QStringLiteral("/dev/zero")).has_value());
    QVERIFY(!PictureTime::takenAt(dir.path()).has_value());
}

// Photos of a phone (PXL_), a camera (DSC_) and another phone (IMG_), some without a time taken (a screenshot, a
// picture whose EXIF block was stripped): by time taken the cameras interleave, the others go by their file's time.
void TestPictureTime::sortsTwoCamerasByTimeTaken()
{
    QTemporaryDir dir;
    const auto photo = [&](const QString& name, const QByteArray& taken, const QByteArray& offset, qint64 modified) {
        const QString path =
            writeFile(dir.filePath(name), taken.isEmpty() ? plainJpeg() : jpegWithExif(exifBlock(taken, offset)));
        setModified(path, modified);
        return path;
    };
    const qint64 day = QDateTime(QDate(2026, 8, 12), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    // Times taken in UTC: IMG_0009 07:00, DSC_0042 08:30, IMG_0010 09:00, PXL_ 10:15.
    const QString img9 = photo("IMG_0009.JPG", "2026:08:12 09:00:00", "+02:00", day + 86400);
    const QString dsc42 = photo("DSC_0042.JPG", "2026:08:12 09:30:00", "+01:00", day);
    const QString img10 = photo("IMG_0010.JPG", "2026:08:12 11:00:00", "+02:00", day + 100);
    const QString pxl = photo("PXL_20260812_101500123.jpg", "2026:08:12 10:15:00", "+00:00", day - 500);
    // No time taken: placed by their files' times, 08:00 and the next day.
    const QString shot = photo("Screenshot_1.jpg", {}, {}, day + 8 * 3600);
    const QString stripped = photo("DSC_0043.JPG", {}, {}, day + 86400 + 60);
    const QStringList given{img9, img10, dsc42, shot, pxl, stripped};

    const PictureOrder::Sorted taken = PictureOrder::sort(given, PictureOrder::Key::Taken);
    QCOMPARE(taken.paths, QStringList({img9, shot, dsc42, img10, pxl, stripped}));
    QCOMPARE(taken.untimed, QStringList({shot, stripped}));
    QCOMPARE(PictureOrder::untimedNote(taken.untimed),
             QStringLiteral("2 pictures have no time taken in them; they were placed by the time their files were "
                            "last changed."));
    const PictureOrder::Sorted byName = PictureOrder::sort(given, PictureOrder::Key::Name);
    QCOMPARE(byName.paths, QStringList({dsc42, stripped, img9, img10, pxl, shot}));
    QVERIFY(byName.untimed.isEmpty());
    QCOMPARE(PictureOrder::sort(given, PictureOrder::Key::Modified).paths,
             QStringList({pxl, dsc42, img10, shot, img9, stripped}));
    // Stopped at once: the order given.
    QCOMPARE(PictureOrder::sort(given, PictureOrder::Key::Taken, [] { return true; }).paths, given);
}

void TestPictureTime::keyNames()
{
    QCOMPARE(PictureOrder::keyNamed("name"), PictureOrder::Key::Name);
    QCOMPARE(PictureOrder::keyNamed("taken"), PictureOrder::Key::Taken);
    QCOMPARE(PictureOrder::keyNamed("modified"), PictureOrder::Key::Modified);
    QVERIFY(!PictureOrder::keyNamed("Name").has_value());
    QVERIFY(!PictureOrder::keyNamed("size").has_value());
}

QTEST_GUILESS_MAIN(TestPictureTime)
#include "tst_picturetime.moc"
