// SPDX-License-Identifier: MIT
// pictoreel-cli with folders among its arguments: a folder gives the PNG pictures of its tree in the
// folder button's order, and a whole tree becomes one video.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cli/CliOptions.h"
#include "ListTestSupport.h"

#include <sys/stat.h>

namespace {

QString picture(const QString& root, const QString& relative, int w, int h, QRgb colour)
{
    const QString path = root + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

int countFrames(const QString& video)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=nb_read_frames", "-of", "default=nw=1:nk=1", video});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

class TestCliFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ::umask(022); }
    void foldersAndPicturesInArgumentOrder();
    void folderWithoutPicturesGivesNone();
    void treeBecomesOneVideo();
};

void TestCliFolders::foldersAndPicturesInArgumentOrder()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString single = makeFile(r, "single.png");
    const QString tree = r + "/tree";
    makeFile(tree, "b10.png");
    makeFile(tree, "b9.PNG");
    makeFile(tree, "~draft.png");
    makeFile(tree, ".hidden.png");
    makeFile(tree, "notes.txt");
    makeFile(tree, "z/deep/c.png");
    makeFile(tree, "a/a.png");
    const QString before = QDir::currentPath();
    QDir::setCurrent(r);
    const CliOptions o = CliOptions::parse({"pictoreel-cli", "tree", single, "tree/a"});
    QDir::setCurrent(before);
    QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    QCOMPARE(o.pictures, QStringList({tree + "/b9.PNG", tree + "/b10.png", tree + "/a/a.png", tree + "/z/deep/c.png",
                                      single, tree + "/a/a.png"}));
}

void TestCliFolders::folderWithoutPicturesGivesNone()
{
    QTemporaryDir dir;
    makeFile(dir.path(), "only.txt");
    const CliOptions o = CliOptions::parse({"pictoreel-cli", dir.path()});
    QVERIFY(o.pictures.isEmpty());
    QVERIFY(!o.error.isEmpty()); // nothing to make a video of
}

void TestCliFolders::treeBecomesOneVideo()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString tree = r + "/holiday";
    picture(tree, "day1.png", 64, 48, qRgb(200, 30, 30));
    picture(tree, "day2.png", 64, 48, qRgb(30, 200, 30));
    picture(tree, "beach/sea.png", 48, 64, qRgb(30, 30, 200));
    makeFile(tree, "beach/~unfinished.png", "not a picture at all");
    QVERIFY(QDir().mkpath(r + "/out"));
    QVERIFY(QDir().mkpath(r + "/work"));
    QVERIFY(QFile::setPermissions(r + "/work", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", r + "/work");
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(qEnvironmentVariable("PICTOREEL_BIN_DIR") + "/pictoreel-cli",
              {"--fast", "1", "--output-dir", r + "/out", tree});
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    QCOMPARE(QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed(), r + "/out/video.mp4");
    QCOMPARE(countFrames(r + "/out/video.mp4"), 3); // the three pictures, the tilde file left out
}

QTEST_MAIN(TestCliFolders)
#include "tst_clifolders.moc"
