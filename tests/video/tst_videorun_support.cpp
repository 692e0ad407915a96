// SPDX-License-Identifier: MIT
// The sandbox every case runs in, the helpers the cases share, and the test's main().
#include "tst_videorun.h"

// The script must begin with its own interpreter line, since it is made executable for its owner
// only and run directly. A failing QVERIFY here returns from this function alone, so the calling
// case is marked failed but carries on.
void writeExecutable(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestVideoRun::initTestCase()
{
    // Every case hands this folder to the run as its program folder (see init()), so the whole
    // test stops here when the converter is not found in it.
    QVERIFY2(QFileInfo(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert")).isExecutable(),
             "PICTOREEL_BIN_DIR must hold pictoreel-convert");
}

void TestVideoRun::init()
{
    // Each case gets a fresh temporary directory holding the work root, the output folder, the
    // pictures and the record folder that encoder scripts write into. cleanup() deletes it, which
    // removes everything a case made.
    m_dir = new QTemporaryDir;
    QDir root(m_dir->path());
    for (const char* sub : {"work", "out", "pics", "record"})
        QVERIFY(root.mkdir(QLatin1String(sub)));
    m_work = m_dir->filePath(QStringLiteral("work"));
    m_out = m_dir->filePath(QStringLiteral("out"));
    m_pics = m_dir->filePath(QStringLiteral("pics"));
    m_record = m_dir->filePath(QStringLiteral("record"));
    // Inputs and environment go back to their defaults so that the pictures, encoder, cancel token
    // and other settings one case set do not carry over into the next.
    m_inputs = FakeInputs();
    m_inputs.outputFolder = m_out;
    m_env = RunEnvironment();
    m_env.programFolder = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    m_env.workRoot = m_work;
    m_env.pollIntervalMs = 10;
}

void TestVideoRun::cleanup()
{
    // Setting the pointer to null afterwards makes a repeated cleanup harmless, since deleting a
    // null pointer does nothing.
    delete m_dir;
    m_dir = nullptr;
}

QString TestVideoRun::picture(const QString& name, int w, int h, int seed)
{
    // The returned path lies in the pictures folder; the size and seed are passed on to
    // savePicture unchanged.
    const QString path = m_pics + QLatin1Char('/') + name;
    savePicture(path, w, h, seed);
    return path;
}

QString TestVideoRun::corrupt(const QString& name)
{
    // The file has a PNG-style signature followed by plain text, so it is only rejected once its
    // contents are read, not because of its name or extension.
    const QString path = m_pics + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("\x89PNG\r\n\x1a\n this is no picture");
    return path;
}

void TestVideoRun::recordingEncoder()
{
    // The script saves its arguments one per line in args.txt and lists the temp folder under its
    // working directory into frames.txt. It then execs the ffmpeg found on PATH with the same
    // arguments, so the run still gets a real video and real progress.
    const QString path = m_dir->filePath(QStringLiteral("ffmpeg-recorder"));
    writeExecutable(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + shQuoted(m_record + "/args.txt") + "\nls temp > " +
                              shQuoted(m_record + "/frames.txt") + "\nexec ffmpeg \"$@\"\n");
    m_env.encoder = path;
}

QString TestVideoRun::batchStandIn(const QByteArray& hook)
{
    // Returns an empty string when either folder cannot be made. The script passes -header calls
    // straight to the real converter. Otherwise it keeps all arguments but the last as options and
    // reads NUL-separated output and input pairs from stdin. For each pair it runs the hook,
    // converts into one scratch frame per script process, and prints a status line, the error text
    // without the real converter's prefix, and, on success, the frame bytes.
    const QString realConverter = qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-convert");
    const QString tools = m_dir->filePath(QStringLiteral("tools"));
    const QString scratch = m_dir->filePath(QStringLiteral("scratch"));
    if (!QDir().mkpath(tools) || !QDir().mkpath(scratch))
        return {};
    writeExecutable(tools + QStringLiteral("/pictoreel-convert"),
                    "#!/bin/bash\nexport LC_ALL=C\nreal=" + shQuoted(realConverter) +
                        "\ncase \"$1\" in -header) exec \"$real\" \"$@\" ;; esac\n"
                        "options=(\"${@:1:$#-1}\")\nframe=" +
                        shQuoted(scratch) +
                        "/frame.$$\n"
                        "while IFS= read -r -d '' out && IFS= read -r -d '' in; do\n" +
                        hook +
                        "\n  err=$(\"$real\" \"${options[@]}\" -o \"$frame\" \"$in\" 2>&1 >/dev/null)\n"
                        "  status=$?; err=${err#\"pictoreel-convert: $in: \"}; reason=0\n"
                        "  [ $status -ne 0 ] && reason=5\n"
                        "  printf '%d %d %d\\n%s' $status $reason ${#err} \"$err\"\n"
                        "  [ $status -eq 0 ] && cat \"$frame\"\n"
                        "done\n");
    return tools;
}

QStringList TestVideoRun::recorded(const char* name) const
{
    return QString::fromUtf8(readFile(m_record + QLatin1Char('/') + QLatin1String(name)))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList TestVideoRun::frameFiles() const
{
    // Only names like image12.jpg count, so other entries in the listed folder are ignored; the
    // expression is compiled once because it is static.
    static const QRegularExpression frame(QStringLiteral("^image\\d+\\.jpg$"));
    return recorded("frames.txt").filter(frame);
}

QStringList TestVideoRun::frameSums(const QString& video)
{
    QProcess ffmpeg;
    // The framemd5 output has one line per frame, plus comment lines starting with '#'. The last
    // comma-separated field of each frame line is its checksum, so the list follows the frames in
    // order. A run that does not finish within 60 s gives an empty list.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", video, "-f", "framemd5", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    QStringList sums;
    for (const QByteArray& line : ffmpeg.readAllStandardOutput().split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            sums << QString::fromLatin1(line.split(',').last().trimmed());
    return sums;
}

double TestVideoRun::averagePsnr(const QString& video, const QString& reference)
{
    QProcess ffmpeg;
    // Both inputs are turned into planar RGB before the psnr filter compares them. The result is
    // the last "average:" figure in the log on stderr: 0 after a timeout or when no figure is
    // found, and 99 for "inf" (identical pictures), so the value stays finite.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "info", "-nostats", "-i", video, "-i", reference, "-sws_flags", "accurate_rnd+full_chroma_int",
                  // In RGB, each video turned back by its own colour description (none: BT.601).
                  "-lavfi", "[0]format=gbrp[a];[1]format=gbrp[b];[a][b]psnr", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(60000))
        return 0;
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    const qsizetype at = log.lastIndexOf(QLatin1String("average:"));
    if (at < 0)
        return 0;
    // Adding 8 skips the characters of "average:", and the number ends at the next space.
    const QString value = log.mid(at + 8).section(QLatin1Char(' '), 0, 0);
    return value == QLatin1String("inf") ? 99 : value.toDouble();
}

QList<pid_t> TestVideoRun::childProcesses(const QByteArray& name)
{
    QList<pid_t> children;
    // The command name in each stat file sits in parentheses and may itself contain spaces or ')'.
    // The fields are therefore split only after the last ')', skipping ") ": field 0 is then the
    // state and field 1 the parent pid. Only this process's children that are not zombies ('Z')
    // are kept, and when a name is given only those with exactly that command name.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.value(1).toInt() == ::getpid() && fields.value(0) != "Z" &&
            (name.isEmpty() || stat.mid(open + 1, close - open - 1) == name))
            children << pid;
    }
    return children;
}

QStringList TestVideoRun::allIn(const QString& folder)
{
    // Hidden and system entries and subfolders are listed too, sorted by name, so any leftover
    // shows up in the list comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QStringList TestVideoRun::filesIn(const QString& folder) const
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// QTEST_GUILESS_MAIN supplies main() and runs the cases under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestVideoRun)
