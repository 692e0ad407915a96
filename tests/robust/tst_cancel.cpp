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
#include <fcntl.h>
#include <unistd.h>

#include "CancelSandbox.h"
#include "RunFakes.h"
#include "VideoProbe.h"
#include "external/CancelToken.h"
#include "video/RunThread.h"
#include "video/RunWorkspace.h"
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
        // FAST 10 runs at 30 frames a second, 3 a picture.
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, int(box.pictures.size()) * 3);
    }

    // outputPipe, when given, is the write end of a pipe that becomes the program's stdout and stderr; ignored, when
    // given, a signal the program starts with ignored (as under nohup or in a background job).
    QProcess* startCli(const CancelSandbox& box, const QString& rate, int outputPipe = -1, int ignored = 0)
    {
        auto* cli = new QProcess(this);
        cli->setChildProcessModifier([outputPipe, ignored] {
            if (outputPipe >= 0) {
                ::dup2(outputPipe, STDOUT_FILENO);
                ::dup2(outputPipe, STDERR_FILENO);
            }
            if (ignored > 0)
                ::signal(ignored, SIG_IGN);
        });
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
        QTest::addColumn<bool>("encoding");
        QTest::newRow("converting") << false;
        QTest::newRow("encoding") << true;
    }

    // The run goes on its own thread; the cancel comes from this one, in the middle of a wait for a tool. The run is
    // held in the stage (its converters or its encoder wait) until the cancel comes, however loaded the machine.
    void runStopsWhenCancelled()
    {
        QFETCH(bool, encoding);
        CancelSandbox box(30);
        QVERIFY(box.ok);
        const CancelSandbox::Hold hold = encoding ? CancelSandbox::kHoldEncoder : CancelSandbox::kHoldConverters;
        QVERIFY(box.hold(hold));
        RecordingReporter reporter;
        RunThread run;
        QVERIFY(run.start(inputsFor(box, QStringLiteral("10")), box.environment(true), reporter));
        QVERIFY(!run.start(inputsFor(box, QStringLiteral("10")), box.environment(true), reporter)); // one at a time
        const auto inStage = [&] {
            const ProgressValue now = reporter.current();
            return box.isHeld(hold) &&
                   (encoding ? now.stage == ProgressValue::Stage::Finishing && now.framesWritten >= 2
                             : !reporter.inHand().isEmpty());
        };
        QTRY_VERIFY_WITH_TIMEOUT(inStage(), 120000);
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        run.cancel();
        QVERIFY(run.wait(30000));
        qInfo("from the cancel to the end of the run: %lld ms", sinceCancel.elapsed());
        const RunOutcome outcome = run.outcome();

        QCOMPARE(outcome.status, RunOutcome::Status::Cancelled);
        QCOMPARE(reporter.messages, QStringList{QStringLiteral("The video was not made: the run was cancelled.")});
        QCOMPARE(reporter.busy, (QList<bool>{true, false}));
        QCOMPARE(reporter.current(), ProgressValue{}); // the bar at rest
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

    // The signal comes while ffmpeg encodes: the encoder is held until the signal has come.
    void cliStopsOnSignal()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        CancelSandbox box(30);
        QVERIFY(box.ok);
        QVERIFY(box.hold(CancelSandbox::kHoldEncoder));
        QProcess* cli = startCli(box, QStringLiteral("10"));
        QByteArray err;
        while (!err.contains("Encoding: frame") && cli->state() != QProcess::NotRunning) {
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

    // Killed outright mid-encode, pictoreel-cli cleans nothing up itself: its encoder and converters end with it, and
    // the next start clears away the partial video and the frames it left.
    void cliKilledLeavesNothingRunning()
    {
        CancelSandbox box(30);
        QVERIFY(box.ok);
        QVERIFY(box.hold(CancelSandbox::kHoldEncoder)); // the run cannot end before the kill
        QProcess* cli = startCli(box, QStringLiteral("10"));
        QByteArray err;
        // The encoder takes the frames as they are converted: half way through the conversion it is at work.
        while (!err.contains("p15.png") && cli->state() != QProcess::NotRunning) {
            cli->waitForReadyRead(100);
            err += cli->readAllStandardError();
        }
        QVERIFY2(cli->state() == QProcess::Running, err.constData());
        ::kill(pid_t(cli->processId()), SIGKILL);
        QVERIFY(cli->waitForFinished(30000));
        QCOMPARE(cli->exitStatus(), QProcess::CrashExit);
        QElapsedTimer sinceKill;
        sinceKill.start();
        QTRY_VERIFY_WITH_TIMEOUT(box.processes().isEmpty(), 2000);
        qInfo("no process left %lld ms after the kill", sinceKill.elapsed());

        // What only the next start can clear: the hidden partial video and the run's folder.
        QStringList left = box.files();
        QVERIFY2(left.filter(QStringLiteral("output file: .pictoreel-")).size() == 1, qPrintable(left.join('\n')));
        QVERIFY2(left.filter(QStringLiteral("work file: pictoreel-run-")).size() == 1, qPrintable(left.join('\n')));
        RunWorkspace::removeKilledRuns(box.work);
        left = box.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
        expectNextRunWorks(box);
    }

    // `pictoreel-cli ... 2>&1 | head`: the reader goes after a few lines. The run goes on to its video (the exit
    // status tells), and nothing is left.
    void cliOutlivesAReaderThatGoes()
    {
        CancelSandbox box(12);
        QVERIFY(box.ok);
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        QProcess* cli = startCli(box, QStringLiteral("10"), ends[1]);
        ::close(ends[1]);
        QByteArray seen;
        char buffer[512];
        while (seen.count('\n') < 3) {
            const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, n);
        }
        ::close(ends[0]); // as head does after its lines
        QVERIFY2(seen.count('\n') >= 3, seen.constData());
        QVERIFY(cli->waitForFinished(120000));
        QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli->exitCode(), 0);
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, int(box.pictures.size()) * 3);
        const QStringList running = box.processes();
        QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
    }

    // stdout and stderr a pipe that is full and never read: the run goes on all the same, and SIGTERM still ends it
    // cleanly.
    void cliIsNotHeldUpByAnUnreadPipe()
    {
        CancelSandbox box(30);
        QVERIFY(box.ok);
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        // Full before the program writes its first line.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        const QByteArray block(4096, 'x');
        while (::write(ends[1], block.constData(), size_t(block.size())) > 0) {
        }
        ::fcntl(ends[1], F_SETFL, 0);
        QVERIFY(box.hold(CancelSandbox::kHoldEncoder)); // the run cannot end before the SIGTERM
        QProcess* cli = startCli(box, QStringLiteral("10"), ends[1]);
        QVERIFY(cli->waitForStarted());
        // Its tools at work: the program itself and at least one of them.
        QVERIFY(QTest::qWaitFor([&] { return box.processes().size() >= 2; }, 60000));
        QVERIFY(cli->state() == QProcess::Running);
        ::kill(pid_t(cli->processId()), SIGTERM);
        const bool ended = cli->waitForFinished(30000);
        ::close(ends[0]);
        ::close(ends[1]);
        QVERIFY(ended);
        QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli->exitCode(), 128 + SIGTERM);
        const QStringList left = box.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    void cliKeepsSignalsItsParentIgnored_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("nohup: SIGHUP") << int(SIGHUP);
        QTest::newRow("background job: SIGINT") << int(SIGINT);
    }

    // Started with a signal ignored, pictoreel-cli and its tools keep it ignored: the signal, sent while the
    // encoder is held, stops nothing, and the video is made once the encoder goes on.
    void cliKeepsSignalsItsParentIgnored()
    {
        QFETCH(int, signal);
        CancelSandbox box(12);
        QVERIFY(box.ok);
        QVERIFY(box.hold(CancelSandbox::kHoldEncoder));
        QProcess* cli = startCli(box, QStringLiteral("10"), -1, signal);
        QVERIFY(QTest::qWaitFor([&] { return box.isHeld(CancelSandbox::kHoldEncoder); }, 120000));
        QVERIFY(cli->state() == QProcess::Running);
        ::kill(pid_t(cli->processId()), signal);
        const QStringList encoders = box.processes().filter(QStringLiteral("/tools/ffmpeg"));
        QVERIFY2(!encoders.isEmpty(), qPrintable(box.processes().join('\n')));
        for (const QString& encoder : encoders) {
            const QString pid = encoder.section(QLatin1Char(' '), 0, 0);
            QVERIFY2(CancelSandbox::ignores(pid, signal), qPrintable(encoder));
            ::kill(pid.toInt(), signal);
        }
        QVERIFY(box.release(CancelSandbox::kHoldEncoder));
        QVERIFY(cli->waitForFinished(120000));
        const QByteArray err = cli->readAllStandardError();
        QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli->exitCode() == 0, err.constData());
        // FAST 10 at 30 frames a second: 3 frames a picture.
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 3 * int(box.pictures.size()));
    }

    // Encoding shows "Encoding: frame k of N" with k growing to N, and the time left once the run has worked 3 s.
    void cliShowsEncodingProgress()
    {
        CancelSandbox box(40);
        QVERIFY(box.ok);
        // Encoding lasts 10 s: well past the conversion even where the converters run slowly (the sanitizer
        // pass), so the bar's encoding stage has frames left to show.
        QProcess* cli = startCli(box, QStringLiteral("4"));
        QVERIFY(cli->waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(cli->readAllStandardError());
        QVERIFY2(cli->exitCode() == 0, qPrintable(err));
        QList<int> frames;
        // FAST 4 runs at 24 frames a second, 6 a picture.
        QCOMPARE(CancelSandbox::lastEncodedFrame(err.split(QLatin1Char('\n')), &frames), 240);
        QVERIFY2(frames.size() >= 4, qPrintable(err));
        QVERIFY2(std::is_sorted(frames.cbegin(), frames.cend()), qPrintable(err));
        static const QRegularExpression timeLeft(QStringLiteral("Encoding: frame \\d+ of 240, about \\d+ s left"));
        QVERIFY2(timeLeft.match(err).hasMatch(), qPrintable(err));
        QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 240);
        // The progress file went with the run's own folder.
        QCOMPARE(QDir(box.work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("pictoreel.lock")});
    }
};

QTEST_GUILESS_MAIN(TestCancel)
#include "tst_cancel.moc"
