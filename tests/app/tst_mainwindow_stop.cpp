// SPDX-License-Identifier: MIT
// Stopping a run from the window, closing the window, and the window killed during a run.
#include "tst_mainwindow.h"

#include <QRegularExpression>

void TestMainWindow::closingEndsTheProgram()
{
    Session s;
    MainWindow& form = s.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.close()); // accepted: nothing holds the program open
    QVERIFY(!form.isVisible());
}

// The child process of closingDuringARunEndsTheProgramAtOnce: the real window in the program's event loop, closed
// by the user while the run converts with slowed-down tools. The run stops, then the event loop ends as after any
// close; what the run left (processes, work files, partial videos, a changed video.mp4) is printed.
int closeDuringRun(QApplication& app)
{
    FakeDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Replace}; // the sandbox's earlier video
    dialogs.onCall = [](const FakeDialogs::Call& call) {
        if (call.kind != FakeDialogs::Kind::MessageBox)
            return;
        std::printf("MESSAGE %s\n", qPrintable(call.text));
        std::fflush(stdout);
    };
    CancelSandbox box(20);
    if (!box.ok || !box.hold(CancelSandbox::kHoldConverters)) // the run is converting until the close ends it
        return 4;
    SettingsStore store(box.root + QStringLiteral("/settings.ini"));
    MainWindow form(dialogs, store, box.root);
    form.restoreState();
    form.setRunEnvironment(box.environment(true));
    form.setAskToStopAfter(std::numeric_limits<qint64>::max()); // however slow the machine: the close stops at once
    for (const QString& picture : box.pictures)
        form.listController().list().append({picture});
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(box.out + QLatin1Char('/'));
    form.show();

    QElapsedTimer sinceClose;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (sinceClose.isValid() || !box.isHeld(CancelSandbox::kHoldConverters) ||
            !form.progressText().startsWith(QLatin1String("Processing: p")))
            return;
        std::printf("CLOSING\n");
        std::fflush(stdout);
        sinceClose.start();
        form.close();
    });
    closer.start();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    const int status = app.exec();
    std::printf("ENDED %lld ms after the close\n", sinceClose.isValid() ? sinceClose.elapsed() : -1LL);
    for (const QString& left : box.leftovers())
        std::printf("LEFT %s\n", qPrintable(left));
    return status;
}

// The child process of killedWindowLeavesNothingRunning: the real window making a video of the sandbox at root with
// slowed-down tools. It says when the encoder is at work, and waits to be killed.
int runUntilKilled(QApplication& app, const QString& root)
{
    FakeDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Replace}; // the sandbox's earlier video
    SettingsStore store(root + QStringLiteral("/settings.ini"));
    MainWindow form(dialogs, store, root);
    form.restoreState();
    form.setRunEnvironment(CancelSandbox::environmentAt(root, true));
    const QDir pictures(root + QStringLiteral("/pics"));
    for (const QString& name : pictures.entryList(QDir::Files, QDir::Name))
        form.listController().list().append({pictures.filePath(name)});
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(root + QStringLiteral("/out/"));
    form.findChild<QRadioButton*>(QStringLiteral("Option2"))->setChecked(true);
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("10"));
    form.show();
    QTimer watcher;
    watcher.setInterval(10);
    // The encoder takes the frames as they are converted: half way through the conversion it is at work. The bar
    // may pass p15 between two looks, so any later picture, or the encoding itself, will do.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const QString text = form.progressText();
        static const QRegularExpression picture(QStringLiteral("^Processing: p(\\d+)"));
        const QRegularExpressionMatch match = picture.match(text);
        if (!(match.hasMatch() && match.captured(1).toInt() >= 15) && !text.startsWith(QLatin1String("Encoding")))
            return;
        watcher.stop();
        std::printf("ENCODING\n");
        std::fflush(stdout);
    });
    watcher.start();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    return app.exec();
}

// Killed outright mid-encode, the window cleans nothing up itself: the encoder and converters end with it, and the
// next start clears away the partial video and the frames it left.
void TestMainWindow::killedWindowLeavesNothingRunning()
{
    CancelSandbox box(30);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    QVERIFY(box.hold(CancelSandbox::kHoldEncoder)); // the run cannot end before the kill
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kKilledDuringRun), box.root});
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("ENCODING") && child.state() != QProcess::NotRunning && waited.elapsed() < 120000) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    QVERIFY2(child.state() == QProcess::Running, out.constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    QElapsedTimer sinceKill;
    sinceKill.start();
    QTRY_VERIFY_WITH_TIMEOUT(box.processes().isEmpty(), 2000);
    qInfo("no process left %lld ms after the kill", sinceKill.elapsed());
    QStringList left = box.files();
    QVERIFY2(left.filter(QStringLiteral("output file: .pictoreel-")).size() == 1, qPrintable(left.join('\n')));

    Session s;
    MainWindow& next = s.open();
    next.setRunEnvironment(box.environment(false));
    next.removeKilledRuns();
    left = box.leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

void TestMainWindow::closingDuringARunEndsTheProgramAtOnce()
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kCloseDuringRun)});
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    qInfo("%s", qPrintable(out.trimmed()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0); // the event loop's own end, after the window closed
    QVERIFY2(out.contains(QLatin1String("CLOSING")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("ENDED")), qPrintable(out));
    QVERIFY2(!out.contains(QLatin1String("MESSAGE")), qPrintable(out)); // no "Done.", no report, no "cancelled"
    QVERIFY2(!out.contains(QLatin1String("LEFT")), qPrintable(out));
}

