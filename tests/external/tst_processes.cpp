// SPDX-License-Identifier: MIT
// Starting programs and waiting for them: exit codes, failure codes, the long-wait animation, and that
// nothing reaches a shell's parser.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppError.h"
#include "external/Processes.h"

namespace {

// Records what a wait does to the bar.
class RecordingBar : public ProgressBar
{
public:
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        values.append(value);
    }
    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        texts.append(text);
    }

    QList<int> values;
    QStringList texts;

private:
    int m_value = 0;
    QString m_text;
};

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
        int yields = 0;
        Processes shell([&] { ++yields; }, 5);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), script}), expected);
        QVERIFY(yields >= 1);
    }

    void startFailures_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("missing path") << "/no/such/program" << 0x80040035u;
        QTest::newRow("missing on PATH") << "pictoreel-no-such-program" << 0x80040035u;
        QTest::newRow("not executable") << "<plain file>" << 0x80040046u;
    }
    void startFailures()
    {
        QFETCH(QString, program);
        QFETCH(quint32, expected);
        QTemporaryDir dir;
        if (program == QLatin1String("<plain file>")) {
            program = dir.filePath(QStringLiteral("plain"));
            writeFile(program, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner);
        }
        RecordingBar bar;
        int yields = 0;
        Processes shell([&] { ++yields; });
        const qint32 code = shell.runAndWait(program, {}, &bar, QStringLiteral("Processing: a.png"), 40, 2);
        QCOMPARE(quint32(code), expected);
        QVERIFY(Processes::isFailureCode(code));
        // Returned at once: no poll, the bar untouched.
        QCOMPARE(yields, 0);
        QVERIFY(bar.texts.isEmpty());
        QVERIFY(bar.values.isEmpty());
    }

    void argumentsAreNeverParsedByAShell()
    {
        const QString name = QStringLiteral("a\"b $(touch x)'c `id` ;|&*.png");
        Processes shell;
        QString errorOutput;
        const qint32 code = shell.runAndWait(
            kSh, {QStringLiteral("-c"), QStringLiteral("printf '%s' \"$1\" >&2"), QStringLiteral("sh"), name}, nullptr,
            {}, 0, 1, &errorOutput);
        QCOMPARE(code, 0);
        QCOMPARE(errorOutput, name);
    }

    void standardInputIsEmpty()
    {
        // A program that reads its input must see its end at once rather than wait for a keyboard.
        Processes shell;
        QString errorOutput;
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("cat; echo done >&2")}, nullptr, {}, 0, 1,
                                  &errorOutput),
                 0);
        QCOMPARE(errorOutput, QStringLiteral("done\n"));
    }

    void returnsWhenTheProcessEndsNotAtTheNextPoll()
    {
        // With a poll interval of a minute, only a wait that notices the end at once finishes this test.
        Processes shell({}, 60000);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("exit 0")}), 0);
        QVERIFY(timer.elapsed() < 30000);
    }

    void shortWaitOnlySetsTheTextBack()
    {
        RecordingBar bar;
        Processes shell({}, 100);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("exit 0")}, &bar,
                                  QStringLiteral("Processing: a.png"), 50, 2),
                 0);
        QCOMPARE(bar.texts, QStringList{QStringLiteral("Processing: a.png")});
        QVERIFY(bar.values.isEmpty());
    }

    void longWaitAnimation()
    {
        // One poll per millisecond: a second of waiting is far more than the 50 polls before the counter shows.
        RecordingBar bar;
        Processes shell({}, 1);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("sleep 1")}, &bar,
                                  QStringLiteral("Processing: a.png"), 50, 2),
                 0);
        QVERIFY(bar.texts.size() > 10);
        QCOMPARE(bar.texts.first(), QStringLiteral("Processing: a.png, Please wait.. 0"));
        for (int i = 0; i + 1 < bar.texts.size(); ++i)
            QCOMPARE(bar.texts.at(i), QStringLiteral("Processing: a.png, Please wait.. %1").arg(i));
        QCOMPARE(bar.texts.last(), QStringLiteral("Processing: a.png"));
        // Value 50 of item 1 of 2: steps of 5 every 150 polls, never past 95.
        QVERIFY(!bar.values.isEmpty());
        QCOMPARE(bar.values.first(), 50);
        for (int i = 0; i < bar.values.size(); ++i)
            QCOMPARE(bar.values.at(i), std::min(50 + 5 * i, 95));
    }

    void longWaitWithoutText()
    {
        RecordingBar bar;
        Processes shell({}, 1);
        QCOMPARE(shell.runAndWait(kSh, {QStringLiteral("-c"), QStringLiteral("sleep 0.3")}, &bar, QString(), 100, 1),
                 0);
        QVERIFY(bar.texts.size() > 2);
        QCOMPARE(bar.texts.first(), QStringLiteral("Please wait.. 0"));
        QCOMPARE(bar.texts.last(), QStringLiteral("Progress Bar"));
        // The last item starts at 100 already; the bar never goes beyond it.
        for (int v : bar.values)
            QVERIFY(v >= 0 && v <= 100);
    }

    void openAndWaitRunsScriptInItsFolder()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("job.sh")), "pwd > where.txt\nexit 4\n");
        Processes shell({}, 5);
        QCOMPARE(
            shell.openAndWait(QLatin1Char('"') + dir.filePath(QStringLiteral("job.sh")) + QLatin1Char('"'), dir.path()),
            4);
        QFile where(dir.filePath(QStringLiteral("where.txt")));
        QVERIFY(where.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(where.readAll()).trimmed(), QDir(dir.path()).canonicalPath());
    }

    void openAndWaitFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("file not found") << "missing.sh"
                                        << "<dir>" << 0x80040035u;
        QTest::newRow("path not found") << "job.sh"
                                        << "<dir>/no/such/folder" << 0x8004004Cu;
        QTest::newRow("no associated program") << "notes.txt"
                                               << "<dir>" << 0x80040437u;
    }
    void openAndWaitFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(quint32, expected);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("notes.txt")), "text\n");
        writeFile(dir.filePath(QStringLiteral("job.sh")), "exit 0\n");
        folder.replace(QStringLiteral("<dir>"), dir.path());
        int yields = 0;
        Processes shell([&] { ++yields; });
        QCOMPARE(quint32(shell.openAndWait(dir.filePath(file), folder)), expected);
        QCOMPARE(yields, 0);
    }

    void shellOpenRaisesTheTableError()
    {
        QTemporaryDir dir;
        Processes shell;
        try {
            shell.shellOpen(dir.filePath(QStringLiteral("missing.sh")), {}, dir.path());
            QFAIL("no error raised");
        } catch (const AppError& e) {
            QCOMPARE(e.number(), 53);
            QCOMPARE(e.description(), QStringLiteral("File not found"));
        }
    }

    void shellFailureTable_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0 << qint64(7) << "Out of memory";
        QTest::newRow("2") << 2 << qint64(53) << "File not found";
        QTest::newRow("3") << 3 << qint64(76) << "Path not found";
        QTest::newRow("26") << 26 << qint64(75) << "A sharing violation occurred.";
        QTest::newRow("31") << 31 << qint64(0x80040418) + 31 << "No application is associated with this file type.";
        QTest::newRow("12") << 12 << qint64(0x80040418) + 12
                            << "An error occurred occurred whilst trying to open or print the selected file.";
    }
    void shellFailureTable()
    {
        QFETCH(int, result);
        QFETCH(qint64, number);
        QFETCH(QString, message);
        const Processes::ShellFailure failure = Processes::shellFailure(result);
        QCOMPARE(failure.number, number);
        QCOMPARE(failure.message, message);
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
