// SPDX-License-Identifier: MIT
// pictoreel-cli's command line, its progress line and its exit status for usage errors.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "cli/CliOptions.h"
#include "cli/CliReporter.h"

class TestCli : public QObject
{
    Q_OBJECT

private:
    static QString cli() { return qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-cli"); }

    struct Result
    {
        int code;
        QString out;
        QString err;
    };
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
    void initTestCase() { QVERIFY2(QFileInfo(cli()).isExecutable(), "PICTOREEL_BIN_DIR must hold pictoreel-cli"); }

    void defaults()
    {
        const CliOptions o =
            CliOptions::parse({QStringLiteral("pictoreel-cli"), QStringLiteral("a.png"), QStringLiteral("/x/b.png")});
        QVERIFY(o.error.isEmpty());
        QVERIFY(o.slow);
        QCOMPARE(o.seconds, QStringLiteral("3"));
        QCOMPARE(o.quality, 75);
        QVERIFY(!o.besideFirst);
        QCOMPARE(o.outputDir, QDir::currentPath());
        // In the order given; relative names are taken from the current folder.
        QCOMPARE(o.pictures,
                 (QStringList{QDir::current().absoluteFilePath(QStringLiteral("a.png")), QStringLiteral("/x/b.png")}));
    }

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
        QCOMPARE(slow ? o.seconds : o.perSecond, delay);
        QCOMPARE(o.quality, quality);
        QCOMPARE(o.besideFirst, besideFirst);
        QCOMPARE(o.pictures.size(), 1);
    }

    void outputDirIsMadeAbsolute()
    {
        const CliOptions o = CliOptions::parse({"pictoreel-cli", "--output-dir", "demo", "p.png"});
        QCOMPARE(o.outputDir, QDir::current().absoluteFilePath(QStringLiteral("demo")));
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
        QTest::newRow("missing value") << QStringList{"--slow"};
        QTest::newRow("given twice") << QStringList{"--slow", "1", "--slow", "2", "p.png"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliOptions o = CliOptions::parse(QStringList{QStringLiteral("pictoreel-cli")} + arguments);
        QVERIFY(!o.error.isEmpty());
        // The program itself says so with status 2 and touches nothing.
        QTemporaryDir dir;
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(cli(), arguments);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(!p.readAllStandardError().isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void helpAndVersion()
    {
        const Result help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.code, 0);
        QVERIFY(help.out.contains(QStringLiteral("--beside-first")));
        const Result version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith(QStringLiteral("pictoreel-cli ")));
    }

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
        QTest::newRow("half") << 50 << "Processing: a.png" << 80 << "[##########----------]  50% Processing: a.png";
        QTest::newRow("clamped") << 140 << "x" << 80 << "[####################] 100% x";
        QTest::newRow("cut to the terminal")
            << 0 << "Processing: a-very-long-name.png" << 30 << "[--------------------]   0% P";
    }
    void progressLine()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(int, columns);
        QFETCH(QString, line);
        QCOMPARE(CliReporter::progressLine(value, text, columns), line);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
