// SPDX-License-Identifier: MIT
// Every kind fitted to a frame, read within a memory cap, in a run of pictoreel-cli and a folder, and its time
// taken.
#include "tst_convertkinds.h"

void TestConvertKinds::fitsEveryKindToAFrame()
{
    const QImage even = gradient(64, 48, false);
    for (const auto& [name, bytes] :
         {std::pair{"a.heic", m_heic}, {"a.avif", m_avif}, {"a.webp", m_webp}, {"a.tiff", m_tiff}}) {
        QTemporaryDir dir;
        const QString in = dir.filePath(QLatin1String(name)), out = dir.filePath(QStringLiteral("frame.jpg"));
        QVERIFY(writeFile(in, bytes));
        const RunResult result = convert(in, out, 0, {"-yuv420", "-frame", "96x96", "-fit", "-background", "000000"});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QImage frame = QImage::fromData(readFile(out), "JPEG").convertToFormat(QImage::Format_RGB32);
        QCOMPARE(frame.size(), QSize(96, 96));
        // 64 x 48 fitted is 96 x 72: black bars of 12 rows above and below, the picture between them.
        QVERIFY2(qGray(frame.pixel(48, 3)) < 16 && qGray(frame.pixel(48, 92)) < 16, name);
        const QRgb middle = frame.pixel(48, 48), want = even.pixel(32, 24);
        QVERIFY2(qAbs(qRed(middle) - qRed(want)) < 24 && qAbs(qBlue(middle) - qBlue(want)) < 24, name);
    }
}

void TestConvertKinds::readsNoMoreThanItNeeds_data()
{
    // A file of 1 GiB, sparse: `head` at its start, a hole after it. The converter runs with 512 MB of address space,
    // so one that read the file whole would fail with "out of memory" instead of the reason expected here.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("reason"); // empty: converted

    for (const char* kind : {"png", "jpg", "bmp", "heic", "avif", "webp", "tiff"})
        QTest::newRow(qPrintable(QStringLiteral("empty 1 GiB .%1").arg(QLatin1String(kind))))
            << QByteArray() << QStringLiteral("hole.%1").arg(QLatin1String(kind)) << QByteArray("not a PNG, JPEG, BMP");

    // A small picture with a hole after it: the kinds that know where their picture ends read only that; the others
    // are larger than any picture of that size and refused after their first bytes.
    const QImage small = gradient(64, 48, false);
    const auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, format);
        return bytes;
    };
    QTest::newRow("png then a hole") << encoded("PNG") << "photo.png" << QByteArray("file too large");
    QTest::newRow("jpeg then a hole") << encoded("JPEG") << "photo.jpg" << QByteArray("file too large");
    QTest::newRow("bmp then a hole") << encoded("BMP") << "photo.bmp" << QByteArray("file too large");
    QTest::newRow("webp then a hole") << m_webp << "photo.webp" << QByteArray();
    QTest::newRow("tiff then a hole") << m_tiff << "scan.tiff" << QByteArray();
    QTest::newRow("heic then a hole") << m_heic << "photo.heic" << QByteArray();
    QTest::newRow("avif then a hole") << m_avif << "photo.avif" << QByteArray();
    // The kernel's page map of the converter itself: it claims no size and reads on for gigabytes.
    QTest::newRow("/proc/self/pagemap linked as .png") << QByteArray("pagemap") << "x.png" << QByteArray("not a PNG");
}

void TestConvertKinds::readsNoMoreThanItNeeds()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, name);
    QFETCH(QByteArray, reason);
    QTemporaryDir dir;
    const QString in = dir.filePath(name), out = dir.filePath(QStringLiteral("frame.jpg"));
    if (head == "pagemap") {
        QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), in));
    } else {
        QVERIFY(writeFile(in, head));
        QVERIFY(QFile::resize(in, qint64(1) << 30));
    }
    const RunResult result = convert(in, out, rlim_t(512) << 20);
    if (reason.isEmpty()) {
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(QImage::fromData(readFile(out), "JPEG").size(), QSize(64, 48));
    } else {
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(reason), result.err.constData());
    }
}

