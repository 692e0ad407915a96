// SPDX-License-Identifier: MIT
// Names that mean something to a shell, to ffmpeg or to a command line, and names that are not UTF-8.
#include "tst_robust.h"

// Names that mean something to a shell, to ffmpeg or to a command line, in the pictures' folder, their names
// and the output folder (given relative to the current folder).
void TestRobust::hostileNames_data()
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

void TestRobust::hostileNames()
{
    QFETCH(QString, name);
    wrapEncoder(keepScript());
    const QString folder = QStringLiteral("pics/") + name;
    const QString first = picture(folder + QLatin1Char('/') + name + QStringLiteral(".png"), 64, 48, 1);
    const QString second = picture(folder + QStringLiteral("/-") + name + QStringLiteral(".png"), 48, 64, 2);
    const QString broken =
        fileWith(folder + QLatin1Char('/') + name + QStringLiteral(" broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QVERIFY(QDir().mkpath(path(QStringLiteral("out/") + name)));
    const QString video = path(QStringLiteral("out/") + name + QStringLiteral("/video.mp4"));
    takeSnapshot({QStringLiteral("out/") + name + QStringLiteral("/video.mp4")});

    // The output folder relative to the current folder; pictures absolute and relative.
    const Result r = cli({"--fast", "5", "--output-dir", QStringLiteral("out/") + name, "--", first, broken,
                          folder + QStringLiteral("/-") + name + QStringLiteral(".png")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out, video + QLatin1Char('\n'));
    const Probe v = probe(video);
    QCOMPARE(v.frames, 2 * 5); // FAST 5: 5 frames at 25
    QCOMPARE(QSize(v.width, v.height), QSize(64, 48));
    // The broken one is named on one line, once.
    const QStringList named =
        r.err.mid(r.err.indexOf(kLeftOut) + kLeftOut.size()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(named.size(), 1);
    QVERIFY2(named[0].startsWith(oneLine(broken) + QStringLiteral(": ")), qPrintable(named[0]));
    QCOMPARE(named[0].count(oneLine(name) + QStringLiteral(" broken.png")), 1);
    QVERIFY(QFileInfo(second).isFile());

    // The script that ran: two lines, and none of the user's names in it.
    const QByteArray script = readFile(m_record + QStringLiteral("/script.sh"));
    QCOMPARE(script.count('\n'), 2);
    QVERIFY2(!script.contains(name.toUtf8()), script.constData());
    QVERIFY2(script.contains(" 'jpg2avi.out/video.mp4'"), script.constData());
    expectCleanEnd();
}

// The window's output folder typed as a relative path: it is taken from the current folder, and the run names
// the real place.
void TestRobust::relativeOutputFolderInTheWindow()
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
    QCOMPARE(probe(outcome.videoPath).frames, 12);
    expectCleanEnd();
}

// Bytes that are not UTF-8 cannot be carried through the program's text unchanged: such a name is refused
// before anything is done, and shown with the bytes escaped.
void TestRobust::undecodableNames_data()
{
    QTest::addColumn<bool>("asOutputFolder");
    QTest::newRow("picture") << false;
    QTest::newRow("output folder") << true;
}

void TestRobust::undecodableNames()
{
    QFETCH(bool, asOutputFolder);
    const QByteArray raw = QFile::encodeName(m_pics) + "/bad\xff\xfe";
    const QString good = picture(QStringLiteral("pics/good.png"), 32, 32, 1);
    if (asOutputFolder) {
        QCOMPARE(::mkdir(raw.constData(), 0755), 0);
    } else {
        const QByteArray png = readFile(good);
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
        QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2 * 12);
    }
    expectCleanEnd();
    QVERIFY(QDir(m_record).entryList({QStringLiteral("pictoreel-cli-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}