namespace {

// Fills the window from the sandbox: its pictures, its output folder, FAST at 10 pictures per second.
void fillFromSandbox(Session& s, const CancelSandbox& box)
{
    for (const QString& picture : box.pictures)
        s.form->listController().list().append({picture});
    s.control<QLineEdit>("Text3")->setText(box.out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("10")); // 30 frames a second, 3 a picture: encoding lasts 4 s
}

// Closes what keys pressed in the window opened beside it (the preview).
void closeOtherWindows(const QWidget& form)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &form && w->isVisible())
            w->close();
}

bool showActive(MainWindow& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// What the window showed during a run stopped from it, and when the stop came.
struct StopRecord
{
    QStringList texts, captions;
    QElapsedTimer sinceStart, sinceStop;
    qint64 stopToMessage = -1, stopToEnd = -1;
    QString buttonAtMessage, barAtMessage;
};

// Called every 10 ms: notes the bar's text and the button's caption, and once the run is in stage (past its first
// second) stops it the way how says.
void sampleAndStop(StopRecord& r, MainWindow& form, QPushButton* button, const QString& stage, const QString& how)
{
    const QString text = form.progressText();
    if (r.texts.isEmpty() || r.texts.last() != text)
        r.texts << text;
    if (form.pointer() == MousePointer::Busy && !r.captions.contains(button->text()))
        r.captions << button->text();
    const bool inStage = text.startsWith(stage) && (!stage.startsWith(QLatin1String("Encoding")) ||
                                                    CancelSandbox::lastEncodedFrame({text}) >= 12);
    if (r.sinceStop.isValid() || r.sinceStart.elapsed() < 1200 || !inStage)
        return;
    r.sinceStop.start();
    if (how == QLatin1String("button"))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
    else
        form.close(); // returns once the run has stopped and cleaned up
    r.stopToEnd = r.sinceStop.elapsed();
}

// The window after the stop: closed without a message, or open with the cancel message shown at rest.
void checkWindowAfterStop(Session& s, const QString& how, StopRecord& r)
{
    MainWindow& form = *s.form;
    if (how == QLatin1String("close")) {
        QVERIFY(s.dialogs.callsOf(FakeDialogs::Kind::MessageBox).isEmpty());
        QVERIFY(!form.isVisible());
        form.show();
    } else {
        QVERIFY(form.isVisible());
        QCOMPARE(s.dialogs.messageTexts(),
                 QStringList{QStringLiteral("The video was not made: the run was cancelled.")});
        QCOMPARE(r.buttonAtMessage.remove(QLatin1Char('&')), QStringLiteral("Start Creating MP4 File"));
        QCOMPARE(r.barAtMessage, form.idleBarText());
    }
}

// While encoding the bar counted the frames in order and, after 3 s, the time left.
void checkEncodingCount(const QStringList& texts)
{
    QList<int> frames;
    QVERIFY(CancelSandbox::lastEncodedFrame(texts, &frames) >= 12);
    QVERIFY2(frames.size() >= 3 && std::is_sorted(frames.cbegin(), frames.cend()), qPrintable(texts.join('\n')));
    QVERIFY2(texts.indexOf(QRegularExpression(QStringLiteral("^Encoding: frame \\d+ of 120, about \\d+ s left$"))) >= 0,
             qPrintable(texts.join('\n')));
}

// The next run, with the real tools at full speed.
void checkNextRunWorks(Session& s, const CancelSandbox& box)
{
    s.dialogs.calls.clear();
    s.dialogs.answers = {Dialogs::Answer::Replace};
    s.form->setRunEnvironment(box.environment(false));
    QVERIFY(runToEnd(s));
    QVERIFY2(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")),
             qPrintable(s.dialogs.messageTexts().join('\n')));
    QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 120); // 40 pictures, 3 frames each at 30 a second
}

} // namespace

void TestMainWindow::runStopsFromTheWindow_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("how");
    QTest::newRow("button while converting") << "Processing: p"
                                             << "button";
    QTest::newRow("button while encoding") << "Encoding: frame"
                                           << "button";
    QTest::newRow("Escape while encoding") << "Encoding: frame"
                                           << "escape";
    QTest::newRow("closing while encoding") << "Encoding: frame"
                                            << "close";
}

