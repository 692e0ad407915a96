// SPDX-License-Identifier: MIT
// pictoreel-cli's command line, its progress line and its exit status for usage errors.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliReporter.h"
#include "cli/RawNameLinks.h"

#include <unistd.h>

// TestCli checks the parsing layer (CliOptions::parse, textArguments, RawNameLinks,
// CliReporter::progressLine) directly in this process. It also runs the built pictoreel-cli
// through QProcess to check exit statuses and which stream the text goes to.
class TestCli : public QObject
{
    Q_OBJECT

private:
    // The path is built from PICTOREEL_BIN_DIR. When the variable is unset it becomes just
    // "/pictoreel-cli", which initTestCase then refuses as not executable.
    static QString cli() { return qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-cli"); }

    // Holds one finished run: its exit status and both output streams, decoded with the local
    // 8-bit encoding.
    struct Result
    {
        int code;
        QString out;
        QString err;
    };
    // Stdin comes from the null device, so the program can never wait on the terminal. A run still
    // going after 60 s gives code -100, which no exit status in 0..255 can equal, so a timeout
    // fails any later comparison with 0 or 2.
    static Result runCli(const QStringList& arguments)
    {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(cli(), arguments);
        if (!p.waitForFinished(60000))
            return {-100, {}, {}};
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }

private slots:
    // Runs before every other slot, so a missing binary fails once here instead of in each
    // process-based test.
    void initTestCase() { QVERIFY2(QFileInfo(cli()).isExecutable(), "PICTOREEL_BIN_DIR must hold pictoreel-cli"); }

    // With only picture arguments, the test expects slow mode with a delay of "3", quality 75, the
    // video in the current folder and a Black ending.
    void defaults()
    {
        const CliOptions o =
            CliOptions::parse({QStringLiteral("pictoreel-cli"), QStringLiteral("a.png"), QStringLiteral("/x/b.png")});
        QVERIFY(o.error.isEmpty());
        QVERIFY(o.slow);
        QCOMPARE(o.seconds, QStringLiteral("3"));
        QCOMPARE(o.quality, 75);
        QVERIFY(!o.besideFirst);
        // The default output folder is the current folder, read when parse runs.
        QCOMPARE(o.outputDir, QDir::currentPath());
        QCOMPARE(o.ending, RunRequest::Ending::Black);
        // --end names how the video ends, into the run's request.
        for (const QString& name : RunRequest::endingNames()) {
            // Each ending name is passed upper-cased, so --end must match names regardless of
            // case. The name must also survive the trip through CliInputs::requestFrom and back
            // through RunRequest::endingName.
            const CliOptions ended = CliOptions::parse(
                {QStringLiteral("pictoreel-cli"), QStringLiteral("--end"), name.toUpper(), QStringLiteral("a.png")});
            QVERIFY2(ended.error.isEmpty(), qPrintable(ended.error));
            QCOMPARE(RunRequest::endingName(CliInputs::requestFrom(ended).ending), name);
        }
        // In the order given; relative names are taken from the current folder.
        QCOMPARE(o.pictures,
                 (QStringList{QDir::current().absoluteFilePath(QStringLiteral("a.png")), QStringLiteral("/x/b.png")}));
    }

    // The delay column is a string because the parser keeps what was typed. In the "picture after
    // --" row, "--slow" after "--" is a picture name, so the defaults stay: slow mode with delay
    // "3".
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("slow");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("besideFirst");
        QTest::newRow("slow") << QStringList{"--slow", "2", "p.png"} << true << "2" << 75 << false;
        QTest::newRow("fast") << QStringList{"--fast", "5", "p.png"} << false << "5" << 75 << false;
        QTest::newRow("quality bounds 0") << QStringList{"--quality", "0", "p.png"} << true << "3" << 0 << false;
        QTest::newRow("quality bounds 100") << QStringList{"--quality", "100", "p.png"} << true << "3" << 100 << false;
        QTest::newRow("beside first") << QStringList{"--beside-first", "p.png"} << true << "3" << 75 << true;
        QTest::newRow("picture after --") << QStringList{"--", "--slow"} << true << "3" << 75 << false;
        // The delay itself is checked by the run, with the window's message.
        QTest::newRow("delay passed on as typed")
            << QStringList{"--slow", "abc", "p.png"} << true << "abc" << 75 << false;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, slow);
        QFETCH(QString, delay);
        QFETCH(int, quality);
        QFETCH(bool, besideFirst);
        const CliOptions o = CliOptions::parse(QStringList{QStringLiteral("pictoreel-cli")} + arguments);
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.slow, slow);
        // --slow fills seconds and --fast fills perSecond; the row's slow column picks which field
        // to compare. For example, "--fast 5" must leave "5" in perSecond.
        QCOMPARE(slow ? o.seconds : o.perSecond, delay);
        QCOMPARE(o.quality, quality);
        QCOMPARE(o.besideFirst, besideFirst);
        // Every row names exactly one picture, including the row where the picture is called
        // "--slow".
        QCOMPARE(o.pictures.size(), 1);
    }

    // --size, --fill and --background become the run's video format; the default is today's video.
    void videoFormat_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fill");
        QTest::addColumn<quint32>("background");
        // An empty QSize and a background of 0xffffff are the defaults; the "#102030" row shows
        // the value is laid out as 0xRRGGBB.
        QTest::newRow("default") << QStringList{} << QSize() << false << 0xffffffu;
        QTest::newRow("WxH") << QStringList{"--size", "1280x720"} << QSize(1280, 720) << false << 0xffffffu;
        // Shows the "--option=value" spelling; the name "vertical" is expected to give 1080x1920.
        QTest::newRow("name, fill") << QStringList{"--size=vertical", "--fill"} << QSize(1080, 1920) << true
                                    << 0xffffffu;
        // "largest" gives an empty QSize, the same as the default, and "black" gives 0.
        QTest::newRow("largest, black") << QStringList{"--size", "largest", "--background", "black"} << QSize() << false
                                        << 0u;
        QTest::newRow("colour") << QStringList{"--size", "4k", "--background", "#102030"} << QSize(3840, 2160) << false
                                << 0x102030u;
    }
    void videoFormat()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QSize, size);
        QFETCH(bool, fill);
        QFETCH(quint32, background);
        const CliOptions o = CliOptions::parse(QStringList{"pictoreel-cli"} + arguments + QStringList{"p.png"});
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.format.size, size);
        // Scaling is only checked as Fill or not Fill, so which other value the default holds is
        // left open.
        QCOMPARE(o.format.scaling == VideoFormat::Scaling::Fill, fill);
        QCOMPARE(o.format.background, background);
    }

    void outputDirIsMadeAbsolute_data()
    {
        // "@" stands for the current folder, "%" for the home folder.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // A relative folder is resolved against the current folder, so "demo" becomes
        // <current>/demo.
        QTest::newRow("relative") << QStringList{"--output-dir", "demo"} << "@/demo";
        QTest::newRow("home") << QStringList{"--output-dir", "~"} << "%";
        QTest::newRow("in the home folder") << QStringList{"--output-dir=~/Videos"} << "%/Videos";
        // The tilde is expanded only at the start: "a~/b" stays relative and is resolved like
        // "demo".
        QTest::newRow("tilde inside the name") << QStringList{"--output-dir", "a~/b"} << "@/a~/b";
    }
    void outputDirIsMadeAbsolute()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // The placeholders are filled in at run time because the current and home folders differ
        // from machine to machine.
        expected.replace(QLatin1Char('@'), QDir::currentPath()).replace(QLatin1Char('%'), QDir::homePath());
        const CliOptions o = CliOptions::parse(QStringList{"pictoreel-cli"} + arguments + QStringList{"p.png"});
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.outputDir, expected);
    }

    // --output names the video, ".mp4" added when missing; --no-overwrite keeps a file of that name.
    void outputName_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("name"); // "%" for the home folder
        QTest::addColumn<bool>("overwrite");
        // With no --output, the name is "video.mp4", kept relative, and overwriting is on.
        QTest::newRow("default") << QStringList{} << "video.mp4" << true;
        QTest::newRow("suffix added") << QStringList{"--output", "holiday"} << "holiday.mp4" << true;
        // The suffix check ignores case, so ".MP4" is kept as written.
        QTest::newRow("suffix kept") << QStringList{"--output=holiday.MP4"} << "holiday.MP4" << true;
        // Only .mp4 counts as the suffix: "a.mov" becomes "a.mov.mp4".
        QTest::newRow("another suffix") << QStringList{"--output", "a.mov"} << "a.mov.mp4" << true;
        QTest::newRow("with a folder") << QStringList{"--output", "sub/b"} << "sub/b.mp4" << true;
        // "~/" at the start of --output is expanded as it is for --output-dir.
        QTest::newRow("home") << QStringList{"--output", "~/c.mp4"} << "%/c.mp4" << true;
        QTest::newRow("no overwrite") << QStringList{"--no-overwrite"} << "video.mp4" << false;
    }
    void outputName()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, name);
        QFETCH(bool, overwrite);
        name.replace(QLatin1Char('%'), QDir::homePath());
        const CliOptions o = CliOptions::parse(QStringList{"pictoreel-cli"} + arguments + QStringList{"p.png"});
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.output, name);
        QCOMPARE(o.overwrite, overwrite);
    }

    // The linked column indexes the arguments without the program name, hence the i + 1 offsets in
    // rawArguments.
    void rawArguments_data()
    {
        // "#" stands for a name whose bytes are not valid UTF-8.
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<int>("linked"); // the argument that becomes a link; -1: refused
        QTest::newRow("picture") << QList<QByteArray>{"a.png", "#"} << 1;
        // "--slow" takes "2" as its value, so the bad name at index 2 is a picture and gets
        // linked.
        QTest::newRow("after a value") << QList<QByteArray>{"--slow", "2", "#"} << 2;
        QTest::newRow("after a flag") << QList<QByteArray>{"--beside-first", "#"} << 1;
        // After "--" even a name starting with a dash is a picture. "-#" expands to a relative
        // name, so this row exercises the current-folder prefix in the target check.
        QTest::newRow("after --, with a dash") << QList<QByteArray>{"--", "-#"} << 1;
        // Rows with -1 are refused: the bad name would be the output folder (in any spelling,
        // including one dash and "="), an option's value, or an option itself.
        QTest::newRow("output folder") << QList<QByteArray>{"--output-dir", "#", "a.png"} << -1;
        QTest::newRow("output folder, one word") << QList<QByteArray>{"--output-dir=#", "a.png"} << -1;
        QTest::newRow("output folder, one dash") << QList<QByteArray>{"-output-dir", "#", "a.png"} << -1;
        QTest::newRow("a value") << QList<QByteArray>{"--fast", "#", "a.png"} << -1;
        QTest::newRow("an option") << QList<QByteArray>{"--#", "a.png"} << -1;
    }
    void rawArguments()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(int, linked);
        QTemporaryDir dir;
        // TMPDIR points at a fresh folder, so the links' folder is made there and can be checked
        // afterwards for anything left behind.
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        QList<QByteArray> raw{"pictoreel-cli"};
        for (QByteArray argument : arguments)
            raw.append(argument.replace('#', "/p/bad\xff\xfe.png"));
        QString error;
        QString folder;
        {
            // links lives in an inner scope so its destructor runs before the folder is checked
            // for leftovers.
            RawNameLinks links;
            const QStringList text = CliOptions::textArguments(raw, &links, &error);
            folder = links.folder();
            if (linked < 0) {
                // The message quotes the whole argument as typed, with the undecodable bytes
                // written as escapes. That is why "--output-dir=" or "--" is put in front for the
                // one-word and option rows.
                QCOMPARE(error, QStringLiteral("The name \"%1\" is not valid UTF-8 text and cannot be passed on "
                                               "unchanged. Please rename it.")
                                    .arg(QString(arguments.first().startsWith("--output-dir=") ? "--output-dir=" : "") +
                                         (arguments.contains("--#") ? "--" : "") + "/p/bad\\xff\\xfe.png"));
                // A refusal returns no arguments at all, not a partial list.
                QVERIFY(text.isEmpty());
            } else {
                QVERIFY2(error.isEmpty(), qPrintable(error));
                // On success there is one text argument per raw argument, the program name
                // included.
                QCOMPARE(text.size(), raw.size());
                for (qsizetype i = 0; i < arguments.size(); ++i) {
                    // Every argument except the linked one comes through unchanged.
                    if (i != linked)
                        QCOMPARE(text.at(i + 1), QString::fromUtf8(arguments.at(i)));
                }
                const QString link = text.at(linked + 1);
                // Each link sits directly in links.folder().
                QCOMPARE(QFileInfo(link).path(), folder);
                // 0x7777 covers all of Qt's owner, user, group and other permission bits. The
                // folder must be rwx for its owner with nothing for group or others.
                QCOMPARE(QFileInfo(folder).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner |
                                                                       QFile::ExeOwner | QFile::ReadUser |
                                                                       QFile::WriteUser | QFile::ExeUser);
                const QByteArray target = raw.at(linked + 1);
                // Absolute names are kept as their bytes. A relative one gets the encoded current
                // folder and '/' in front: "-/p/…" becomes "<current>/-/p/…".
                QCOMPARE(links.target(link),
                         target.startsWith('/') ? target : QFile::encodeName(QDir::currentPath()) + '/' + target);
                // shown() replaces a link inside a longer text with the printable form of its
                // target, leaving the surrounding text alone.
                QCOMPARE(links.shown("x " + link + " y"), "x " + RawNameLinks::shownBytes(links.target(link)) + " y");
            }
        }
        qunsetenv("TMPDIR");
        // The links and their folder go with the object, whatever happened.
        QVERIFY(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }

    void linkNames_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The first link in a fresh RawNameLinks is numbered 1 and keeps the target's extension.
        QTest::newRow("picture") << QByteArray("/p/caf\xe9.png") << "1.png"
                                 << "/p/caf\\xe9.png";
        // A leading dot and the extension's case are both kept, giving ".1.PNG".
        QTest::newRow("dot-file keeps its dot") << QByteArray("/p/.x\xff.PNG") << ".1.PNG"
                                                << "/p/.x\\xff.PNG";
        QTest::newRow("folder") << QByteArray("/p/d\xff") << "1"
                                << "/p/d\\xff";
        // An extension containing an undecodable byte is dropped, leaving only the number.
        QTest::newRow("odd extension dropped") << QByteArray("/p/a.p\xffng") << "1"
                                               << "/p/a.p\\xffng";
        // Only the invalid byte is escaped in the shown form; valid multi-byte UTF-8 letters stay
        // as text.
        QTest::newRow("valid letters kept")
            << QByteArray("/p/\xd0\xaf\xff.png") << "1.png" << QString::fromUtf8("/p/\u042f\\xff.png");
    }
    void linkNames()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, name);
        QFETCH(QString, shown);
        RawNameLinks links;
        const QString link = links.linkTo(target);
        QCOMPARE(QFileInfo(link).fileName(), name);
        // readlink does not add a terminator, so the buffer is zeroed and at most 255 bytes are
        // read, which keeps QByteArray(read) terminated.
        char read[256] = {};
        // The returned length must equal the target's, so the link stores the raw bytes exactly.
        QCOMPARE(::readlink(QFile::encodeName(link).constData(), read, sizeof read - 1), ssize_t(target.size()));
        QCOMPARE(QByteArray(read), target);
        // Paths below a link are mapped too: the link part is replaced and the rest kept.
        QCOMPARE(links.shown(link + "/inner.png"), shown + "/inner.png");
        QCOMPARE(links.target(link + "/inner.png"), target + "/inner.png");
        // A path under no link maps to its own bytes.
        QCOMPARE(links.target("/elsewhere/a.png"), QByteArray("/elsewhere/a.png"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no pictures") << QStringList{};
        QTest::newRow("slow and fast") << QStringList{"--slow", "2", "--fast", "3", "p.png"};
        QTest::newRow("output dir and beside first") << QStringList{"--output-dir", "x", "--beside-first", "p.png"};
        QTest::newRow("quality above 100") << QStringList{"--quality", "101", "p.png"};
        QTest::newRow("quality below 0") << QStringList{"--quality", "-1", "p.png"};
        QTest::newRow("quality not a number") << QStringList{"--quality", "high", "p.png"};
        QTest::newRow("unknown option") << QStringList{"--loop", "p.png"};
        // "--slow" has no value here, and no picture is left either.
        QTest::newRow("missing value") << QStringList{"--slow"};
        QTest::newRow("given twice") << QStringList{"--slow", "1", "--slow", "2", "p.png"};
        // An odd width is refused, even though 1921 is otherwise an ordinary size.
        QTest::newRow("odd size") << QStringList{"--size", "1921x1080", "p.png"};
        QTest::newRow("size beyond H.264") << QStringList{"--size", "20000x100", "p.png"};
        QTest::newRow("size not a size") << QStringList{"--size", "big", "p.png"};
        QTest::newRow("size twice") << QStringList{"--size", "720p", "--size", "1080p", "p.png"};
        QTest::newRow("colour name") << QStringList{"--background", "red", "p.png"};
        // Flags without a value refuse the "=value" spelling.
        QTest::newRow("fill takes no value") << QStringList{"--fill=yes", "p.png"};
        QTest::newRow("output empty") << QStringList{"--output=", "p.png"};
        // A trailing slash names a folder, not a video file, and is refused.
        QTest::newRow("output a folder") << QStringList{"--output", "sub/", "p.png"};
        QTest::newRow("output twice") << QStringList{"--output", "a", "--output", "b", "p.png"};
        QTest::newRow("end unknown") << QStringList{"--end", "dissolve", "p.png"};
        QTest::newRow("end twice") << QStringList{"--end", "fade", "--end", "hold", "p.png"};
    }
    // Each row is checked twice: parse must report an error, and the real program must refuse the
    // same arguments.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliOptions o = CliOptions::parse(QStringList{QStringLiteral("pictoreel-cli")} + arguments);
        QVERIFY(!o.error.isEmpty());
        // The program itself says so with status 2 and touches nothing.
        QTemporaryDir dir;
        QProcess p;
        // The program runs in an empty temporary folder, so a video or work file written to the
        // default output folder would show up in the final emptiness check.
        p.setWorkingDirectory(dir.path());
        p.start(cli(), arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        // Usage errors go to stderr only; stdout stays empty.
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!p.readAllStandardError().isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Both exit with 0. The help text must mention --beside-first, and the version line must start
    // with the program name and a space.
    void helpAndVersion()
    {
        const Result help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("--beside-first")));
        const Result version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith(QStringLiteral("pictoreel-cli ")));
    }

    // "--slow 0" gets through parse, since the delay is passed on as typed, but the run refuses
    // it. That must still count as bad usage with status 2. The delay message is the only text on
    // stderr, even though p.png was never created.
    void refusedDelayIsBadUsage()
    {
        QTemporaryDir dir;
        const Result r = runCli({QStringLiteral("--slow"), QStringLiteral("0"), QStringLiteral("--output-dir"),
                                 dir.path(), dir.filePath(QStringLiteral("p.png"))});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err.trimmed(), QStringLiteral("You must enter a delay."));
        QVERIFY(r.out.isEmpty());
    }

    void progressLine_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("line");
        // The bar has 20 cells of 5% each: 50 gives 10 '#' and 10 '-'. The percentage is
        // right-aligned in three columns.
        QTest::newRow("half") << 50 << "Processing: a.png" << 80 << "[##########----------]  50% Processing: a.png";
        // Values above 100 are clamped to a full bar and 100%.
        QTest::newRow("clamped") << 140 << "x" << 80 << "[####################] 100% x";
        // The line is cut to columns − 1, so 29 characters here. The bar takes 22, then " " + "
        // 0%" + " " adds 6, which leaves room for one letter of the text.
        QTest::newRow("cut to the terminal")
            << 0 << "Processing: a-very-long-name.png" << 30 << "[--------------------]   0% P";
    }
    void progressLine()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, line);
        // progressLine is static and takes the width as a parameter, so no terminal is needed.
        QCOMPARE(CliReporter::progressLine(value, text, columns), line);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
