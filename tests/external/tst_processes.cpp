// SPDX-License-Identifier: MIT
// Starting programs and waiting for them: exit codes, failure codes, the ticks of a long wait, and that nothing
// reaches a shell's parser.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include "external/CancelToken.h"
#include "external/Processes.h"

namespace {

const QString kSh = QStringLiteral("/bin/sh");

void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions = {})
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    if (permissions)
        QVERIFY(f.setPermissions(permissions));
}

// Alive and not merely waiting to be reaped.
bool running(const QByteArray& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const char state = line.mid(line.lastIndexOf(')') + 2, 1).at(0);
    return state != 'Z' && state != 'X';
}

} // namespace

class TestProcesses : public QObject
{
    Q_OBJECT

private slots:
    void runAndWaitExitCodes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint32>("expected");
        QTest::newRow("success") << "exit 0" << 0;
        QTest::newRow("failure status") << "exit 3" << 3;
        QTest::newRow("ended by a signal") << "kill -9 $$" << Processes::kCrashed;
    }
    void runAndWaitExitCodes()
    {
        QFETCH(QString, script);
        QFETCH(qint32, expected);
        Processes shell(5);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), script}), expected);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("reason"); // the number users see in "could not be started (error N)"
        QTest::newRow("missing path") << "/no/such/program" << 53;
        QTest::newRow("missing on PATH") << "pictoreel-no-such-program" << 53;
        QTest::newRow("not executable") << "<plain file>" << 70;
    }
    void startFailures()
    {
        QFETCH(QString, program);
        QFETCH(int, reason);
        QTemporaryDir dir;
        if (program == QLatin1String("<plain file>")) {
            program = dir.filePath(QStringLiteral("plain"));
            writeFile(program, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);
        }
        int ticks = 0;
        Processes shell(1);
        const qint32 code = shell.runAndWait(program, {}, [&](int) { ++ticks; });
        QVERIFY(Processes::isNotStarted(code));
        QCOMPARE(Processes::notStartedReason(code), reason);
        // No exit status nor the other outcomes of a wait read as "not started".
        for (const qint32 other : {0, 1, 255, Processes::kCrashed, Processes::kCancelled})
            QVERIFY(!Processes::isNotStarted(other));
        // Returned at once: no poll, no tick.
        QCOMPARE(ticks, 0);
    }

    void argumentsAreNeverParsedByAShell()
    {
        const QString name = QStringLiteral("a\"b $(touch x)'c `id` ;|&*.png");
        Processes shell;
        QString errorOutput;
        const qint32 code = shell.runAndWait(
            kSh, {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" >&2"), QStringLiteral("sh"), name}, {},
            &errorOutput);
        QCOMPARE(code, 0);
        QCOMPARE(errorOutput, name);
    }

    void standardInputIsEmpty()
    {
        // A program that reads its input must see its end at once rather than wait for a keyboard.
        Processes shell;
        QString errorOutput;
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("cat; echo done >&2")}, {}, &errorOutput),
                 0);
        QCOMPARE(errorOutput, QStringLiteral("done\n"));
    }

    void returnsWhenTheProcessEndsNotAtTheNextPoll()
    {
        // With a poll interval of a minute, only a wait that notices the end at once finishes this test.
        Processes shell(60000);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("exit 0")}), 0);
        QVERIFY(timer.elapsed() < 30000);
    }

    void ticksCountThePollsOfALongWait()
    {
        QList<int> ticks;
        const Processes::TickFunction record = [&](int poll) { ticks.append(poll); };
        // A program that ends within the first poll interval gets no tick.
        Processes patient(60000);
        QCOMPARE(patient.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("exit 0")}, record), 0);
        QVERIFY(ticks.isEmpty());
        // One poll per millisecond: a third of a second gets many ticks, counted from 1.
        Processes shell(1);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("sleep 0.3")}, record), 0);
        QVERIFY(ticks.size() > 10);
        for (int i = 0; i < ticks.size(); ++i)
            QCOMPARE(ticks.at(i), i + 1);
    }

    void runScriptRunsInItsFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("job.sh")), "pwd > where.txt\nexit 4\n");
        Processes shell(5);
        QCOMPARE(shell.runScript(dir.filePath(QStringLiteral("job.sh")), dir.path()), 4);
        QFile where(dir.filePath(QStringLiteral("where.txt")));
        QVERIFY(where.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(where.readAll()).trimmed(), QDir(dir.path()).canonicalPath());
    }

    void runScriptFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("reason");
        QTest::newRow("file not found") << "missing.sh"
                                        << "<dir>" << 53;
        QTest::newRow("path not found") << "job.sh"
                                        << "<dir>/no/such/folder" << 76;
    }
    void runScriptFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(int, reason);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("job.sh")), "exit 0\n");
        folder.replace(QStringLiteral("<dir>"), dir.path());
        int ticks = 0;
        Processes shell(1);
        const qint32 code = shell.runScript(dir.filePath(file), folder, [&](int) { ++ticks; });
        QVERIFY(Processes::isNotStarted(code));
        QCOMPARE(Processes::notStartedReason(code), reason);
        QCOMPARE(ticks, 0);
    }

    void cancelEndsEverythingTheProgramStarted_data()
    {
        QTest::addColumn<QString>("traps");
        QTest::newRow("children heed SIGTERM") << "";
        // A program that shrugs SIGTERM off gets SIGKILL after the grace.
        QTest::newRow("children ignore SIGTERM") << "trap '' TERM; ";
    }
    // The script starts a child in the background and waits in another: a cancelled wait ends all three, and
    // returns without waiting for the script's own end.
    void cancelEndsEverythingTheProgramStarted()
    {
        QFETCH(QString, traps);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("job.sh")),
                  (traps + QStringLiteral("sleep 30 & echo $! > pids; sleep 30 & echo $! >> pids; echo $$ >> pids; "
                                          "wait\n"))
                      .toUtf8());
        CancelToken cancel;
        // Cancelled once the script has started both children and written down who they are, however busy the
        // machine is.
        const QString pidsPath = dir.filePath(QStringLiteral("pids"));
        Processes shell(5, &cancel);
        const auto cancelOnceWritten = [&](int) {
            QFile written(pidsPath);
            if (written.open(QIODevice::ReadOnly) && written.readAll().count('\n') >= 3)
                cancel.cancel();
        };
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(shell.runScript(dir.filePath(QStringLiteral("job.sh")), dir.path(), cancelOnceWritten),
                 Processes::kCancelled);
        QVERIFY(clock.elapsed() < 10000);
        QFile pids(dir.filePath(QStringLiteral("pids")));
        QVERIFY(pids.open(QIODevice::ReadOnly));
        const QList<QByteArray> list = pids.readAll().split('\n');
        QCOMPARE(list.size(), 4);
        for (const QByteArray& pid : list.mid(0, 3))
            QVERIFY2(!running(pid), pid.constData());
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
