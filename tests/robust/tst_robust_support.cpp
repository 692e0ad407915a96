// SPDX-License-Identifier: MIT
// The sandbox every case runs in, the helpers the cases share, and the test's main().
#include "tst_robust.h"

namespace {

quint32 crc32(const QByteArray& bytes)
{
    // The reflected CRC-32 that PNG chunks carry. Each byte is folded in one bit at a time, and
    // the mask 0 - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed
    // in without a branch.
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
    // Writes the number most significant byte first, as PNG needs. For example, 100000 =
    // 0x000186A0 gives the bytes 00 01 86 A0.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((v >> shift) & 0xFF));
}

QByteArray pngChunk(const char* type, const QByteArray& payload)
{
    // The length field counts only the payload, while the CRC covers the type and the payload.
    // IEND's empty payload therefore gets a length of 0 and a CRC of its type alone.
    QByteArray chunk;
    appendBe32(chunk, quint32(payload.size()));
    const QByteArray body = QByteArray(type) + payload;
    chunk += body;
    appendBe32(chunk, crc32(body));
    return chunk;
}

} // namespace

// Reads the folder that holds pictoreel-cli from PICTOREEL_BIN_DIR; initTestCase checks that the
// program is there.
QString binDir()
{
    return qEnvironmentVariable("PICTOREEL_BIN_DIR");
}

QString oneLine(QString name)
{
    // A name with a newline in it stays on one line, so each name fills a single line of a
    // per-line listing.
    return name.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

QByteArray pngClaiming(quint32 width, quint32 height)
{
    // Builds a PNG whose header claims any size while the file stays tiny. badPicturesInARun
    // relies on it being under 400 bytes at 100000 by 100000.
    QByteArray ihdr;
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    // qCompress puts a 4-byte big-endian length before the zlib stream, and IDAT wants the bare
    // stream, so those 4 bytes are dropped.
    const QByteArray zlib = qCompress(QByteArray(300, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}

bool saveWebp(const QImage& picture, const QString& path)
{
    // RGB888 packs three bytes a pixel, the layout WebPEncodeLosslessRGB reads. bytesPerLine is
    // passed as the stride because rows can be padded.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    uint8_t* bytes = nullptr;
    const size_t size =
        WebPEncodeLosslessRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()), &bytes);
    QFile file(path);
    // Fails if the encoder produced nothing, the file can't be opened, or the write falls short.
    // The encoder's buffer is freed on every path after this.
    const bool ok = size > 0 && file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char*>(bytes), qint64(size)) == qint64(size);
    WebPFree(bytes);
    return ok;
}

QImage noisePicture(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The same seed always gives the same picture. Each row is filled through scanLine, one random
    // 32-bit word per pixel.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    return image;
}

Probe probe(const QString& video)
{
    return probeVideo(video);
}

Tree snapshot(const QString& root, const QStringList& skipped)
{
    // Maps each path below root, relative to it, to a short text of its permission bits, its kind
    // and, for files, a SHA-1 of the content. Entries whose first path part is in skipped are left
    // out.
    Tree tree;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (skipped.contains(relative.section(QLatin1Char('/'), 0, 0)))
            continue;
        // For example, a 0644 file has the permissions 0x6644; masked with 0x7077 that gives
        // 0x6044, and the entry reads "6044 file <hash>".
        const QFileInfo info(path);
        // The owner, group and other bits; the "user" ones say what this process may do, which a mount changes.
        QByteArray what = QByteArray::number(int(info.permissions()) & 0x7077, 16) + ' ';
        // Links are checked first and recorded by their target. The iterator is not told to follow
        // links, so nothing behind a link to a folder is walked.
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

QStringList changes(const Tree& before, const Tree& after, const QStringList& mayChange)
{
    // Paths in mayChange are ignored whether they are removed, changed or added. Anything else
    // different between the two trees is reported with its kind.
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

QStringList processesUsing(const QString& folder)
{
    // Lists every live process whose working folder lies under folder or whose command line names
    // it, each as "pid command line". killARunWhileEncoding takes the pid back out as the first
    // space-separated part.
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        // Skips this test itself and any /proc entry whose name is not a number.
        if (pid == self || pid.toInt() == 0)
            continue;
        const QString proc = QStringLiteral("/proc/") + pid;
        const QByteArray stat = readFile(proc + QStringLiteral("/stat"));
        // The command name in parentheses may itself hold ')', so the last one is used. The state
        // letter comes two characters later, and zombies are passed over because they have already
        // ended.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z")
            continue;
        const QString cwd = QFile::symLinkTarget(proc + QStringLiteral("/cwd"));
        QByteArray commandLine = readFile(proc + QStringLiteral("/cmdline"));
        commandLine.replace('\0', ' ');
        if (cwd.startsWith(folder) || commandLine.contains(QFile::encodeName(folder)))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(commandLine);
    }
    return found;
}

void TestRobust::initTestCase()
{
    QVERIFY2(QFileInfo(binDir() + QStringLiteral("/pictoreel-cli")).isExecutable(),
             "PICTOREEL_BIN_DIR must hold pictoreel-cli");
    m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY2(!m_ffmpeg.isEmpty(), "ffmpeg must be installed");
    ::umask(022);
}

void TestRobust::init()
{
    // Each case gets a fresh sandbox. The work folder is made owner-only, and child processes see
    // TEMP set to it.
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
    // Clearing this keeps the previous case's allowed changes from hiding changes in this one.
    m_mayChange.clear();
}

void TestRobust::cleanup()
{
    // Names that are not UTF-8 are beyond QDir's reach.
    if (!m_dir->remove())
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_root});
    delete m_dir;
    m_dir = nullptr;
}

