// SPDX-License-Identifier: MIT
// An encoder missing, a converter unusable, the encoder killed.
#include "tst_robust.h"

void TestRobust::encoderMissingFromPath()
{
    m_env.insert(QStringLiteral("PATH"), m_bin); // no ffmpeg there
    previousVideo(m_out);
    const QString a = picture("pics/a.png", 64, 48, 1);
    takeSnapshot();
    const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The encoder \"ffmpeg\" was not found. Please install ffmpeg.")),
             qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("Picture 1 of 1: ")), qPrintable(r.err)); // nothing converted
    expectCleanEnd();
    expectNextRunWorks(m_out);
}

void TestRobust::converterUnusable_data()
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

void TestRobust::converterUnusable()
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

// ffmpeg ended by a signal halfway through the video.
void TestRobust::encoderKilled_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("message");
    QTest::newRow("SIGKILL") << int(SIGKILL) << QStringLiteral("ffmpeg was stopped by signal 9 (Killed).");
    // ffmpeg catches this one, closes its file and ends with 255.
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("ffmpeg was interrupted by a signal.");
}

void TestRobust::encoderKilled()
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
    QTRY_VERIFY_WITH_TIMEOUT(readFile(pidFile).trimmed().toInt() > 0, 120000);
    const pid_t encoder = pid_t(readFile(pidFile).trimmed().toInt());
    QThread::msleep(1500); // ffmpeg is writing by now
    QCOMPARE(::kill(encoder, signal), 0);
    const Result r = finish(run);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\n") + message), qPrintable(r.err));
    QCOMPARE(readFile(m_out + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
    expectCleanEnd();
    expectNextRunWorks(m_out);
}
