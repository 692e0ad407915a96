// SPDX-License-Identifier: MIT
// pictoreel-cli with folders among its arguments: a folder gives the PNG pictures of its tree in the
// folder button's order, and a whole tree becomes one video.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ExifFixtures.h"
#include "ListTestSupport.h"
#include "cli/CliOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes a single-colour w×h PNG, creating its folders first. If saving fails, qFatal stops the
// whole run, since frame counts taken later would mean nothing.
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

// ffprobe decodes the first video stream and prints only the number of frames read. If it is
// missing, times out or prints nothing, toInt gives 0, which the frame comparison then catches.
int countFrames(const QString& video)
{
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=nb_read_frames", "-of", "default=nw=1:nk=1", video});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
}

} // namespace

// TestCliFolders covers folder expansion and its notes and errors, undecodable names run end to
// end through the real program, and --sort.
class TestCliFolders : public QObject
{
    Q_OBJECT

private slots:
    // A fixed umask of 022 gives fixtures predictable modes (0644 files, 0755 folders), whatever
    // the caller's umask was.
    void initTestCase() { ::umask(022); }
    void foldersAndPicturesInArgumentOrder();
    void emptyFoldersAreNamed_data();
    void emptyFoldersAreNamed();
    void folderIsScreenedAsTheWindowScreensIt();
    void undecodableNamesMakeTheirFrames_data();
    void undecodableNamesMakeTheirFrames();
    void treeBecomesOneVideo();
    void sortOption();
};

// Expected order: b9.PNG before b10.png, so numbers compare by value whatever the extension's
// case. Subfolders a and z come after the folder's own files, and "~draft", ".hidden" and
// notes.txt are left out. Naming "tree/a" again lists a/a.png a second time, so duplicates are
// kept.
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
    // Changing the current folder lets the relative "tree" and "tree/a" resolve inside the
    // fixture. It is restored right after parse so later tests are unaffected.
    QDir::setCurrent(r);
    const CliOptions o = CliOptions::parse({"pictoreel-cli", "tree", single, "tree/a"});
    QDir::setCurrent(before);
    QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    QCOMPARE(o.pictures, QStringList({tree + "/b9.PNG", tree + "/b10.png", tree + "/a/a.png", tree + "/z/deep/c.png",
                                      single, tree + "/a/a.png"}));
}

void TestCliFolders::emptyFoldersAreNamed_data()
{
    // "@" stands for the fixture folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("pictures");
    // A non-empty error column means parse refuses the arguments. Notes are messages kept
    // alongside pictures that were accepted.
    QTest::newRow("only an empty folder")
        << QStringList{"@/empty"} << "No PNG pictures in @/empty." << QStringList{} << 0;
    // Each empty folder is named on its own line, in argument order.
    QTest::newRow("two empty folders") << QStringList{"@/empty", "@/text"}
                                       << "No PNG pictures in @/empty.\nNo PNG pictures in @/text." << QStringList{}
                                       << 0;
    // An empty folder among real pictures only produces a note; the run goes on with one picture.
    QTest::newRow("an empty folder among pictures")
        << QStringList{"@/empty", "@/a.png"} << "" << QStringList{"No PNG pictures in @/empty."} << 1;
    QTest::newRow("no arguments at all") << QStringList{} << "No pictures given." << QStringList{} << 0;
    // Other picture types are counted through subfolders too: phone holds the HEIC, the jpg and
    // sub/scan.tif, so 3. The types are listed in the order shown.
    QTest::newRow("a folder of other pictures")
        << QStringList{"@/phone"}
        << "No PNG pictures in @/phone, but 3 other pictures (JPEG, HEIC, TIFF): "
           "--all-pictures takes them."
        << QStringList{} << 0;
    QTest::newRow("one other picture") << QStringList{"@/phone/sub"}
                                       << "No PNG pictures in @/phone/sub, but 1 other picture (TIFF): --all-pictures "
                                          "takes them."
                                       << QStringList{} << 0;
    // With --all-pictures, the 3 phone pictures and a.png make 4.
    QTest::newRow("--all-pictures") << QStringList{"--all-pictures", "@/phone", "@/a.png"} << "" << QStringList{} << 4;
    // Under --all-pictures the note says "No pictures" rather than "No PNG pictures".
    QTest::newRow("--all-pictures, nothing there")
        << QStringList{"--all-pictures", "@/text", "@/a.png"} << "" << QStringList{"No pictures in @/text."} << 1;
}

void TestCliFolders::emptyFoldersAreNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QStringList, notes);
    QFETCH(int, pictures);
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFolder(r, "empty");
    makeFile(r, "text/only.txt");
    makeFile(r, "a.png");
    makeFile(r, "phone/IMG_1.HEIC");
    makeFile(r, "phone/DSC_2.jpg");
    makeFile(r, "phone/sub/scan.tif");
    // Puts the fixture root in place of '@'; the error's '@' is filled in at the comparison.
    arguments.replaceInStrings("@", r);
    notes.replaceInStrings("@", r);
    const CliOptions o = CliOptions::parse(QStringList{"pictoreel-cli"} + arguments);
    QCOMPARE(o.error, error.replace("@", r));
    QCOMPARE(o.notes, notes);
    QCOMPARE(o.pictures.size(), pictures);
}