// A run through pictoreel-cli with pictures of every new kind, and broken ones among them: the broken ones are named
// with their reasons, the others make the video.
void TestConvertKinds::badPictureAmongGoodOnesInARun()
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("pics"));
    QVERIFY(QDir().mkpath(pics) && QDir().mkpath(dir.filePath(QStringLiteral("out"))) &&
            QDir().mkpath(dir.filePath(QStringLiteral("work"))));
    // A private work folder (only its owner may enter it), so the run keeps to it.
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("work")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct File
    {
        QString name;
        QByteArray bytes;
        QString reason; // empty for a good picture
    };
    const QList<File> files = {
        {"1.heic", m_heic, {}}, {"2.heic", m_heic.left(m_heic.size() / 2), "truncated HEIC"},
        {"3.avif", m_avif, {}}, {"4.webp", "not a picture\n", "not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture"},
        {"5.webp", m_webp, {}}, {"6.tiff", m_tiff.left(m_tiff.size() - 30), "truncated TIFF"},
        {"7.tiff", m_tiff, {}},
    };
    QStringList arguments{"--fast", "25", "--output-dir", dir.filePath(QStringLiteral("out")), "--"};
    for (const File& f : files) {
        QVERIFY(writeFile(pics + QLatin1Char('/') + f.name, f.bytes));
        arguments << pics + QLatin1Char('/') + f.name;
    }
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("work")));
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(binary("pictoreel-cli"), arguments);
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    const VideoProbe video = probeVideo(dir.filePath(QStringLiteral("out/video.mp4")));
    QCOMPARE(video.frames, 4);
    QCOMPARE(QSize(video.width, video.height), QSize(64, 48));
    const QString leftOut = QStringLiteral("These pictures could not be converted and were left out:");
    const qsizetype section = err.indexOf(leftOut);
    QVERIFY2(section >= 0, qPrintable(err));
    for (const File& f : files) {
        const QString line = pics + QLatin1Char('/') + f.name + QStringLiteral(": ") + f.reason;
        QVERIFY2(f.reason.isEmpty() ? !err.mid(section).contains(f.name) : err.mid(section).contains(line),
                 qPrintable(f.name + QStringLiteral("\n") + err));
    }
}

// A folder of phone photos (a HEIC and a JPEG, no PNG): pictoreel-cli names what it holds and the option that takes
// it; with --all-pictures the folder makes its video, in name order.
void TestConvertKinds::folderOfOtherPictures()
{
    QTemporaryDir dir;
    const QString pics = dir.filePath(QStringLiteral("phone"));
    QVERIFY(QDir().mkpath(pics + QStringLiteral("/later")) && QDir().mkpath(dir.filePath(QStringLiteral("work"))));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("work")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(pics + QStringLiteral("/IMG_0002.HEIC"), m_heic));
    QVERIFY(quadrants().save(pics + QStringLiteral("/later/DSC_0001.jpg"), "JPEG")); // another size
    QVERIFY(writeFile(pics + QStringLiteral("/notes.txt"), "not a picture\n"));
    const auto runCli = [&](const QStringList& options, QString* err) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), dir.filePath(QStringLiteral("work")));
        cli.setProcessEnvironment(env);
        cli.setStandardInputFile(QProcess::nullDevice());
        cli.start(binary("pictoreel-cli"), options + QStringList{"--fast", "25", "--output-dir", dir.path(), pics});
        cli.waitForFinished(300000);
        *err = QString::fromLocal8Bit(cli.readAllStandardError());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };
    QString err;
    QCOMPARE(runCli({}, &err), 2);
    QVERIFY2(err.contains(QStringLiteral("No PNG pictures in %1, but 2 other pictures (JPEG, HEIC): --all-pictures "
                                         "takes them.")
                              .arg(pics)),
             qPrintable(err));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("video.mp4"))));
    QVERIFY2(runCli({QStringLiteral("--all-pictures")}, &err) == 0, qPrintable(err));
    const VideoProbe video = probeVideo(dir.filePath(QStringLiteral("video.mp4")));
    QCOMPARE(video.frames, 2);
}

// The time taken, as the sorts read it, from files the libraries' own writers made: libheif's Exif item (HEIC, AVIF)
// and a WebP's EXIF chunk; each block as a camera writes it, with its offset.
void TestConvertKinds::timeTakenFromEachKind()
{
    const QByteArray block = exifBlock("2026:08:12 14:03:21", "+02:00");
    const qint64 expected = QDateTime(QDate(2026, 8, 12), QTime(12, 3, 21), Qt::UTC).toMSecsSinceEpoch();
    const QImage picture = gradient(64, 48, false);
    struct Kind
    {
        const char* name;
        QByteArray bytes;
    };
    const QList<Kind> kinds{
        {"a.heic", heic(picture, 1, block)},
        {"b.heic", heic(picture, 1, QByteArray("Exif\0\0", 6) + block)},
        {"c.avif", heifOf(picture, {heif_compression_AV1, 1, block, false})},
        {"d.webp", webpWithExif(m_webp, QSize(64, 48), block)},
    };
    QTemporaryDir dir;
    for (const Kind& kind : kinds) {
        if (kind.bytes.isEmpty())
            continue; // this libheif has no encoder for it
        const QString path = dir.filePath(QString::fromLatin1(kind.name));
        QVERIFY(writeFile(path, kind.bytes));
        const std::optional<QDateTime> taken = PictureTime::takenAt(path);
        QVERIFY2(taken.has_value(), kind.name);
        QCOMPARE(taken->toMSecsSinceEpoch(), expected);
        // Without its EXIF block: no time.
        const QString bare = dir.filePath(QStringLiteral("bare-") + QString::fromLatin1(kind.name));
        QVERIFY(writeFile(bare, kind.name[2] == 'w' ? m_webp : heic(picture)));
        QVERIFY(!PictureTime::takenAt(bare).has_value());
    }
}
