// SPDX-License-Identifier: MIT
// pictoreel-cli from end to end with the real converter and the real ffmpeg, the videos checked with ffprobe.

#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "TestPictures.h"
#include "VideoProbe.h"
#include "WorkFolderLock.h"

#include <sys/stat.h>

namespace {

struct Result
{
    // Stays -100 when the run doesn't finish in time, a value no exit code can take, and out and
    // err then stay empty.
    int code = -100;
    QString out;
    QString err;
};

using Probe = VideoProbe;

// A smooth picture, quick to make and small as a PNG even at 10000 x 10000.
bool saveGradient(const QString& path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            // Red grows across the picture, green grows down it and blue is fixed at 128; std::max
            // keeps a one-pixel side from dividing by zero.
            line[3 * x] = uchar(x * 255 / std::max(1, width - 1));
            line[3 * x + 1] = uchar(y * 255 / std::max(1, height - 1));
            line[3 * x + 2] = 128;
        }
    }
    QImageWriter writer(path, "png");
    writer.setCompression(1);
    return writer.write(image);
}

// Reads the video's stream facts through probeVideo; the tests use its codec, pixFmt, width,
// height, frames, rate and duration.
Probe probe(const QString& video)
{
    return probeVideo(video);
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Made fresh in init and deleted in cleanup, so every test starts in an empty folder that is
    // removed afterwards with everything in it.
    QTemporaryDir* m_dir = nullptr;
    QString m_temp; // the TEMP of the runs

    // Absolute path under this test's temporary folder.
    QString path(const QString& relative) const { return m_dir->filePath(relative); }

    // Creates the parent folders first and returns the picture's absolute path; the tests pass a
    // different seed for each picture.
    QString picture(const QString& relative, int w, int h, int seed)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        savePicture(p, w, h, seed);
        return p;
    }

    // Path of a file in the PNG suite folder named by PICTOREEL_PNGSUITE, with doubled or trailing
    // slashes tidied by cleanPath.
    QString suite(const QString& name) const
    {
        return QDir::cleanPath(qEnvironmentVariable("PICTOREEL_PNGSUITE") + QLatin1Char('/') + name);
    }

    Result cli(const QStringList& arguments, const QString& workingFolder = {})
    {
        // Each run gets TEMP pointing at the owner-only work folder, so its frames and lock land
        // where expectEmptyFrameFolder looks. Standard input is the null device, so the command
        // can't wait on input.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), m_temp);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(workingFolder.isEmpty() ? m_dir->path() : workingFolder);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-cli"), arguments);
        Result r;
        // Five minutes are allowed; a run still going after that leaves the code at -100.
        if (!p.waitForFinished(300000))
            return r;
        r.code = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    // The run's own folder, frames and all, is gone: the work folder holds its lock only.
    void expectEmptyFrameFolder()
    {
        // Hidden and system entries are listed too, so a leftover dot file or socket also fails
        // the check.
        QCOMPARE(QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("pictoreel.lock")});
    }