QString TestRobust::picture(const QString& relative, int w, int h, int seed)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    // The path is returned even if saving failed; a missing file then shows up later in the case.
    savePicture(p, w, h, seed);
    return p;
}

QString TestRobust::fileWith(const QString& relative, const QByteArray& bytes)
{
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    writeFile(p, bytes);
    return p;
}

void TestRobust::wrapEncoder(const QByteArray& lines, const QByteArray& extraArguments)
{
    // Writes a bin/ffmpeg script that runs lines, then execs the real ffmpeg with extraArguments
    // before the run's own. Because of exec, "echo $$" in lines records the pid ffmpeg will have.
    const QString wrapper = m_bin + QStringLiteral("/ffmpeg");
    QVERIFY(writeFile(wrapper,
                      "#!/bin/sh\n" + lines + "\nexec " + shQuoted(m_ffmpeg) + ' ' + extraArguments + " \"$@\"\n"));
    QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Built from this process's own PATH, not m_env's, so repeated calls don't stack m_bin.
    m_env.insert(QStringLiteral("PATH"), m_bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
}

QProcess* TestRobust::startCli(const QStringList& arguments, const QString& program)
{
    auto* p = new QProcess(this);
    p->setProcessEnvironment(m_env);
    // Relative paths such as "out" or "pics/bad.png" resolve against the sandbox. A null stdin
    // means no child waits on input.
    p->setWorkingDirectory(m_root);
    p->setStandardInputFile(QProcess::nullDevice());
    p->start(program.isEmpty() ? binDir() + QStringLiteral("/pictoreel-cli") : program, arguments);
    return p;
}

TestRobust::Result TestRobust::finish(QProcess* p)
{
    Result r;
    // Waits up to five minutes. r.code is set only on a normal exit, so a timeout or a crash
    // leaves it as Result starts.
    if (p->waitForFinished(300000) && p->exitStatus() == QProcess::NormalExit)
        r.code = p->exitCode();
    r.out = QString::fromLocal8Bit(p->readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p->readAllStandardError());
    p->deleteLater();
    return r;
}

TestRobust::Result TestRobust::cli(const QStringList& arguments, const QString& program)
{
    return finish(startCli(arguments, program));
}

void TestRobust::previousVideo(const QString& folder)
{
    QVERIFY(writeFile(folder + QStringLiteral("/video.mp4"), "the previous video"));
}

void TestRobust::takeSnapshot(const QStringList& mayChange)
{
    m_mayChange = mayChange;
    // work, bin and record are left out because runs and wrappers change them by design.
    m_before = snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")});
}

void TestRobust::expectCleanEnd()
{
    const QStringList changed =
        changes(m_before, snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")}),
                m_mayChange);
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    const QStringList left =
        QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // The work folder may keep only its lock file and an empty temp folder.
    for (const QString& name : left)
        QVERIFY2(name == QLatin1String("pictoreel.lock") || name == QLatin1String("temp"), qPrintable(name));
    QVERIFY(QDir(m_work + QStringLiteral("/temp"))
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                .isEmpty());
    QStringList running;
    // Polls up to 30 times at 100 ms, about three seconds, for child processes to leave the
    // sandbox.
    for (int i = 0; i < 30; ++i) {
        running = processesUsing(m_root);
        if (running.isEmpty())
            break;
        QThread::msleep(100);
    }
    QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
}

void TestRobust::expectNextRunWorks(const QString& outputFolder)
{
    // A fresh environment drops any wrapper on PATH and any TMPDIR a case set. Comparing the
    // hashes afterwards proves the earlier video was replaced.
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("TEMP"), m_work);
    const QByteArray earlier = sha1Of(outputFolder + QStringLiteral("/video.mp4"));
    const Result r = cli({"--fast", "2", "--output-dir", outputFolder, picture("next/n1.png", 64, 48, 7),
                          picture("next/n2.png", 64, 48, 8)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(probe(outputFolder + QStringLiteral("/video.mp4")).frames, 2 * 12); // FAST 2: 12 frames at 24
    QVERIFY(sha1Of(outputFolder + QStringLiteral("/video.mp4")) != earlier);
}

QTEST_GUILESS_MAIN(TestRobust)
