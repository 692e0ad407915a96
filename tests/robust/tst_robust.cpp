// SPDX-License-Identifier: MIT
// Bad input, hostile names and failing parts, with the real converter and the real ffmpeg (mostly through
// pictoreel-cli). Every case either makes the video or is refused with a message that names the cause; nothing
// but the work folder and the video is touched (checked by hashing the whole sandbox before and after), an
// earlier video.mp4 survives a failed run, no process is left behind, and the next run works.

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/encode.h>

#include "RunFakes.h"
#include "SmallDisk.h"
#include "TestPictures.h"
#include "VideoProbe.h"
#include "video/VideoRun.h"

namespace {

const QString kLeftOut = QStringLiteral("These pictures could not be converted and were left out:");

QString binDir()
{
    return qEnvironmentVariable("PICTOREEL_BIN_DIR");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray shQuoted(const QString& s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return "'" + q.toUtf8() + "'";
}

// A name as the run shows it in a message: one line, control characters escaped.
QString oneLine(QString name)
{
    return name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBe32(QByteArray& bytes, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((v >> shift) & 0xFF));
}

QByteArray pngChunk(const char* type, const QByteArray& payload)
{
    QByteArray chunk;
    appendBe32(chunk, quint32(payload.size()));
    const QByteArray body = QByteArray(type) + payload;
    chunk += body;
    appendBe32(chunk, crc32(body));
    return chunk;
}

// A well-formed PNG head that claims width x height pixels, followed by a few bytes of data: a few hundred bytes.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray ihdr;
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    const QByteArray zlib = qCompress(QByteArray(300, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

// The picture as a lossless WebP: a kind whose header Qt reads only with an extra plugin, so that the run cannot know
// the frame size before the conversion (Qt's reader is checked by the test) and makes its frames as files.
bool saveWebp(const QImage& picture, const QString& path)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint8_t* bytes = nullptr;
    const size_t size =
        WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), &bytes);
    QFile file(path);
    const bool ok = size > 0 && file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
    WebPFree(bytes);
    return ok;
}

QImage noisePicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    return image;
}

using Probe = VideoProbe;

Probe probe(const QString& video)
{
    return probeVideo(video);
}

// Everything under root as "relative path" -> what it is: kind, permissions and, for a file, its content's hash.
using Tree = QMap<QString, QByteArray>;

Tree snapshot(const QString& root, const QStringList& skipped)
{
    Tree tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (skipped.contains(relative.section(QLatin1Char('/'), 0, 0)))
            continue;
        const QFileInfo info(path);
        // The owner, group and other bits; the "user" ones say what this process may do, which a mount changes.
        QByteArray what = QByteArray::number(int(info.permissions()) & 0x7077, 16) + ' ';
        if (info.isSymLink())
            what += "link " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            what += "folder";
        else if (!info.isFile())
            what += "special file"; // a named pipe would block a read
        else
            what += "file " + sha1Of(path).toHex();
        tree.insert(relative, what);
    }
    return tree;
}

// What changed between two snapshots, leaving out the paths that may change.
QStringList changes(const Tree& before, const Tree& after, const QStringList& mayChange)
{
    QStringList found;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (mayChange.contains(it.key()))
            continue;
        if (!after.contains(it.key()))
            found << QStringLiteral("removed: ") + it.key();
        else if (after.value(it.key()) != it.value())
            found << QStringLiteral("changed: ") + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()) && !mayChange.contains(it.key()))
            found << QStringLiteral("added: ") + it.key();
    return found;
}

// Processes (other than this one) working in the folder or naming it on their command line.
QStringList processesUsing(const QString& folder)
{
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid == self || pid.toInt() == 0)
            continue;
        const QString proc = QStringLiteral("/proc/") + pid;
        const QByteArray stat = readAll(proc + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z")
            continue;
        const QString cwd = QFile::symLinkTarget(proc + QStringLiteral("/cwd"));
        QByteArray commandLine = readAll(proc + QStringLiteral("/cmdline"));
        commandLine.replace('\0', ' ');
        if (cwd.startsWith(folder) || commandLine.contains(QFile::encodeName(folder)))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(commandLine);
    }
    return found;
}