private slots:
    // A fixed umask of 022 makes the read permissions of the finished video predictable for
    // mixedSizesSlow.
    void initTestCase() { ::umask(022); }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("work")));
        m_temp = path(QStringLiteral("work"));
        // The work folder is made owner-only (0700) before any run uses it.
        QVERIFY(QFile::setPermissions(m_temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Deleting the QTemporaryDir removes its whole folder, videos and work folder included.
    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    void mixedSizesSlow()
    {
        // The largest area is 321 x 241 (odd on both sides): every frame becomes 320 x 240.
        QStringList pictures{picture("p/a.png", 320, 200, 1), picture("p/b.png", 161, 321, 2),
                             picture("p/c.png", 321, 241, 3), picture("p/d.png", 64, 64, 4)};
        // One with transparency too.
        QImage alpha(120, 90, QImage::Format_ARGB32);
        // Alpha is 90 of 255, so the whole picture is partly transparent.
        alpha.fill(qRgba(200, 30, 30, 90));
        QVERIFY(alpha.save(path("p/e.png")));
        pictures << path("p/e.png");
        // Hashes taken now show afterwards that the run left every input byte for byte unchanged.
        QList<QByteArray> before;
        for (const QString& p : pictures)
            before << sha1Of(p);

        // An output folder that does not exist is refused before anything is done.
        const Result refused = cli(QStringList{"--slow", "3", "--output-dir", path("out")} + pictures);
        // Expects exit code 2 and the exact two-line message, with the folder's path as given on
        // the command line.
        QCOMPARE(refused.code, 2);
        QCOMPARE(refused.err.trimmed(),
                 QStringLiteral("Folder does not exist: %1\nPlease select another folder.").arg(path("out")));

        QVERIFY(QDir().mkpath(path("out")));
        const Result ok = cli(QStringList{"--slow", "3", "--output-dir", path("out")} + pictures);
        QVERIFY2(ok.code == 0, qPrintable(ok.err));
        // On success only the video's path is printed on standard output.
        QCOMPARE(ok.out.trimmed(), path("out/video.mp4"));
        // An ordinary file for the umask of 022, not a private temporary one.
        QCOMPARE(QFileInfo(path("out/video.mp4")).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::ReadGroup | QFile::ReadOther);
        const Probe v = probe(path("out/video.mp4"));
        QCOMPARE(v.codec, QStringLiteral("h264"));
        QCOMPARE(v.pixFmt, QStringLiteral("yuv420p"));
        QCOMPARE(QSize(v.width, v.height), QSize(320, 240));
        // 25 frames a second, each picture and the black closing frame held 3 s (75 frames).
        QCOMPARE(v.frames, (int(pictures.size()) + 1) * 75);
        QCOMPARE(v.rate, QStringLiteral("25/1"));
        // Five pictures and the closing frame give 450 frames, so the duration must be within 0.02
        // s of 18 s.
        QVERIFY2(qAbs(v.duration - v.frames / 25.0) < 0.02, qPrintable(QString::number(v.duration)));

        expectEmptyFrameFolder();
        for (int i = 0; i < pictures.size(); ++i)
            QCOMPARE(sha1Of(pictures[i]), before[i]);
    }

    // The largest picture sets the video's size, made even and at least 2 x 2, and brought within H.264's largest
    // frame: a giant among ordinary pictures no longer makes every frame giant.
    void frameSize_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QSize>("videoSize");
        // A 1 x 1 picture is raised to the 2 x 2 minimum, and in 1 x 3 the odd 3 goes down to 2
        // rather than up to 4.
        QTest::newRow("1 x 1") << QList<QSize>{QSize(1, 1)} << QSize(2, 2);
        QTest::newRow("1 x 3") << QList<QSize>{QSize(1, 3)} << QSize(2, 2);
        // The giant picture alone sets the size, which comes out at 5968 on each side; the 640 x
        // 480 pictures don't change it.
        QTest::newRow("10000 x 10000 among 640 x 480")
            << QList<QSize>{QSize(640, 480), QSize(10000, 10000), QSize(640, 480)} << QSize(5968, 5968);
    }
    void frameSize()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QSize, videoSize);
        QVERIFY(QDir().mkpath(path("p")));
        QStringList pictures;
        for (int i = 0; i < sizes.size(); ++i) {
            pictures << path(QStringLiteral("p/s%1.png").arg(i));
            const QSize size = sizes[i];
            // Pictures wider than 5000 use saveGradient, which is quick to write and small to
            // store; the others use savePicture with their index as seed.
            QVERIFY(size.width() > 5000 ? saveGradient(pictures.last(), size.width(), size.height())
                                        : savePicture(pictures.last(), size.width(), size.height(), i));
        }
        // At FAST 25 each picture becomes exactly one frame, so the frame count equals the number
        // of pictures.
        const Result r = cli(QStringList{"--fast", "25", "--output-dir", m_dir->path()} + pictures);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Probe v = probe(path("video.mp4"));
        QCOMPARE(v.frames, int(sizes.size()));
        QCOMPARE(QSize(v.width, v.height), videoSize);
        expectEmptyFrameFolder();
    }

    void fastFive()
    {
        QStringList pictures;
        for (int i = 0; i < 6; ++i)
            pictures << picture(QStringLiteral("p/f%1.png").arg(i), 96, 64, i);
        const Result r = cli(QStringList{"--fast", "5", "--output-dir", m_dir->path()} + pictures);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const Probe v = probe(path("video.mp4"));
        QCOMPARE(v.frames, 6 * 5); // 5 frames each at 25 a second; no closing frame in FAST mode
        QCOMPARE(v.rate, QStringLiteral("25/1"));
        // 30 frames at 25 a second last 1.2 s.
        QVERIFY2(qAbs(v.duration - 1.2) < 0.05, qPrintable(QString::number(v.duration)));
        QCOMPARE(QSize(v.width, v.height), QSize(96, 64));
    }

    void besideFirstAndDefaultFolder()
    {
        const QString first = picture("one/a.png", 64, 48, 1);
        const QString second = picture("two/b.png", 64, 48, 2);
        QVERIFY(QDir().mkpath(path("cwd")));
        // With --beside-first the video goes into the first picture's folder, not the second's,
        // and nothing is written to the working folder.
        const Result r = cli({"--beside-first", "--fast", "2", first, second}, path("cwd"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), path("one/video.mp4"));
        QVERIFY(QFileInfo(path("one/video.mp4")).size() > 0);
        QVERIFY(!QFile::exists(path("two/video.mp4")));
        QVERIFY(QDir(path("cwd")).isEmpty());

        // Without a folder option the video goes into the current folder; relative names work.
        const Result d = cli({"--fast", "2", "../one/a.png"}, path("cwd"));
        QVERIFY2(d.code == 0, qPrintable(d.err));
        QCOMPARE(d.out.trimmed(), path("cwd/video.mp4"));
        QCOMPARE(probe(path("cwd/video.mp4")).frames, 12); // FAST 2 runs at 24 a second
    }

    // Scripts rely on the video being replaced; --output names it, --no-overwrite leaves a file there untouched and
    // fails before converting anything.
    void outputNameAndNoOverwrite()
    {
        const QString first = picture("p/a.png", 64, 48, 1);
        QVERIFY(QDir().mkpath(path("out")));
        // The name given to --output gets ".mp4" added and is placed in the --output-dir folder.
        const Result named = cli({"--fast", "2", "--output-dir", path("out"), "--output", "trip", first});
        QVERIFY2(named.code == 0, qPrintable(named.err));
        QCOMPARE(named.out.trimmed(), path("out/trip.mp4"));
        QCOMPARE(probe(path("out/trip.mp4")).frames, 12);

        const QByteArray before = sha1Of(path("out/trip.mp4"));
        const Result kept = cli({"--fast", "2", "--output-dir", path("out"), "--output", "trip", "--no-overwrite",
                                 picture("p/b.png", 64, 48, 2)});
        // Expects exit code 1, nothing on standard output and an unchanged hash for the old video.
        // The folder listing also shows that no stray or hidden file was left behind.
        QCOMPARE(kept.code, 1);
        QVERIFY(kept.out.isEmpty());
        QVERIFY2(kept.err.contains(QStringLiteral("trip.mp4 already exists in %1.").arg(path("out"))),
                 qPrintable(kept.err));
        QCOMPARE(sha1Of(path("out/trip.mp4")), before);
        QCOMPARE(QDir(path("out")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("trip.mp4")});

        // Without --no-overwrite, the same name is replaced by the new run's video.
        const Result replaced =
            cli({"--fast", "2", "--output-dir", path("out"), "--output", "trip", picture("p/b.png", 64, 48, 2)});
        QVERIFY2(replaced.code == 0, qPrintable(replaced.err));
        QVERIFY(sha1Of(path("out/trip.mp4")) != before);
    }

    void corruptPictureInTheMiddle()
    {
        // The suite file must exist, so a missing suite folder fails here instead of letting the
        // frame count below pass for another reason.
        const QString bad = suite(QStringLiteral("xcrn0g04.png"));
        QVERIFY(QFile::exists(bad));
        const QStringList pictures{picture("p/a.png", 64, 48, 1), picture("p/b.png", 64, 48, 2), bad,
                                   picture("p/c.png", 64, 48, 3), picture("p/d.png", 64, 48, 4)};
        const Result r = cli(QStringList{"--fast", "25", "--output-dir", m_dir->path()} + pictures);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Every picture after the bad one is still there, a frame each at 25 a second.
        QCOMPARE(probe(path("video.mp4")).frames, 4);
        // The error output names the bad picture's path followed by ": ".
        QVERIFY2(r.err.contains(bad + QStringLiteral(": ")), qPrintable(r.err));
        expectEmptyFrameFolder();
    }

    void allCorruptKeepsThePreviousVideo()
    {
        QFile previous(path("video.mp4"));
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("previous video");
        previous.close();
        // No speed option is given, so the default mode is used; both inputs are suite files whose
        // names start with 'x'.
        const Result r = cli({"--output-dir", m_dir->path(), suite(QStringLiteral("xs1n0g01.png")),
                              suite(QStringLiteral("xd0n2c08.png"))});
        // With no usable picture the run exits with 1 and prints nothing on standard output. It
        // leaves the previous video byte for byte as it was, with no other file beside it.
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.")), qPrintable(r.err));
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), QByteArray("previous video"));
        previous.close();
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("video.mp4")});
        expectEmptyFrameFolder();

        // A good run replaces it.
        const Result ok = cli({"--output-dir", m_dir->path(), picture("p/a.png", 64, 48, 1)});
        QVERIFY2(ok.code == 0, qPrintable(ok.err));
        QCOMPARE(probe(path("video.mp4")).codec, QStringLiteral("h264"));
    }

    void qualityChangesTheVideo()
    {
        const QStringList pictures{picture("p/a.png", 320, 240, 1), picture("p/b.png", 320, 240, 2)};
        QVERIFY(QDir().mkpath(path("low")) && QDir().mkpath(path("high")));
        // Quality 0 and quality 100 on the same pictures must give different files, with the lower
        // quality giving the smaller one.
        const Result low = cli(QStringList{"--fast", "2", "--quality", "0", "--output-dir", path("low")} + pictures);
        const Result high =
            cli(QStringList{"--fast", "2", "--quality", "100", "--output-dir", path("high")} + pictures);
        QVERIFY2(low.code == 0 && high.code == 0, qPrintable(low.err + high.err));
        QVERIFY(sha1Of(path("low/video.mp4")) != sha1Of(path("high/video.mp4")));
        QVERIFY(QFileInfo(path("low/video.mp4")).size() < QFileInfo(path("high/video.mp4")).size());
    }

    void everyValidSuitePictureMakesAFrame()
    {
        const QDir suiteDir(qEnvironmentVariable("PICTOREEL_PNGSUITE"));
        QStringList pictures;
        // Names starting with 'x' are left out. Every other suite PNG must give one frame and no
        // "left out" message, and requiring more than 100 pictures catches an empty or wrong suite
        // folder.
        for (const QString& name : suiteDir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name))
            if (!name.startsWith(QLatin1Char('x')))
                pictures << suiteDir.filePath(name);
        QVERIFY(pictures.size() > 100);
        const Result r = cli(QStringList{"--fast", "25", "--output-dir", m_dir->path()} + pictures);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.err.indexOf(QStringLiteral("left out")) < 0, qPrintable(r.err));
        QCOMPARE(probe(path("video.mp4")).frames, int(pictures.size()));
    }

    void secondRunInTheSameWorkFolderIsRefused()
    {
        // The test holds the work folder's lock itself, so the run must find another run in
        // progress, exit with 1 and write no video.
        WorkFolderLock other(m_temp);
        QVERIFY(other.tryLock());
        const Result r = cli({"--output-dir", m_dir->path(), picture("p/a.png", 64, 48, 1)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Another video is being made")), qPrintable(r.err));
        QVERIFY(!QFile::exists(path("video.mp4")));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