void TestCliFolders::folderIsScreenedAsTheWindowScreensIt()
{
    // The window's list drops the dot-files the folder scan keeps (read-only ones, links); so does the command line,
    // and says which.
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString a = makeFile(r, "tree/a.png");
    const QString readOnly = makeFile(r, "tree/.ro.png");
    // The read-only mode makes the folder scan keep this dot-file while the window's screening
    // drops it.
    setMode(readOnly, 0444);
    QVERIFY(QFile::link(a, r + "/tree/.link.png"));
    const QString given = makeFile(r, "given/.given.png"); // named on the command line: taken as it is
    setMode(given, 0444);
    const CliOptions o = CliOptions::parse({"pictoreel-cli", r + "/tree", given});
    QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    // The given file is a read-only dot-file too, but it is kept because it was named directly.
    QCOMPARE(o.pictures, QStringList({a, given}));
    QCOMPARE(o.notes.size(), 1);
    // One note lists both dropped files sorted by name (.link before .ro), and each gets the same
    // suggested name, x.png.
    QCOMPARE(o.notes.first(), QString("The following files: \n" + r + "/tree/.link.png\n" + r + "/tree/.ro.png\n\n" +
                                      "were not added because it has unsupported characters in the filenames.\n\n" +
                                      "Please try to rename the files to:\n" + r + "/tree/x.png\n\n" + r +
                                      "/tree/x.png\n\n" + "and try again."));
    setMode(readOnly, 0644);
    setMode(given, 0644);
}

void TestCliFolders::undecodableNamesMakeTheirFrames_data()
{
    // Shell words; "$B" is a byte that is not valid UTF-8 (\377).
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("videoFolder");
    QTest::addColumn<QStringList>("said");
    // a.png plus the bad picture make 2 frames.
    QTest::newRow("picture") << "--output-dir out pics/a.png \"pics/bad$B.png\"" << 2 << "out" << QStringList{};
    // pics holds a.png, c.png and the bad picture (3 frames). The sub-folder with an undecodable
    // name is left out with a note.
    QTest::newRow("folder") << "--output-dir out pics" << 3 << "out"
                            << QStringList{"These names are not valid UTF-8 text and were left out:\n@/pics/sub$B/"};
    // A folder given directly under an undecodable name is still read: its o.png gives 1 frame.
    QTest::newRow("folder named so") << "--output-dir out \"odd$B\"" << 1 << "out" << QStringList{};
    // The first picture is the undecodable one, and the video still goes beside it in pics.
    QTest::newRow("beside the first picture")
        << "--beside-first \"pics/bad$B.png\" pics/a.png" << 2 << "pics" << QStringList{};
    // The missing picture is reported with its byte escaped and skipped, leaving a.png's single
    // frame.
    QTest::newRow("missing picture") << "--output-dir out pics/a.png \"pics/gone$B.png\"" << 1 << "out"
                                     << QStringList{"@/pics/gone\\xff.png: cannot open (No such file or directory)"};
}

