// SPDX-License-Identifier: MIT
// Files that would hold the thumbnailer: a FIFO in place of a picture or of its cached thumbnail (opening one waits
// for a writer), and a progressive JPEG of 20,000 scans (Qt's reader cannot be stopped within it). Each is answered,
// and the provider, destroyed while the converter reads the scan bomb (the window closed), ends it and is gone at
// once, leaving no process and no folder behind. Sparse files whose header claims a huge picture fail at their hole
// under a tight memory limit; a killed window's converter folder goes at the next start.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HostileFiles.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailProvider.h"

namespace {

// Our children whose command line holds text (from /proc).
QStringList childrenWith(const QByteArray& text)
{
    QStringList found;
    const QByteArray self = QByteArray::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        QFile commandLine(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (pid.toInt() <= 0 || !stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == self && commandLine.readAll().contains(text))
            found << pid;
    }
    return found;
}

} // namespace

class TestHostileThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_temp = QDir::tempPath(); }

    // Each test's folder is the temporary folder of the providers it makes.
    void init()
    {
        m_dir.reset();
        m_dir = std::make_unique<QTemporaryDir>(m_temp + QStringLiteral("/tst_hostilethumbnails-XXXXXX"));
        QVERIFY(m_dir->isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("cache"))));
        qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
    }

    // A FIFO listed as a picture fails as a thumbnail and as the preview's picture; one planted at a real
    // picture's cache path is passed over and the thumbnail made from the picture.
    void fifoHoldsNothing()
    {
        const QString fifo = m_dir->filePath(QStringLiteral("fifo.png"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString picture = m_dir->filePath(QStringLiteral("red.png"));
        QImage red(64, 32, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        const auto source = ThumbnailCache::describe(picture);
        QVERIFY(source);
        const QString cached = ThumbnailCache().thumbnailPath(source->uri, ThumbnailSize::Normal);
        QVERIFY(QDir().mkpath(QFileInfo(cached).path()));
        QVERIFY(::mkfifo(QFile::encodeName(cached).constData(), 0600) == 0);

        ThumbnailProvider provider;
        provider.setConverter(converter());
        QSignalSpy pictures(&provider, &ThumbnailProvider::pictureReady);
        QVERIFY(provider.thumbnail(fifo, ThumbnailSize::Normal).isNull());
        QVERIFY(provider.thumbnail(picture, ThumbnailSize::Normal).isNull());
        provider.requestPicture(fifo, QSize(400, 300));
        QVERIFY(provider.waitForIdle(60000));
        QVERIFY(provider.failed(fifo, ThumbnailSize::Normal));
        QCOMPARE(provider.thumbnail(picture, ThumbnailSize::Normal).size(), QSize(64, 32));
        QCOMPARE(pictures.size(), 1);
        QVERIFY(pictures.first().at(1).value<QImage>().isNull());
    }

    // The window closes while the scan bomb is being read for its thumbnail: the converter reading it ends with the
    // provider, and so does its folder.
    void scanBombEndsWithTheProvider()
    {
        const QString bomb = m_dir->filePath(QStringLiteral("bomb.jpg"));
        QFile file(bomb);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(HostileFiles::scanBombJpeg(20000, 4096)) > 0);
        file.close();
        auto provider = std::make_unique<ThumbnailProvider>();
        provider->setConverter(converter());
        QVERIFY(provider->thumbnail(bomb, ThumbnailSize::Normal).isNull());
        QVERIFY(QTest::qWaitFor([] { return !childrenWith("pictoreel-convert").isEmpty(); }, 60000));
        QElapsedTimer sinceClose;
        sinceClose.start();
        provider.reset();
        qInfo("provider gone %lld ms after it was told to go", sinceClose.elapsed());
        QVERIFY(childrenWith("pictoreel-convert").isEmpty());
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("pictoreel-thumbs-*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    void sparseFileCostsNoMoreThanItsFrame_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG header for 10000 x 10000 16-bit RGBA, 800 MiB hole") << "sparse.png";
        QTest::newRow("JPEG header for 10000 x 10000, 1000 MiB hole") << "sparse.jpg";
    }

    // A header that claims a huge picture, then a hole: the converter (as thumbnails and runs use it) fails at the
    // hole within 256 MiB of address space, without reading the gigabyte the header would allow.
    void sparseFileCostsNoMoreThanItsFrame()
    {
        QFETCH(QString, name);
        const QString path = m_dir->filePath(name);
        QVERIFY(name.endsWith(QLatin1String(".png"))
                    ? HostileFiles::sparsePng(path, 10000, 10000, qint64(800) << 20)
                    : HostileFiles::sparseJpeg(path, 10000, 10000, qint64(1000) << 20));
        QProcess converter;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // (A sanitizer's converter reserves terabytes of address space for its shadow: no limit there.)
        converter.setChildProcessModifier([] {
            const rlimit limit{rlim_t(256) << 20, rlim_t(256) << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#endif
        converter.start(TestHostileThumbnails::converter(),
                        {QStringLiteral("-out"), QStringLiteral("jpeg"), QStringLiteral("-truecolors"),
                         QStringLiteral("-o"), m_dir->filePath(QStringLiteral("out.jpg")), path});
        QVERIFY(converter.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(converter.readAllStandardError());
        QCOMPARE(converter.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("has a hole there")), qPrintable(err));
    }

    // The folder of a provider that was killed (its marker no longer locked) goes at the next start; one of a live
    // provider stays.
    void killedProvidersFolderGoesAtTheNextStart()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("holdScratch")});
        QVERIFY(child.waitForReadyRead(60000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("MADE"));
        const QStringList pattern{QStringLiteral("pictoreel-thumbs-*")};
        const auto folders = [&] { return QDir(m_dir->path()).entryList(pattern, QDir::Dirs | QDir::Hidden); };
        QCOMPARE(folders().size(), 1);
        ThumbnailProvider::removeKilledScratch();
        QCOMPARE(folders().size(), 1); // alive
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        ThumbnailProvider::removeKilledScratch();
        QCOMPARE(folders(), QStringList());
    }

private:
    static QString converter()
    {
        return qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
    }

    QString m_temp;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// As a child process ("holdScratch"): a provider that has made its converter folder (by converting a picture Qt
// does not read) says so and waits to be killed.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "holdScratch") == 0) {
        ThumbnailProvider provider;
        provider.setConverter(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert"));
        const QString picture = QDir::tempPath() + QStringLiteral("/not-a-picture.png");
        QFile file(picture);
        if (!file.open(QIODevice::WriteOnly) || file.write("no picture") <= 0)
            return 2;
        file.close();
        provider.thumbnail(picture, ThumbnailSize::Normal);
        provider.waitForIdle(60000);
        std::printf("MADE\n");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    TestHostileThumbnails test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilethumbnails.moc"