// Makes a folder impossible to write into while it lives: by its permissions, or, for root (whom permissions do
// not stop), by a read-only bind mount.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(folder)
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(folder);
            m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            m_how = QStringLiteral("permissions");
            return;
        }
        m_how = QStringLiteral("read-only bind mount");
        m_mounted = run({"--bind", folder, folder});
        m_ok = m_mounted && run({"-o", "remount,bind,ro", folder});
    }
    ~ReadOnlyFolder()
    {
        if (::geteuid() != 0)
            QFile::setPermissions(m_folder, m_permissions);
        else if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    bool ok() const { return m_ok; }
    QString how() const { return m_how; }

private:
    static bool run(const QStringList& arguments)
    {
        QProcess p;
        p.start(QStringLiteral("mount"), arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_folder;
    QString m_how;
    QFile::Permissions m_permissions;
    bool m_ok = false;
    bool m_mounted = false;
};

} // namespace

class TestRobust : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        int code = -100; // -100: did not end in time
        QString out;
        QString err;
    };

    QTemporaryDir* m_dir = nullptr;
    QString m_root, m_work, m_pics, m_out, m_bin, m_record;
    QString m_ffmpeg; // the real one
    QProcessEnvironment m_env;
    Tree m_before;
    // Paths (relative to the sandbox) a run may change; everything else must stay as it was.
    QStringList m_mayChange;

    QString path(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

    QString picture(const QString& relative, int w, int h, int seed)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        savePicture(p, w, h, seed);
        return p;
    }
    QString fileWith(const QString& relative, const QByteArray& bytes)
    {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        writeFile(p, bytes);
        return p;
    }

    // An "ffmpeg" first on PATH that runs the given shell lines and then the real ffmpeg with extra arguments.
    void wrapEncoder(const QByteArray& lines, const QByteArray& extraArguments = {})
    {
        const QString wrapper = m_bin + QStringLiteral("/ffmpeg");
        QVERIFY(writeFile(wrapper,
                          "#!/bin/sh\n" + lines + "\nexec " + shQuoted(m_ffmpeg) + ' ' + extraArguments + " \"$@\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_env.insert(QStringLiteral("PATH"), m_bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    }
    // Keeps a copy of the encoder script, which the run deletes at its end.
    QByteArray keepScript() const { return "cp jpg2avi.sh " + shQuoted(m_record + QStringLiteral("/script.sh")); }

    QProcess* startCli(const QStringList& arguments, const QString& program = {})
    {
        auto* p = new QProcess(this);
        p->setProcessEnvironment(m_env);
        p->setWorkingDirectory(m_root);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(program.isEmpty() ? binDir() + QStringLiteral("/pictoreel-cli") : program, arguments);
        return p;
    }
    static Result finish(QProcess* p)
    {
        Result r;
        if (p->waitForFinished(300000) && p->exitStatus() == QProcess::NormalExit)
            r.code = p->exitCode();
        r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p->readAllStandardError());
        p->deleteLater();
        return r;
    }
    Result cli(const QStringList& arguments, const QString& program = {})
    {
        return finish(startCli(arguments, program));
    }

    void previousVideo(const QString& folder)
    {
        QVERIFY(writeFile(folder + QStringLiteral("/video.mp4"), "the previous video"));
    }
    void takeSnapshot(const QStringList& mayChange = {})
    {
        m_mayChange = mayChange;
        m_before = snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")});
    }
    // Nothing but the allowed paths changed; the work folder holds its lock and an empty frame folder only; no
    // process the run started is still there.
    void expectCleanEnd()
    {
        const QStringList changed = changes(
            m_before, snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")}),
            m_mayChange);
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        const QStringList left =
            QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : left)
            QVERIFY2(name == QLatin1String("pictoreel.lock") || name == QLatin1String("temp"), qPrintable(name));
        QVERIFY(QDir(m_work + QStringLiteral("/temp"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                    .isEmpty());
        QStringList running;
        for (int i = 0; i < 30; ++i) {
            running = processesUsing(m_root);
            if (running.isEmpty())
                break;
            QThread::msleep(100);
        }
        QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
    }
    // After a failure: a plain run now works and replaces the earlier video.
    void expectNextRunWorks(const QString& outputFolder)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("TEMP"), m_work);
        const QByteArray earlier = sha1Of(outputFolder + QStringLiteral("/video.mp4"));
        const Result r = cli({"--fast", "2", "--output-dir", outputFolder, picture("next/n1.png", 64, 48, 7),
                              picture("next/n2.png", 64, 48, 8)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(probe(outputFolder + QStringLiteral("/video.mp4")).frames, 2);
        QVERIFY(sha1Of(outputFolder + QStringLiteral("/video.mp4")) != earlier);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(binDir() + QStringLiteral("/pictoreel-cli")).isExecutable(),
                 "PICTOREEL_BIN_DIR must hold pictoreel-cli");
        m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY2(!m_ffmpeg.isEmpty(), "ffmpeg must be installed");
        ::umask(022);
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        m_root = m_dir->path();
        for (const char* sub : {"work", "pics", "out", "bin", "record"})
            QVERIFY(QDir(m_root).mkdir(QLatin1String(sub)));
        m_work = path(QStringLiteral("work"));
        m_pics = path(QStringLiteral("pics"));
        m_out = path(QStringLiteral("out"));
        m_bin = path(QStringLiteral("bin"));
        m_record = path(QStringLiteral("record"));
        QVERIFY(QFile::setPermissions(m_work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("TEMP"), m_work);
        m_mayChange.clear();
    }
    void cleanup()
    {
        // Names that are not UTF-8 are beyond QDir's reach.
        if (!m_dir->remove())
            QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_root});
        delete m_dir;
        m_dir = nullptr;
    }

    // Broken, empty, disguised and oversized pictures among good ones: the good ones all make frames, in order,
    // and every bad one is named with the converter's reason.
    void badPicturesInARun()
    {
        QDir suite(qEnvironmentVariable("PICTOREEL_PNGSUITE"));
        const QStringList corrupt = suite.entryList({QStringLiteral("x*.png")}, QDir::Files, QDir::Name);
        QVERIFY(corrupt.size() >= 14);
        QDir().mkpath(path(QStringLiteral("pics/suite")));
        for (const QString& name : corrupt)
            QVERIFY(QFile::copy(suite.filePath(name), path(QStringLiteral("pics/suite/") + name)));

        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(texturedPicture(96, 64, 5).save(&buffer, "PNG"));
        }
        QImage deep = texturedPicture(80, 60, 6).convertToFormat(QImage::Format_RGBA64);
        deep.setPixelColor(0, 0, QColor(10, 20, 30, 40));
        QVERIFY(deep.save(path(QStringLiteral("pics/deep16.png"))));
        QVERIFY(savePicture(path(QStringLiteral("pics/photo.png")), 90, 60, 8, "JPEG"));
        QVERIFY(savePicture(path(QStringLiteral("pics/bitmap.png")), 70, 50, 9, "BMP"));
        const QByteArray gif = QByteArray::fromHex(
            "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

        struct Bad
        {
            QString path;
            QString reason; // a part of the converter's reason
        };
        QList<Bad> bad;
        for (const QString& name : corrupt)
            bad.append({path(QStringLiteral("pics/suite/") + name), {}});
        for (const qsizetype cut : {qsizetype(8), qsizetype(33), png.size() / 2})
            bad.append({fileWith(QStringLiteral("pics/cut-%1.png").arg(cut), png.left(cut)), {}});
        bad.append({fileWith(QStringLiteral("pics/empty.png"), {}), QStringLiteral("empty")});
        bad.append({fileWith(QStringLiteral("pics/notes.png"), "shopping list\n"),
                    QStringLiteral("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture")});
        const QByteArray huge = pngClaiming(100000, 100000);
        QVERIFY(huge.size() < 400);
        bad.append({fileWith(QStringLiteral("pics/huge.png"), huge), QStringLiteral("too large")});
        bad.append({fileWith(QStringLiteral("pics/anim.png"), gif),
                    QStringLiteral("not a PNG, JPEG, BMP, HEIC, AVIF, WebP or TIFF picture")});

        const QStringList good{picture(QStringLiteral("pics/first.png"), 96, 64, 1),
                               path(QStringLiteral("pics/deep16.png")), path(QStringLiteral("pics/photo.png")),
                               path(QStringLiteral("pics/bitmap.png")),
                               picture(QStringLiteral("pics/last.png"), 96, 64, 2)};
        // Good and bad interleaved, so a failure in the middle must not cost the pictures after it.
        QStringList arguments{"--fast", "5", "--output-dir", m_out, "--", good[0]};
        for (int i = 0; i < bad.size(); ++i) {
            arguments << bad[i].path;
            if (i % 5 == 4 && 1 + i / 5 < good.size() - 1)
                arguments << good[1 + i / 5];
        }
        for (const QString& g : good.mid(1))
            if (!arguments.contains(g))
                arguments << g;
        previousVideo(m_out);
        takeSnapshot({QStringLiteral("out/video.mp4")});

        const Result r = cli(arguments);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, m_out + QStringLiteral("/video.mp4\n"));
        const Probe v = probe(m_out + QStringLiteral("/video.mp4"));
        QCOMPARE(v.codec, QStringLiteral("h264"));
        QCOMPARE(v.frames, int(good.size()));
        QCOMPARE(QSize(v.width, v.height), QSize(96, 64));

        const qsizetype section = r.err.indexOf(kLeftOut);
        QVERIFY2(section >= 0, qPrintable(r.err));
        const QStringList named = r.err.mid(section + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(named.size(), bad.size());
        for (int i = 0; i < bad.size(); ++i) {
            // One line each, in the order given: the picture, then why.
            QVERIFY2(named[i].startsWith(bad[i].path + QStringLiteral(": ")), qPrintable(named[i]));
            QVERIFY2(named[i].size() > bad[i].path.size() + 4, qPrintable(named[i]));
            QVERIFY2(named[i].contains(bad[i].reason), qPrintable(named[i]));
        }
        for (const QString& g : good)
            QVERIFY2(!r.err.mid(section).contains(g), qPrintable(g));
        expectCleanEnd();
    }

    // Names that mean something to a shell, to ffmpeg or to a command line, in the pictures' folder, their names
    // and the output folder (given relative to the current folder).
    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("spaces") << QStringLiteral("my holiday  2024 ");
        QTest::newRow("both quotes") << QStringLiteral("say \"cheese\" it's");
        QTest::newRow("command substitution") << QStringLiteral("$(touch pwned)");
        QTest::newRow("backticks") << QStringLiteral("`touch pwned`");
        QTest::newRow("semicolon") << QStringLiteral("a; touch pwned; b");
        QTest::newRow("newline") << QStringLiteral("two\nlines");
        QTest::newRow("leading dash") << QStringLiteral("-y -i x");
        QTest::newRow("percent") << QStringLiteral("100% %d %s %n");
        QTest::newRow("non-ASCII") << QStringLiteral("Größe – 日本 ☃");
        QTest::newRow("glob and backslash") << QStringLiteral("*?[a] \\n \\");
        QTest::newRow("protocol-like") << QStringLiteral("file:x|pipe:1");
    }
    void hostileNames()
    {
        QFETCH(QString, name);
        wrapEncoder(keepScript());
        const QString folder = QStringLiteral("pics/") + name;
        const QString first = picture(folder + QLatin1Char('/') + name + QStringLiteral(".png"), 64, 48, 1);
        const QString second = picture(folder + QStringLiteral("/-") + name + QStringLiteral(".png"), 48, 64, 2);
        const QString broken = fileWith(folder + QLatin1Char('/') + name + QStringLiteral(" broken.png"),
                                        QByteArray("\x89PNG\r\n\x1a\n", 8));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out/") + name)));
        const QString video = path(QStringLiteral("out/") + name + QStringLiteral("/video.mp4"));
        takeSnapshot({QStringLiteral("out/") + name + QStringLiteral("/video.mp4")});

        // The output folder relative to the current folder; pictures absolute and relative.
        const Result r = cli({"--fast", "2", "--output-dir", QStringLiteral("out/") + name, "--", first, broken,
                              folder + QStringLiteral("/-") + name + QStringLiteral(".png")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, video + QLatin1Char('\n'));
        const Probe v = probe(video);
        QCOMPARE(v.frames, 2);
        QCOMPARE(QSize(v.width, v.height), QSize(64, 48));
        // The broken one is named on one line, once.
        const QStringList named =
            r.err.mid(r.err.indexOf(kLeftOut) + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(named.size(), 1);
        QVERIFY2(named[0].startsWith(oneLine(broken) + QStringLiteral(": ")), qPrintable(named[0]));
        QCOMPARE(named[0].count(oneLine(name) + QStringLiteral(" broken.png")), 1);
        QVERIFY(QFileInfo(second).isFile());

        // The script that ran: two lines, and none of the user's names in it.
        const QByteArray script = readAll(m_record + QStringLiteral("/script.sh"));
        QCOMPARE(script.count('\n'), 2);
        QVERIFY2(!script.contains(name.toUtf8()), script.constData());
        QVERIFY2(script.contains(" 'jpg2avi.out/video.mp4'"), script.constData());
        expectCleanEnd();
    }

    // The window's output folder typed as a relative path: it is taken from the current folder, and the run names
    // the real place.
    void relativeOutputFolderInTheWindow()
    {
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root));
        FakeInputs inputs;
        inputs.slow = false;
        inputs.picturesPerSecond = QStringLiteral("2");
        inputs.outputFolder = QStringLiteral("out");
        inputs.pictures = {picture(QStringLiteral("pics/a.png"), 64, 48, 1)};
        RunEnvironment environment;
        environment.programFolder = binDir();
        environment.workRoot = m_work;
        environment.pollIntervalMs = 10;
        RecordingReporter reporter;
        bool busy = false;
        takeSnapshot({QStringLiteral("out/video.mp4")});
        const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
        QDir::setCurrent(previous);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.videoPath, m_out + QStringLiteral("/video.mp4"));
        QCOMPARE(probe(outcome.videoPath).frames, 1);
        expectCleanEnd();
    }

    // Bytes that are not UTF-8 cannot be carried through the program's text unchanged: such a name is refused
    // before anything is done, and shown with the bytes escaped.
    void undecodableNames_data()
    {
        QTest::addColumn<bool>("asOutputFolder");
        QTest::newRow("picture") << false;
        QTest::newRow("output folder") << true;
    }
    void undecodableNames()
    {
        QFETCH(bool, asOutputFolder);
        const QByteArray raw = QFile::encodeName(m_pics) + "/bad\xff\xfe";
        const QString good = picture(QStringLiteral("pics/good.png"), 32, 32, 1);
        if (asOutputFolder) {
            QCOMPARE(::mkdir(raw.constData(), 0755), 0);
        } else {
            const QByteArray png = readAll(good);
            const int fd = ::open((raw + ".png").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
            ::close(fd);
        }
        // The picture is reached through a link in a private folder, which must be gone at the end.
        m_env.insert(QStringLiteral("TMPDIR"), m_record);
        takeSnapshot(asOutputFolder ? QStringList() : QStringList{QStringLiteral("out/video.mp4")});
        // The program gets the bytes exactly as a shell would pass them.
        const QString script =
            asOutputFolder
                ? QStringLiteral("exec \"$0\" --output-dir \"$(printf 'pics/bad\\377\\376')\" \"$1\"")
                : QStringLiteral("exec \"$0\" --fast 2 --output-dir out \"$1\" \"$(printf 'pics/bad\\377\\376.png')\"");
        const Result r = cli({QStringLiteral("-c"), script, binDir() + QStringLiteral("/pictoreel-cli"), good},
                             QStringLiteral("/bin/sh"));
        if (asOutputFolder) {
            QCOMPARE(r.code, 2);
            QVERIFY(r.out.isEmpty());
            QVERIFY2(r.err.contains(QStringLiteral("bad\\xff\\xfe")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("is not valid UTF-8 text")), qPrintable(r.err));
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
            QVERIFY(QDir(m_work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        } else {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QCOMPARE(r.out.trimmed(), m_out + QStringLiteral("/video.mp4"));
            QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2);
        }
        expectCleanEnd();
        QVERIFY(
            QDir(m_record).entryList({QStringLiteral("pictoreel-cli-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }

    void encoderMissingFromPath()
    {
        m_env.insert(QStringLiteral("PATH"), m_bin); // no ffmpeg there
        previousVideo(m_out);
        const QString a = picture("pics/a.png", 64, 48, 1);
        takeSnapshot();
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The encoder \"ffmpeg\" was not found. Please install ffmpeg.")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Processing: a.png")), qPrintable(r.err)); // nothing converted
        expectCleanEnd();
        expectNextRunWorks(m_out);
    }

    void converterUnusable_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "missing"
                                 << "/pictoreel-convert is missing.";
        QTest::newRow("not executable") << "not executable"
                                        << "/pictoreel-convert cannot be run: it is not an executable file.";
        QTest::newRow("a folder") << "folder"
                                  << "/pictoreel-convert cannot be run: it is not an executable file.";
    }
    void converterUnusable()
    {
        QFETCH(QString, state);
        QFETCH(QString, message);
        // A copy of the program in a folder of its own, where its converter is not as it should be.
        const QString app = path(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::copy(binDir() + QStringLiteral("/pictoreel-cli"), app + QStringLiteral("/pictoreel-cli")));
        const QString converter = app + QStringLiteral("/pictoreel-convert");
        if (state == QLatin1String("not executable")) {
            QVERIFY(QFile::copy(binDir() + QStringLiteral("/pictoreel-convert"), converter));
            QVERIFY(QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        } else if (state == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(converter));
        }
        previousVideo(m_out);
        const QString a = picture("pics/a.png", 64, 48, 1);
        takeSnapshot();
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a}, app + "/pictoreel-cli");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\nThe picture converter ") + app + message),
                 qPrintable(r.err));
        expectCleanEnd();
        expectNextRunWorks(m_out);
    }

    void workFolderNotWritable_data()
    {
        QTest::addColumn<QString>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("work root") << "work"
                                   << "cannot be used: ";
        // A "temp" folder of the user's in the work root is not the run's: the video is made in a folder of the
        // run's own.
        QTest::newRow("a read-only temp folder in it") << "work/temp"
                                                       << "";
    }
    void workFolderNotWritable()
    {
        QFETCH(QString, readOnly);
        QFETCH(QString, message);
        QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp")));
        previousVideo(m_out);
        const QString a = picture("pics/a.png", 64, 48, 1);
        {
            ReadOnlyFolder guard(path(readOnly));
            if (!guard.ok())
                QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here (%1)").arg(guard.how())));
            takeSnapshot();
            if (message.isEmpty())
                m_mayChange << QStringLiteral("out/video.mp4");
            const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
            if (message.isEmpty()) {
                QVERIFY2(r.code == 0, qPrintable(r.err));
                QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 1);
            } else {
                QCOMPARE(r.code, 1);
                QVERIFY2(r.err.contains(message), qPrintable(r.err));
                QVERIFY2(r.err.contains(QStringLiteral("The work folder ") + m_work), qPrintable(r.err));
            }
            expectCleanEnd();
        }
        expectNextRunWorks(m_out);
    }

    void outputFolderNotWritable()
    {
        previousVideo(m_out);
        const QString a = picture("pics/a.png", 64, 48, 1);
        {
            ReadOnlyFolder guard(m_out);
            if (!guard.ok())
                QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here (%1)").arg(guard.how())));
            takeSnapshot();
            const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("Cannot write into the folder ") + m_out + QStringLiteral(": ")),
                     qPrintable(r.err));
            // Refused before any picture was converted.
            QVERIFY2(!r.err.contains(QStringLiteral("Processing: a.png")), qPrintable(r.err));
            expectCleanEnd();
        }
        expectNextRunWorks(m_out);
    }

    // The output folder is renamed away while ffmpeg starts: the video cannot be made, and the earlier one
    // travels with its folder, unharmed, with nothing of the run left beside it.
    void outputFolderVanishesWhileEncoding_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("renamed") << false;
        QTest::newRow("removed") << true;
    }
    void outputFolderVanishesWhileEncoding()
    {
        QFETCH(bool, removed);
        const QString moved = path(QStringLiteral("out-moved"));
        wrapEncoder(removed ? "rm -rf " + shQuoted(m_out) : "mv " + shQuoted(m_out) + ' ' + shQuoted(moved));
        previousVideo(m_out);
        const QString a = picture("pics/a.png", 64, 48, 1);
        takeSnapshot({QStringLiteral("out"), QStringLiteral("out/video.mp4"), QStringLiteral("out-moved"),
                      QStringLiteral("out-moved/video.mp4")});
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The folder ") + m_out +
                                QStringLiteral(" was removed or renamed during the run.")),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(m_out));
        if (!removed) {
            QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{QStringLiteral("video.mp4")});
            QCOMPARE(readAll(moved + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
        }
        expectCleanEnd();
        QVERIFY(QDir().mkdir(m_out));
        expectNextRunWorks(m_out);
    }

    // The same while the pictures are converted, in the window's run.
    void outputFolderVanishesWhileConverting()
    {
        previousVideo(m_out);
        FakeInputs inputs;
        inputs.slow = false;
        inputs.outputFolder = m_out;
        inputs.pictures = {picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2)};
        RunEnvironment environment;
        environment.programFolder = binDir();
        environment.workRoot = m_work;
        environment.pollIntervalMs = 10;
        RecordingReporter reporter;
        const QString moved = path(QStringLiteral("out-moved"));
        reporter.onProgress = [&] {
            if (reporter.progressText() == QLatin1String("Processing: b.png") && QFile::exists(m_out))
                QVERIFY(QDir().rename(m_out, moved));
        };
        takeSnapshot({QStringLiteral("out"), QStringLiteral("out/video.mp4"), QStringLiteral("out-moved"),
                      QStringLiteral("out-moved/video.mp4")});
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
        reporter.onProgress = nullptr;
        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QCOMPARE(reporter.messages, QStringList{QStringLiteral("The video could not be made.\nThe folder ") + m_out +
                                                QStringLiteral(" was removed or renamed during the run.")});
        QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("video.mp4")});
        QCOMPARE(readAll(moved + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
        expectCleanEnd();
    }

    // ffmpeg ended by a signal halfway through the video.
    void encoderKilled_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("message");
        QTest::newRow("SIGKILL") << int(SIGKILL) << QStringLiteral("ffmpeg was stopped by signal 9 (Killed).");
        // ffmpeg catches this one, closes its file and ends with 255.
        QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("ffmpeg was interrupted by a signal.");
    }
    void encoderKilled()
    {
        QFETCH(int, signal);
        QFETCH(QString, message);
        // The real ffmpeg under the wrapper's process number, reading its frames in real time (-re): slow enough.
        const QString pidFile = m_record + QStringLiteral("/ffmpeg.pid");
        wrapEncoder("echo $$ > " + shQuoted(pidFile), "-re");
        previousVideo(m_out);
        QStringList pictures;
        for (int i = 0; i < 6; ++i)
            pictures << picture(QStringLiteral("pics/p%1.png").arg(i), 160, 120, i);
        takeSnapshot();
        QProcess* run = startCli(QStringList{"--fast", "1", "--output-dir", m_out} + pictures);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(pidFile).trimmed().toInt() > 0, 120000);
        const pid_t encoder = pid_t(readAll(pidFile).trimmed().toInt());
        QThread::msleep(1500); // ffmpeg is writing by now
        QCOMPARE(::kill(encoder, signal), 0);
        const Result r = finish(run);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\n") + message), qPrintable(r.err));
        QCOMPARE(readAll(m_out + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
        expectCleanEnd();
        expectNextRunWorks(m_out);
    }

    // The output folder's disk fills up while ffmpeg writes.
    void diskFullWhileEncoding()
    {
        const QString disk = path(QStringLiteral("small"));
        QVERIFY(QDir().mkdir(disk));
        SmallDisk mount(disk, QStringLiteral("2m"));
        if (!mount.ok())
            QSKIP(qPrintable(QStringLiteral("mounting a 2 MB tmpfs is not allowed here (%1); the full disk is not "
                                            "tested")
                                 .arg(mount.error())));
        QVERIFY(writeFile(disk + QStringLiteral("/video.mp4"), QByteArray(300 * 1024, 'v')));
        const qint64 freeBefore = QStorageInfo(disk).bytesFree();
        // Noise at the highest quality: far more than 2 MB of video.
        QStringList pictures;
        for (int i = 0; i < 8; ++i) {
            pictures << path(QStringLiteral("pics/noise%1.png").arg(i));
            QVERIFY(noisePicture(640, 480, quint32(i + 1)).save(pictures.last()));
        }
        takeSnapshot();
        const Result r = cli(QStringList{"--fast", "4", "--quality", "100", "--output-dir", disk} + pictures);
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\nffmpeg: ")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("No space left on device")), qPrintable(r.err));
        QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("video.mp4")});
        QCOMPARE(readAll(disk + QStringLiteral("/video.mp4")), QByteArray(300 * 1024, 'v'));
        QCOMPARE(QStorageInfo(disk).bytesFree(), freeBefore);
        expectCleanEnd();
        expectNextRunWorks(disk);
    }

    // The work folder's disk fills up (a small tmpfs as work root): while the pictures are converted (the converter
    // says so with its own status), or while the frames are redrawn to the common size. The run stops at once: no
    // video of the pictures that still fitted, the earlier video kept, the work files gone. Frames are files only
    // where the frame size is not known before the conversion: a WebP first, whose header is not read here.
    void workFolderFull_data()
    {
        QTest::addColumn<bool>("whileRedrawing");
        QTest::newRow("converting") << false;
        QTest::newRow("redrawing") << true;
    }
    void workFolderFull()
    {
        QFETCH(bool, whileRedrawing);
        if (QImageReader::supportedImageFormats().contains("webp"))
            QSKIP("Qt reads WebP headers here: the frames would go straight to the encoder, and the work folder "
                  "would hold none");
        QStringList pictures{path(QStringLiteral("pics/first.webp"))};
        QVERIFY(saveWebp(noisePicture(160, 120, 99), pictures.last()));
        if (whileRedrawing) {
            // Small frames that fit, each redrawn far larger by the one large (and flat, so small) picture.
            QImage flat(2400, 1800, QImage::Format_RGB32);
            flat.fill(Qt::darkCyan);
            pictures << path(QStringLiteral("pics/large.png"));
            QVERIFY(flat.save(pictures.last()));
            for (int i = 0; i < 7; ++i) {
                pictures << path(QStringLiteral("pics/small%1.png").arg(i));
                QVERIFY(noisePicture(160, 120, quint32(i + 1)).save(pictures.last()));
            }
        } else {
            for (int i = 0; i < 19; ++i) {
                pictures << path(QStringLiteral("pics/noise%1.png").arg(i));
                QVERIFY(noisePicture(640, 480, quint32(i + 1)).save(pictures.last()));
            }
        }
        SmallDisk mount(m_work, QStringLiteral("2m"));
        if (!mount.ok())
            QSKIP(qPrintable(QStringLiteral("mounting a 2 MB tmpfs is not allowed here (%1); the full work folder is "
                                            "not tested")
                                 .arg(mount.error())));
        QVERIFY(QFile::setPermissions(m_work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const qint64 freeBefore = QStorageInfo(m_work).bytesFree();
        previousVideo(m_out);
        takeSnapshot();
        const Result r = cli(QStringList{"--fast", "4", "--output-dir", m_out} + pictures);
        QVERIFY2(r.code == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\nThe work folder ") + m_work +
                                QStringLiteral(" is full: No space left on device.")),
                 qPrintable(r.err));
        // Stopped at the first picture that found no room: the ones after it were not tried.
        QVERIFY2(!r.err.contains(pictures.last() + QStringLiteral(": ")), qPrintable(r.err));
        if (whileRedrawing)
            QVERIFY2(QRegularExpression(QStringLiteral("GDI\\+ Error:7 \\(") + QRegularExpression::escape(m_work) +
                                        QStringLiteral("/pictoreel-run-\\w{6}/temp: No space left on device\\)"))
                         .match(r.err)
                         .hasMatch(),
                     qPrintable(r.err));
        QCOMPARE(readAll(m_out + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
        expectCleanEnd();
        // The lock file stays; everything else the run wrote is gone.
        QVERIFY(QStorageInfo(m_work).bytesFree() >= freeBefore - 8192);
    }

    // A named pipe, a device or a folder given as a picture is skipped at once (a pipe would block a reader for
    // ever, a device never ends), named with the reason, and the other pictures make the video. pictoreel-cli takes
    // a folder as a folder of pictures; the window's list can hold one as a picture, so that case runs as the window's
    // run.
    void specialFilesAsPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("device") << "device";
        QTest::newRow("folder, in the window's run") << "folder";
    }
    void specialFilesAsPictures()
    {
        QFETCH(QString, kind);
        QString special = path(QStringLiteral("pics/x.png"));
        if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0644), 0);
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(special));
        else
            special = QStringLiteral("/dev/zero");
        const QStringList pictures{picture("pics/a.png", 64, 48, 1), special, picture("pics/c.png", 64, 48, 3)};
        takeSnapshot({QStringLiteral("out/video.mp4")});
        QStringList skipped;
        if (kind == QLatin1String("folder")) {
            FakeInputs inputs;
            inputs.slow = false;
            inputs.outputFolder = m_out;
            inputs.pictures = pictures;
            RunEnvironment environment;
            environment.programFolder = binDir();
            environment.workRoot = m_work;
            RecordingReporter reporter;
            bool busy = false;
            const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
            skipped = outcome.skipped;
        } else {
            const Result r = cli(QStringList{"--fast", "2", "--output-dir", m_out} + pictures);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            skipped = r.err.mid(r.err.indexOf(kLeftOut) + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2);
        QCOMPARE(skipped, QStringList{special + QStringLiteral(": not a regular file")});
        expectCleanEnd();
    }

    // A folder named video.mp4 where the video goes: refused before any picture is converted, not after encoding.
    void outputIsAFolder()
    {
        const QString taken = m_out + QStringLiteral("/video.mp4");
        QVERIFY(QDir().mkdir(taken));
        const QString a = picture("pics/a.png", 64, 48, 1);
        takeSnapshot();
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\n") + taken +
                                QStringLiteral(" is a folder. Please remove or rename it, or choose another folder.")),
                 qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("Processing: a.png")), qPrintable(r.err));
        expectCleanEnd();
        QVERIFY(QDir().rmdir(taken));
        expectNextRunWorks(m_out);
    }

    // Two programs start a run on the same work folder at the same moment: one makes its video, the other is
    // turned away without touching the first one's frames or its own output folder.
    void twoRunsAtOnce()
    {
        wrapEncoder({}, "-re"); // each encoding lasts about four seconds
        QVERIFY(QDir().mkdir(path(QStringLiteral("out2"))));
        QStringList pictures;
        for (int i = 0; i < 4; ++i)
            pictures << picture(QStringLiteral("pics/p%1.png").arg(i), 96, 64, i);
        takeSnapshot({QStringLiteral("out/video.mp4"), QStringLiteral("out2/video.mp4")});
        QProcess* one = startCli(QStringList{"--fast", "1", "--output-dir", m_out} + pictures);
        QProcess* two = startCli(QStringList{"--fast", "1", "--output-dir", path(QStringLiteral("out2"))} + pictures);
        const Result r1 = finish(one);
        const Result r2 = finish(two);
        QVERIFY2((r1.code == 0) != (r2.code == 0), qPrintable(r1.err + r2.err));
        const Result& refused = r1.code == 0 ? r2 : r1;
        const QString made = r1.code == 0 ? m_out : path(QStringLiteral("out2"));
        const QString untouched = r1.code == 0 ? path(QStringLiteral("out2")) : m_out;
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains(VideoRun::workFolderBusyMessage(m_work)), qPrintable(refused.err));
        QCOMPARE(probe(made + QStringLiteral("/video.mp4")).frames, 4);
        QVERIFY(QDir(untouched).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        expectCleanEnd();
        expectNextRunWorks(untouched);
    }

    // TEMP holds files of the user's with the names a run once gave its own (a "temp" folder with image1.jpg,
    // jpg2avi.log, a folder jpg2avi.sh), and the video's folder an old ".video-old.mp4": the run works in a folder
    // of its own and leaves every one of them byte for byte. A relative TEMP is taken from the current folder.
    void tempWithTheUsersOwnFiles_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute TEMP") << false;
        QTest::newRow("relative TEMP") << true;
    }
    void tempWithTheUsersOwnFiles()
    {
        QFETCH(bool, relative);
        if (relative)
            m_env.insert(QStringLiteral("TEMP"), QStringLiteral("work"));
        QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp/sub")));
        QVERIFY(QDir().mkpath(m_work + QStringLiteral("/jpg2avi.sh")));
        const QStringList own{QStringLiteral("temp/notes.txt"),   QStringLiteral("temp/holiday.png"),
                              QStringLiteral("temp/sub/x.jpg"),   QStringLiteral("temp/image1.jpg"),
                              QStringLiteral("temp/image_1.jpg"), QStringLiteral("notes.txt"),
                              QStringLiteral("jpg2avi.log"),      QStringLiteral("jpg2avi.tmp")};
        for (const QString& name : own)
            QVERIFY(writeFile(m_work + QLatin1Char('/') + name, name.toUtf8()));
        const QString oldPartial = m_out + QStringLiteral("/.video-old.mp4");
        QVERIFY(writeFile(oldPartial, "the user's"));
        {
            QFile f(oldPartial);
            QVERIFY(f.open(QIODevice::ReadWrite) &&
                    f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const QString a = picture("pics/a.png", 64, 48, 1);
        const QString b = picture("pics/b.png", 64, 48, 2);
        const Tree workBefore = snapshot(m_work, {QStringLiteral("pictoreel.lock")});
        takeSnapshot({QStringLiteral("out/video.mp4")});
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a, b});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2);
        const QStringList changed =
            changes(workBefore, snapshot(m_work, {QStringLiteral("pictoreel.lock")}), QStringList());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        QCOMPARE(readAll(oldPartial), QByteArray("the user's"));
        const QStringList elsewhere = changes(
            m_before, snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")}),
            m_mayChange);
        QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere.join(QLatin1Char('\n'))));
    }

    // A video saved among the run's own files would be cleared away with them: refused before any conversion.
    void outputFolderInsideTheWorkFolder_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("the work folder") << "work";
        QTest::newRow("the frame folder") << "work/temp";
        QTest::newRow("a folder below it, through a link") << "link/temp/deeper";
    }
    void outputFolderInsideTheWorkFolder()
    {
        QFETCH(QString, output);
        QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp/deeper")));
        QVERIFY(QFile::link(m_work, path(QStringLiteral("link"))));
        QVERIFY(writeFile(m_work + QStringLiteral("/temp/video.mp4"), "the user's"));
        const Result r = cli({"--fast", "2", "--output-dir", path(output), picture("pics/a.png", 64, 48, 1)});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("The video cannot be saved inside the work folder ") + m_work +
                                QStringLiteral(". Please choose another folder.")),
                 qPrintable(r.err));
        QCOMPARE(QDir(m_work + QStringLiteral("/temp"))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("deeper"), QStringLiteral("video.mp4")}));
        QVERIFY(QDir(m_work + QStringLiteral("/temp/deeper"))
                    .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pictoreel.lock")});
    }

    // A run killed outright (SIGKILL: no clearing up at all) while its encoder runs, in a fresh work folder (the
    // private folder's name is taken by a file) and with a picture whose name is not UTF-8 (reached through the
    // links folder): its work folder with its own folder and frames, the links folder and its partial video's
    // folder stay behind. The next run removes every one of them, recognised by our marker, and leaves the user's
    // folders and files with names like ours.
    void debrisOfAKilledRun()
    {
        const QString tmp = path(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        m_env.remove(QStringLiteral("TEMP"));
        m_env.insert(QStringLiteral("TMPDIR"), tmp);
        const QString privateName = QStringLiteral("pictoreel-") + QString::number(::geteuid());
        QVERIFY(writeFile(tmp + QLatin1Char('/') + privateName, "a file at the private folder's name"));
        const QStringList usersFolders{tmp + QLatin1Char('/') + privateName + QStringLiteral("-mine00"),
                                       tmp + QStringLiteral("/pictoreel-cli-mine00"),
                                       m_out + QStringLiteral("/.pictoreel-mine00")};
        for (const QString& folder : usersFolders)
            QVERIFY(QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/keep.txt"), "the user's"));
        QVERIFY(writeFile(m_out + QStringLiteral("/.video-cafe.mp4"), "the user's"));
        previousVideo(m_out);

        const QString pidFile = m_record + QStringLiteral("/ffmpeg.pid");
        wrapEncoder("echo $$ > " + shQuoted(pidFile), "-re");
        QStringList pictures;
        for (int i = 0; i < 6; ++i)
            pictures << picture(QStringLiteral("pics/p%1.png").arg(i), 160, 120, i);
        const QByteArray png = readAll(pictures.first());
        const int fd = ::open((QFile::encodeName(m_pics) + "/bad\xff.png").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
        ::close(fd);
        const QString script = QStringLiteral("exec \"$0\" --fast 1 --output-dir out \"$@\" \"$(printf "
                                              "'pics/bad\\377.png')\"");
        QProcess* run =
            startCli(QStringList{QStringLiteral("-c"), script, binDir() + QStringLiteral("/pictoreel-cli")} + pictures,
                     QStringLiteral("/bin/sh"));
        QTRY_VERIFY_WITH_TIMEOUT(readAll(pidFile).trimmed().toInt() > 0, 120000);
        QThread::msleep(1500); // frames are made and ffmpeg is writing by now
        QCOMPARE(::kill(pid_t(run->processId()), SIGKILL), 0);
        QVERIFY(run->waitForFinished(10000));
        delete run;
        // The converters and ffmpeg outlive it (each in a group of its own): they go too, as after a power loss.
        QStringList orphans;
        for (int attempt = 0; attempt < 50 && !(orphans = processesUsing(m_root)).isEmpty(); ++attempt) {
            for (const QString& orphan : std::as_const(orphans))
                ::kill(pid_t(orphan.section(QLatin1Char(' '), 0, 0).toInt()), SIGKILL);
            QThread::msleep(100);
        }
        QVERIFY2(orphans.isEmpty(), qPrintable(orphans.join(QLatin1Char('\n'))));

        const auto entries = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                          QDir::Name);
        };
        const QStringList leftInTmp = entries(tmp);
        const QStringList leftInOut = entries(m_out);
        QCOMPARE(leftInTmp.size(), 5); // the file, the user's two folders, the work folder, the links folder
        QCOMPARE(leftInOut.size(), 4); // the video, the user's two, the partial video's folder

        wrapEncoder({});
        const Result r = cli({"--fast", "2", "--output-dir", m_out, picture("next/n1.png", 64, 48, 7)});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 1);
        QCOMPARE(entries(tmp), (QStringList{privateName, privateName + QStringLiteral("-mine00"),
                                            QStringLiteral("pictoreel-cli-mine00")}));
        QCOMPARE(entries(m_out), (QStringList{QStringLiteral(".pictoreel-mine00"), QStringLiteral(".video-cafe.mp4"),
                                              QStringLiteral("video.mp4")}));
        for (const QString& folder : usersFolders)
            QCOMPARE(readAll(folder + QStringLiteral("/keep.txt")), QByteArray("the user's"));
        QCOMPARE(readAll(m_out + QStringLiteral("/.video-cafe.mp4")), QByteArray("the user's"));
    }

    // The video's folder is shared with another user (writable by the group and others, no sticky bit), who renames
    // every folder the run makes there away and puts a link to a folder of the victim's in its place, as soon as it
    // appears. ffmpeg writes through the run's own descriptor of its folder, never through the name: nothing is
    // written through the link, and the video is made.
    void sharedOutputFolderWithARival()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as a second user");
        const QString rival = QStringLiteral("pictoreel-rival");
        bool added = false;
        if (QProcess::execute(QStringLiteral("id"), {QStringLiteral("-u"), rival}) != 0) {
            added = QProcess::execute(QStringLiteral("useradd"),
                                      {QStringLiteral("-r"), QStringLiteral("-M"), QStringLiteral("-s"),
                                       QStringLiteral("/bin/false"), rival}) == 0;
            if (!added)
                QSKIP("useradd does not work here");
        }
        struct RemoveUser
        {
            QString name;
            bool added;
            ~RemoveUser()
            {
                if (added)
                    QProcess::execute(QStringLiteral("userdel"), {name});
            }
        } removeUser{rival, added};
        QVERIFY(::chmod(QFile::encodeName(m_root).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_out).constData(), 0777) == 0);
        const QString victim = path(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(victim));
        QVERIFY(writeFile(victim + QStringLiteral("/video.mp4"), "the victim's"));
        QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);

        QProcess attacker;
        // setpriv runs the shell in its own place (runuser would wait beside it), so that ending it ends the rival.
        attacker.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=") + rival, QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QStringLiteral("cd \"$1\" || exit 1; n=0; while :; do for d in .pictoreel-*; do "
                                       "[ -d \"$d\" ] && [ ! -L \"$d\" ] || continue; n=$((n+1)); "
                                       "mv \"$d\" stolen-$n && ln -s \"$2\" \"$d\"; done; done"),
                        QStringLiteral("rival"), m_out, victim});
        QVERIFY(attacker.waitForStarted());
        wrapEncoder("sleep 1"); // the rival has time to act before ffmpeg opens its output
        const Result r = cli(
            {"--slow", "1", "--output-dir", m_out, picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2)});
        ::kill(pid_t(attacker.processId()), SIGKILL);
        attacker.waitForFinished(5000);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 3);
        QCOMPARE(readAll(victim + QStringLiteral("/video.mp4")), QByteArray("the victim's"));
        QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("video.mp4")});
        // The rival did act: the run's folder was renamed away and a link put in its place.
        QVERIFY(!QDir(m_out).entryList({QStringLiteral("stolen-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    }

    // A picture removed after it was put in the list: the others still make the video, and the missing one is
    // named with the reason.
    void pictureDeletedBeforeTheRun()
    {
        const QString a = picture("pics/a.png", 64, 48, 1);
        const QString gone = picture("pics/gone.png", 64, 48, 2);
        const QString c = picture("pics/c.png", 64, 48, 3);
        QVERIFY(QFile::remove(gone));
        takeSnapshot({QStringLiteral("out/video.mp4")});
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a, gone, c});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2);
        QVERIFY2(r.err.contains(kLeftOut + QLatin1Char('\n') + gone +
                                QStringLiteral(": cannot open (No such file or directory)")),
                 qPrintable(r.err));
        expectCleanEnd();
    }

    // The same while the run is under way, in the window's run: the picture goes once the run has
    // begun, before any converter has reached it (converters read a few pictures ahead of the bar).
    void pictureDeletedDuringTheRun()
    {
        FakeInputs inputs;
        inputs.slow = false;
        inputs.outputFolder = m_out;
        const QString gone = picture("pics/c.png", 64, 48, 3);
        inputs.pictures = {picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2), gone,
                           picture("pics/d.png", 64, 48, 4)};
        RunEnvironment environment;
        environment.programFolder = binDir();
        environment.workRoot = m_work;
        environment.pollIntervalMs = 10;
        RecordingReporter reporter;
        reporter.onProgress = [&] {
            if (reporter.progressText() == QLatin1String("Processing: a.png"))
                QFile::remove(gone);
        };
        takeSnapshot({QStringLiteral("out/video.mp4"), QStringLiteral("pics/c.png")});
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
        reporter.onProgress = nullptr;
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(outcome.frames, 3);
        QCOMPARE(probe(outcome.videoPath).frames, 3);
        QCOMPARE(outcome.skipped, QStringList{gone + QStringLiteral(": cannot open (No such file or directory)")});
        QVERIFY(reporter.messages.value(0).contains(gone));
        expectCleanEnd();
    }
};

QTEST_GUILESS_MAIN(TestRobust)
#include "tst_robust.moc"
