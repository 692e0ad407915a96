// SPDX-License-Identifier: MIT
// Stopping a run, with the real converter and the real ffmpeg: through the run's cancel flag while it converts or
// encodes, and through pictoreel-cli's stop signals. A stopped run leaves no process, no work file and no partial
// video behind, the earlier video.mp4 stays byte for byte, and the next run works. Also the encoding progress that
// the bar shows, with the time left.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

#include "CancelSandbox.h"
#include "RunFakes.h"
#include "VideoProbe.h"
#include "external/CancelToken.h"
#include "video/VideoRun.h"

class TestCancel : public QObject
{
    Q_OBJECT

private:
    static FakeInputs inputsFor(const CancelSandbox& box, const QString& rate)
    {
        FakeInputs inputs;
        inputs.slow = false;
        inputs.picturesPerSecond = rate;
        inputs.outputFolder = box.out;
        inputs.pictures = box.pictures;
        return inputs;
    }

    // A plain run with the real tools now replaces the earlier video.
    static void expectNextRunWorks(CancelSandbox& box)
    {
        FakeInputs inputs = inputsFor(box, QStringLiteral("10"));
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, box.environment(false)).run(busy);
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, int(box.pictures.size()));
    }

    QProcess* startCli(const CancelSandbox& box, const QString& rate)
    {
        auto* cli = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), box.work);
        // The encoder is looked up on PATH: the slowed-down one comes first.
        env.insert(QStringLiteral("PATH"), box.tools + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        cli->setProcessEnvironment(env);
        cli->setStandardInputFile(QProcess::nullDevice());
        cli->start(qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-cli"),
                   QStringList{QStringLiteral("--fast"), rate, QStringLiteral("--output-dir"), box.out} + box.pictures);
        return cli;
    }

private slots:
    void initTestCase()
    {
        CancelSandbox box(1);
        QVERIFY2(box.ok, "PICTOREEL_BIN_DIR must hold pictoreel-convert and ffmpeg must be installed");
    }

    void runStopsWhenCancelled_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("converting") << "Processing: p1"; // p10.png to p19.png: converters are busy ahead of the bar
        QTest::newRow("encoding") << "Encoding: frame";
    }

    // The flag is set from the window's side (the reporter's yield), in the middle of a wait for a tool.
    void runStopsWhenCancelled()
    {
        QFETCH(QString, stage);
        CancelSandbox box(30);
        QVERIFY(box.ok);
        FakeInputs inputs = inputsFor(box, QStringLiteral("10"));
        RecordingReporter reporter;
        CancelToken cancel;
        QElapsedTimer sinceCancel;
        int yieldsInStage = 0;
        reporter.onYield = [&] {
            const bool inStage = reporter.progressText().startsWith(stage) &&
                                 (!stage.startsWith(QLatin1String("Encoding")) ||
                                  CancelSandbox::lastEncodedFrame({reporter.progressText()}) >= 2);
            if (inStage && ++yieldsInStage == 3 && !cancel.isCancelled()) {
                cancel.cancel();
                sinceCancel.start();
            }
        };
        RunEnvironment env = box.environment(true);
        env.cancel = &cancel;
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, env).run(busy);
        qInfo("from the cancel to the end of the run: %lld ms", sinceCancel.elapsed());

        QVERIFY(cancel.isCancelled());
        QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
        QCOMPARE(reporter.messages, QStringList{QStringLiteral("The video was not made: the run was cancelled.")});
        QCOMPARE(reporter.busy, (QList<bool>{true, false}));
        QCOMPARE(reporter.progressText(), QStringLiteral("Progress Bar"));
        const QStringList left = box.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
        expectNextRunWorks(box);
    }

    void cliStopsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
    }

    // The signal comes while ffmpeg encodes.
    void cliStopsOnSignal()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        CancelSandbox box(30);
        QVERIFY(box.ok);
        QProcess* cli = startCli(box, QStringLiteral("10"));
        QByteArray err;
        while (!err.contains("Encoding: frame 2") && cli->state() != QProcess::NotRunning) {
            cli->waitForReadyRead(100);
            err += cli->readAllStandardError();
        }
        QVERIFY2(cli->state() == QProcess::Running, err.constData());
        ::kill(pid_t(cli->processId()), signal);
        QVERIFY(cli->waitForFinished(30000));
        err += cli->readAllStandardError();

        QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli->exitCode(), exitCode);
        QVERIFY2(err.trimmed().endsWith("Cancelled."), err.constData());
        QVERIFY(cli->readAllStandardOutput().isEmpty());
        const QStringList left = box.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
        expectNextRunWorks(box);
    }

    // Encoding shows "Encoding: frame k of N" with k growing to N, and the time left once the run has worked 3 s.
    void cliShowsEncodingProgress()
    {
        CancelSandbox box(40);
        QVERIFY(box.ok);
        QProcess* cli = startCli(box, QStringLiteral("8")); // encoding lasts 5 s
        QVERIFY(cli->waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(cli->readAllStandardError());
        QVERIFY2(cli->exitCode() == 0, qPrintable(err));
        QList<int> frames;
        QCOMPARE(CancelSandbox::lastEncodedFrame(err.split(QLatin1Char('\n')), &frames), 40);
        QVERIFY2(frames.size() >= 4, qPrintable(err));
        QVERIFY2(std::is_sorted(frames.cbegin(), frames.cend()), qPrintable(err));
        static const QRegularExpression timeLeft(QStringLiteral("Encoding: frame \\d+ of 40, about \\d+ s left"));
        QVERIFY2(timeLeft.match(err).hasMatch(), qPrintable(err));
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 40);
        // The progress file went with the run's own folder.
        QCOMPARE(QDir(box.work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("pictoreel.lock")});
    }
};

QTEST_GUILESS_MAIN(TestCancel)
#include "tst_cancel.moc"