// During a run the start button reads Cancel. Pressing it (after the first second), Escape or closing the window
// stops the run: no process, work file or partial video is left, the earlier video stays, the button and bar are at
// rest, and the next run works. While encoding the bar counts the frames and, after 3 s, the time left.
void TestMainWindow::runStopsFromTheWindow()
{
    QFETCH(QString, stage);
    QFETCH(QString, how);
    CancelSandbox box(40);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    Session s;
    MainWindow& form = s.open();
    form.setRunEnvironment(box.environment(true));
    // The run stays in the stage until the stop comes, however loaded the machine.
    QVERIFY(box.hold(stage.startsWith(QLatin1String("Encoding")) ? CancelSandbox::kHoldEncoder
                                                                 : CancelSandbox::kHoldConverters));
    form.setAskToStopAfter(std::numeric_limits<qint64>::max()); // the question has a test of its own
    fillFromSandbox(s, box);
    s.dialogs.answers = {Dialogs::Answer::Replace}; // the sandbox's earlier video
    QVERIFY(showActive(form));
    auto* button = s.control<QPushButton>("PushButton2");

    StopRecord r;
    s.dialogs.onCall = [&](const FakeDialogs::Call& call) {
        if (call.kind != FakeDialogs::Kind::MessageBox)
            return;
        r.stopToMessage = r.sinceStop.isValid() ? r.sinceStop.elapsed() : -1;
        r.buttonAtMessage = button->text();
        r.barAtMessage = form.progressText();
    };
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, this, [&] { sampleAndStop(r, form, button, stage, how); });
    QCOMPARE(button->text().remove(QLatin1Char('&')), QStringLiteral("Start Creating MP4 File"));
    watcher.start();
    r.sinceStart.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return r.sinceStop.isValid() && !form.busy(); }, 120000));
    QTest::qWait(50); // a message that should not come would be on its way now
    watcher.stop();
    qInfo("from the stop to the message: %lld ms, to the end of the run: %lld ms", r.stopToMessage, r.stopToEnd);

    QVERIFY(r.sinceStop.isValid());
    QCOMPARE(r.captions, QStringList{QStringLiteral("Cancel")}); // all through the run
    const QStringList left = box.leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    QVERIFY(!form.busy());
    checkWindowAfterStop(s, how, r);
    if (QTest::currentTestFailed())
        return;
    if (stage.startsWith(QLatin1String("Encoding"))) {
        checkEncodingCount(r.texts);
        if (QTest::currentTestFailed())
            return;
    }
    checkNextRunWorks(s, box);
}

void TestMainWindow::longRunAsksBeforeItStops_data()
{
    QTest::addColumn<bool>("young"); // the run has worked less than the time after which a stop is asked about
    QTest::addColumn<QString>("how");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("young run: Escape stops at once") << true << "escape" << Dialogs::Answer::GoOn;
    QTest::newRow("Escape, Go On") << false << "escape" << Dialogs::Answer::GoOn;
    QTest::newRow("Cancel, Stop") << false << "button" << Dialogs::Answer::Stop;
    QTest::newRow("closing, Go On") << false << "close" << Dialogs::Answer::GoOn;
}

// A run started from the keyboard takes the focus off the button that now reads Cancel: Enter and Space do not
// stop it. Cancel, Escape or closing the window stop a young run at once; one that has worked a while asks first,
// and goes on unless the user says Stop.
void TestMainWindow::longRunAsksBeforeItStops()
{
    QFETCH(bool, young);
    QFETCH(QString, how);
    QFETCH(Dialogs::Answer, answer);
    CancelSandbox box(40);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    Session s;
    MainWindow& form = s.open();
    form.setRunEnvironment(box.environment(true));
    form.setAskToStopAfter(young ? std::numeric_limits<qint64>::max() : 0);
    fillFromSandbox(s, box);
    s.dialogs.answers = {Dialogs::Answer::Replace, answer};
    QVERIFY(showActive(form));
    auto* button = s.control<QPushButton>("PushButton2");
    button->setFocus();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(form.busy());
    QVERIFY(QApplication::focusWidget() != button);
    // Where the focus went they do what they do there (Space on the list opens the preview), but they stop nothing.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, key);
    QVERIFY(form.busy());
    closeOtherWindows(form);
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Past the first second, in which a second press is taken for the end of a double-click.
    QVERIFY(QTest::qWaitFor(
        [&] { return sinceStart.elapsed() > 1200 && form.progressText().startsWith(QLatin1String("Processing: p")); },
        60000));
    if (how == QLatin1String("button"))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&form, Qt::Key_Escape);
    else
        QCOMPARE(form.close(), young || answer == Dialogs::Answer::Stop);
    QVERIFY(QTest::qWaitFor([&] { return !form.busy(); }, 120000));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), young ? 1 : 2); // the earlier video's, then the stop's
    if (!young) {
        QCOMPARE(questions[1].question, Dialogs::Question::StopRun);
        QCOMPARE(questions[1].text, QStringLiteral("Stop making the video?"));
    }
    const bool stopped = young || answer == Dialogs::Answer::Stop;
    const QString closing = s.dialogs.messageTexts().value(0);
    if (stopped)
        QCOMPARE(closing, QStringLiteral("The video was not made: the run was cancelled."));
    else
        QVERIFY2(closing.startsWith(QStringLiteral("Done.")), qPrintable(closing));
    QCOMPARE(form.isVisible(), how != QLatin1String("close") || !stopped);
    QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    const QStringList left = box.leftovers();
    if (stopped)
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}