void TestCliFolders::undecodableNamesMakeTheirFrames()
{
    QFETCH(QString, words);
    QFETCH(int, frames);
    QFETCH(QString, videoFolder);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const QString r = dir.path();
    // The root as raw bytes, so the undecodable paths can be built by concatenation.
    const QByteArray b = QFile::encodeName(r);
    const QString a = picture(r, "pics/a.png", 32, 24, qRgb(200, 30, 30));
    // The copy gives pics a second decodable picture for the folder row's count.
    QVERIFY(QFile::copy(a, r + "/pics/c.png"));
    QVERIFY(QDir().mkpath(r + "/out"));
    // tmp becomes TMPDIR for the links. It is checked at the end to be empty and never named in
    // stderr.
    QVERIFY(QDir().mkpath(r + "/tmp"));
    QVERIFY(QDir().mkpath(r + "/work"));
    // A private work folder, so the run keeps to it and leaves TMPDIR to the links alone.
    QVERIFY(QFile::setPermissions(r + "/work", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile source(a);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray png = source.readAll();
    // A picture, a folder and a sub-folder with a byte that is not UTF-8 in their names, made from the bytes.
    const QList<QByteArray> odd{b + "/pics/bad\xff.png", b + "/odd\xff/o.png", b + "/pics/sub\xff/s.png"};
    for (const QByteArray& raw : odd) {
        ::mkdir(raw.left(raw.lastIndexOf('/')).constData(), 0755);
        // The files are written with raw POSIX calls because their names cannot go through
        // QString. Each holds a.png's bytes, so every one decodes as a picture.
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
        ::close(fd);
    }

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", r + "/work");
    env.insert("TMPDIR", r + "/tmp");
    cli.setProcessEnvironment(env);
    cli.setWorkingDirectory(r);
    cli.setStandardInputFile(QProcess::nullDevice());
    // printf puts the single byte \377 in B for the words to use. "$0" is the program path passed
    // as the next argument, and exec makes the program's exit status the shell's.
    cli.start("/bin/sh", {"-c", "B=$(printf '\\377'); exec \"$0\" --fast 25 " + words,
                          qEnvironmentVariable("PICTOREEL_BIN_DIR") + "/pictoreel-cli"});
    // Up to five minutes, since this is a real encode.
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    // stdout carries only the video's path.
    const QString out = QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed();
    const bool videoThere = QFile::exists(out);
    // Frames are counted before the video is removed.
    const int framesMade = videoThere ? countFrames(out) : 0;
    // Cleanup runs before any check, because a failing check returns from the test at once and
    // would leave the undecodable names behind.
    QFile::remove(out);
    // These names cannot be removed through their decoded text.
    for (const QByteArray& raw : odd) {
        ::unlink(raw.constData());
        ::rmdir(raw.left(raw.lastIndexOf('/')).constData());
    }
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    QCOMPARE(out, r + "/" + videoFolder + "/video.mp4");
    QCOMPARE(framesMade, frames);
    for (QString text : said)
        QVERIFY2(err.contains(text.replace("@", r).replace("$B", "\\xff")), qPrintable(err));
    QVERIFY2(!err.contains(r + "/tmp"), qPrintable(err)); // the links are never named
    // The links' folder must be empty once the program has ended.
    QVERIFY(QDir(r + "/tmp").isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
}

void TestCliFolders::treeBecomesOneVideo()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString tree = r + "/holiday";
    picture(tree, "day1.png", 64, 48, qRgb(200, 30, 30));
    picture(tree, "day2.png", 64, 48, qRgb(30, 200, 30));
    picture(tree, "beach/sea.png", 48, 64, qRgb(30, 30, 200));
    // This file is not a valid picture; the tilde keeps it out, so the run can succeed.
    makeFile(tree, "beach/~unfinished.png", "not a picture at all");
    QVERIFY(QDir().mkpath(r + "/out"));
    QVERIFY(QDir().mkpath(r + "/work"));
    // TEMP points at this folder, made private for the run to work in.
    QVERIFY(QFile::setPermissions(r + "/work", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", r + "/work");
    cli.setProcessEnvironment(env);
    cli.setStandardInputFile(QProcess::nullDevice());
    cli.start(qEnvironmentVariable("PICTOREEL_BIN_DIR") + "/pictoreel-cli",
              {"--fast", "25", "--output-dir", r + "/out", tree});
    QVERIFY(cli.waitForFinished(300000));
    const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    QCOMPARE(QString::fromLocal8Bit(cli.readAllStandardOutput()).trimmed(), r + "/out/video.mp4");
    // The pictures mix 64x48 and 48x64, and they must still give one frame each in a single video.
    QCOMPARE(countFrames(r + "/out/video.mp4"), 3); // the three pictures, the tilde file left out
}

// --sort orders every picture given, folders' and single ones alike; the pictures without a time taken are said.
void TestCliFolders::sortOption()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    // 10:00 at +02:00 is 08:00 UTC, so this one sorts after the 07:30 UTC picture even though its
    // local hour is later.
    const QString later = makeFile(r, "phone/IMG_0002.jpg", jpegWithExif(exifBlock("2026:08:12 10:00:00", "+02:00")));
    const QString plain = makeFile(r, "phone/IMG_0001.jpg", plainJpeg());
    const QString earlier =
        makeFile(r, "camera/DSC_0099.jpg", jpegWithExif(exifBlock("2026:08:12 07:30:00", "+00:00")));
    const CliOptions taken =
        CliOptions::parse({"pictoreel-cli", "--all-pictures", "--sort", "taken", r + "/phone", earlier});
    QVERIFY2(taken.error.isEmpty(), qPrintable(taken.error));
    // The picture without a time falls back to its file's change time. It was written just now, so
    // it comes last.
    QCOMPARE(taken.pictures, QStringList({earlier, later, plain})); // 07:30, 08:00 UTC; then the file just written
    QCOMPARE(taken.notes, QStringList{"1 picture has no time taken in it; it was placed by the time its file was last "
                                      "changed."});
    const CliOptions byName = CliOptions::parse({"pictoreel-cli", "--sort=name", later, plain, earlier});
    // Sorted by name: DSC_0099, then IMG_0001, then IMG_0002.
    QCOMPARE(byName.pictures, QStringList({earlier, plain, later}));
    QVERIFY(byName.notes.isEmpty());
    // An unknown sort key is an error that names the accepted keys.
    QCOMPARE(CliOptions::parse({"pictoreel-cli", "--sort", "size", later}).error,
             QStringLiteral("--sort takes name, taken or modified."));
    QCOMPARE(CliOptions::parse({"pictoreel-cli", "--sort", "name", "--sort", "taken", later}).error,
             QStringLiteral("An option was given more than once."));
}

QTEST_MAIN(TestCliFolders)
#include "tst_clifolders.moc"
