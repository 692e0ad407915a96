// SPDX-License-Identifier: MIT
// The run started from the window and what it offers at its end.
#include "tst_mainwindow.h"

// ---- the run ----

void TestMainWindow::progressBarShowsPercentSignsLiterally()
{
    Session s;
    MainWindow& form = s.open();
    auto* bar = s.control<QProgressBar>("ProgressBar1");
    QCOMPARE(bar->text(), QString()); // at rest with an empty list: nothing
    form.setProgressValue(40);
    form.setProgressText(QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(bar->text(), QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(form.progressText(), QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(form.progressValue(), 40);
}

void TestMainWindow::runValidationMessages_data()
{
    QTest::addColumn<QString>("secondsPerPicture");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no delay") << "abc" << 1 << ""
                              << "You must enter a delay.";
    QTest::newRow("empty list") << "3" << 0 << ""
                                << "No files added.";
}

void TestMainWindow::runValidationMessages()
{
    QFETCH(QString, secondsPerPicture);
    QFETCH(int, pictures);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    Session s;
    MainWindow& form = s.open();
    RunEnvironment env;
    env.workRoot = s.path(QStringLiteral("work"));
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);
    s.control<QLineEdit>("Text1")->setText(secondsPerPicture);
    if (!folder.isEmpty())
        s.control<QLineEdit>("Text3")->setText(folder);
    for (int i = 0; i < pictures; ++i)
        form.listController().list().append({s.path(QStringLiteral("p%1.png").arg(i))});

    QVERIFY(runToEnd(s));
    QCOMPARE(s.dialogs.messageTexts().join(QLatin1Char('|')), message);
    QCOMPARE(s.dialogs.calls.first().caption, QString());
    QCOMPARE(s.dialogs.calls.first().icon, Dialogs::Icon::None);
    QVERIFY(!form.busy());
    QCOMPARE(form.pointer(), MousePointer::Normal);
    QVERIFY(QDir(env.workRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

namespace {

// ffprobe finds the video's stream H.264 with its two frames.
void checkTwoFramesOfH264(const QString& video)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_frames"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1"), video});
    QVERIFY(probe.waitForFinished(60000));
    const QString info = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(info.contains(QLatin1String("codec_name=h264")), qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("nb_read_frames=2")), qPrintable(info));
}

} // namespace

void TestMainWindow::runFromButtonWritesVideoAndIgnoresSecondClick()
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");

    Session s;
    MainWindow& form = s.open();
    const QString out = s.path(QStringLiteral("out"));
    QDir().mkpath(out);
    RunEnvironment env;
    env.programFolder = binDir;
    env.workRoot = s.path(QStringLiteral("work"));
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);

    QImage first(64, 48, QImage::Format_RGB32);
    first.fill(QColor(200, 40, 40));
    QImage second(40, 60, QImage::Format_RGB32);
    second.fill(QColor(40, 40, 200));
    QVERIFY(first.save(s.path(QStringLiteral("a.png"))));
    QVERIFY(second.save(s.path(QStringLiteral("b.png"))));
    form.listController().list().append({s.path(QStringLiteral("a.png"))});
    form.listController().list().append({s.path(QStringLiteral("b.png"))});
    s.control<QLineEdit>("Text3")->setText(out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton); // FAST: no closing frame
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("25"));

    // While the run is under way with the busy pointer up, a second press arrives; it must change nothing.
    int secondPresses = 0;
    QTimer presser;
    presser.setInterval(0);
    connect(&presser, &QTimer::timeout, this, [&] {
        if (!form.busy() || form.pointer() != MousePointer::Busy || secondPresses > 0)
            return;
        ++secondPresses;
        QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
        QVERIFY(form.busy());
    });
    presser.start();
    QVERIFY(runToEnd(s));
    presser.stop();

    QCOMPARE(secondPresses, 1);
    const QStringList messages = s.dialogs.messageTexts();
    QCOMPARE(messages.size(), 1); // only the first run's closing message
    QVERIFY2(messages.first().startsWith(QStringLiteral("Done.")), qPrintable(messages.first()));
    QVERIFY(!form.busy());
    QCOMPARE(form.pointer(), MousePointer::Normal);
    QCOMPARE(form.progressText(), QStringLiteral("2 pictures · 0.1 s"));
    QCOMPARE(form.progressValue(), 0);

    const QString video = out + QStringLiteral("/video.mp4");
    QVERIFY(QFileInfo(video).size() > 0);
    checkTwoFramesOfH264(video);
}

// The program ends through its event loop, as Qt ends it when its last window closes
// (closingDuringARunEndsTheProgramAtOnce runs the real event loop).

void TestMainWindow::finishedVideoIsOffered_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("works");                   // what the desktop's player or file manager does with it
    QTest::addColumn<FakeDialogs::Kind>("handedOver"); // MessageBox: nothing
    QTest::addColumn<QString>("afterwards");           // the message that follows the box, %1 the video
    QTest::newRow("OK") << Dialogs::Answer::Ok << true << FakeDialogs::Kind::MessageBox << QString();
    QTest::newRow("Open Video") << Dialogs::Answer::Open << true << FakeDialogs::Kind::OpenUrl << QString();
    QTest::newRow("Open Video, no player")
        << Dialogs::Answer::Open << false << FakeDialogs::Kind::OpenUrl << QStringLiteral("No program could open %1.");
    QTest::newRow("Show in Folder") << Dialogs::Answer::Show << true << FakeDialogs::Kind::ShowInFolder << QString();
    QTest::newRow("Show in Folder, nothing opens") << Dialogs::Answer::Show << false << FakeDialogs::Kind::ShowInFolder
                                                   << QStringLiteral("The folder of %1 could not be opened.");
}

// "Done." names the video and offers it: the desktop's player gets its file URL, the file manager its path.
void TestMainWindow::finishedVideoIsOffered()
{
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, works);
    QFETCH(FakeDialogs::Kind, handedOver);
    QFETCH(QString, afterwards);
    Session s;
    s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    s.dialogs.answers = {answer};
    s.dialogs.openUrlResult = works;
    s.dialogs.showInFolderResult = works;
    QVERIFY(runToEnd(s));

    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes[0].text, QStringLiteral("Done.\n\nThe video is ready:\n") + video);
    QCOMPARE(boxes[0].buttons, Dialogs::Buttons::OpenShowOk);
    QCOMPARE(boxes[0].caption, QString());
    QVERIFY(QFileInfo(video).size() > 0);
    const auto opened = s.dialogs.callsOf(FakeDialogs::Kind::OpenUrl);
    const auto shown = s.dialogs.callsOf(FakeDialogs::Kind::ShowInFolder);
    QCOMPARE(opened.size(), handedOver == FakeDialogs::Kind::OpenUrl ? 1 : 0);
    QCOMPARE(shown.size(), handedOver == FakeDialogs::Kind::ShowInFolder ? 1 : 0);
    if (!opened.isEmpty())
        QCOMPARE(opened[0].url, QUrl::fromLocalFile(video));
    if (!shown.isEmpty())
        QCOMPARE(shown[0].text, video);
    QCOMPARE(boxes.size(), afterwards.isEmpty() ? 1 : 2);
    if (!afterwards.isEmpty())
        QCOMPARE(boxes[1].text, afterwards.arg(video));
    QVERIFY(s.dialogs.callsOf(FakeDialogs::Kind::Notify).isEmpty()); // a short run
}

void TestMainWindow::runEndIsNotifiedWhenAway_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<qint64>("notifyAfterMs");
    QTest::addColumn<bool>("encoderWorks");
    QTest::addColumn<QString>("title"); // "" when no notification is due
    QTest::newRow("away, made") << false << qint64(0) << true << QStringLiteral("The video is ready");
    QTest::newRow("away, failed") << false << qint64(0) << false << QStringLiteral("No video was made");
    QTest::newRow("away, quick") << false << qint64(60000) << true << QString();
    QTest::newRow("watching") << true << qint64(0) << true << QString();
}

// A run that outlasts the threshold and ends while the user is in another window says so on the desktop too, before
// the final message waits for them.
void TestMainWindow::runEndIsNotifiedWhenAway()
{
    QFETCH(bool, active);
    QFETCH(qint64, notifyAfterMs);
    QFETCH(bool, encoderWorks);
    QFETCH(QString, title);
    Session s;
    MainWindow& form = s.open();
    const QString video =
        prepareShortRun(s, encoderWorks ? QStringLiteral("ffmpeg") : s.path(QStringLiteral("no-such-encoder")));
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    form.setNotifyAfter(notifyAfterMs);
    if (active) {
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    QVERIFY(runToEnd(s));

    const auto notes = s.dialogs.callsOf(FakeDialogs::Kind::Notify);
    QCOMPARE(notes.size(), title.isEmpty() ? 0 : 1);
    const QStringList boxes = s.dialogs.messageTexts();
    QCOMPARE(boxes.size(), 1);
    if (title.isEmpty())
        return;
    QCOMPARE(notes[0].caption, title);
    QCOMPARE(notes[0].text, encoderWorks ? video : boxes[0]);
    QCOMPARE(s.dialogs.calls.first().kind, FakeDialogs::Kind::Notify);
}

// During a run the controls whose clicks would be ignored, or whose values the run reads, are disabled; help and
// the start button (Cancel) are not. Afterwards all are back, before the final message shows.
void TestMainWindow::runDisablesTheInputsItReads()
{
    Session s;
    MainWindow& form = s.open();
    if (prepareShortRun(s).isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QList<const char*> inputs = {
        "PushButton1", "PushButton5", "PushButton3",  "PushButton6",     "PushButton7",   "PushButton8",
        "Option1",     "Option2",     "Text1",        "Text2",           "Slider1",       "Option3",
        "Option4",     "Text3",       "PushButton11", "VideoSizeChoice", "ScalingChoice", "BackgroundChoice"};
    const QList<const char*> alwaysOn = {"PushButton2", "PushButton4", "PushButton9", "PushButton10", "ListView1"};
    auto enabledOf = [&](const QList<const char*>& names) {
        QStringList on;
        for (const char* name : names) {
            if (s.control<QWidget>(name)->isEnabled())
                on << QLatin1String(name);
        }
        return on;
    };
    QStringList onDuringRun, alwaysOnDuringRun, onAtMessage;
    bool sampled = false;
    QTimer sampler;
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (sampled || form.pointer() != MousePointer::Busy)
            return;
        sampled = true;
        onDuringRun = enabledOf(inputs);
        alwaysOnDuringRun = enabledOf(alwaysOn);
    });
    s.dialogs.onCall = [&](const FakeDialogs::Call&) { onAtMessage = enabledOf(inputs); };
    sampler.start();
    QVERIFY(runToEnd(s));
    sampler.stop();

    QVERIFY(sampled);
    QCOMPARE(onDuringRun, QStringList());
    QCOMPARE(alwaysOnDuringRun.size(), alwaysOn.size());
    // Back at the end, the field of the delay option not chosen greyed as before the run.
    QCOMPARE(onAtMessage.size(), inputs.size() - 1);
    QVERIFY(!onAtMessage.contains(form.runRequest().slow ? QStringLiteral("Text2") : QStringLiteral("Text1")));
    QVERIFY(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")));
}

namespace {

// The mean colour of each frame of a video, one RGB triple per frame.
QList<QColor> frameColours(const QString& video)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video, QStringLiteral("-vf"),
                  QStringLiteral("scale=1:1:flags=area"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QList<QColor> colours;
    for (qsizetype i = 0; i + 2 < bytes.size(); i += 3)
        colours.append(QColor(quint8(bytes[i]), quint8(bytes[i + 1]), quint8(bytes[i + 2])));
    return colours;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

void TestMainWindow::videoShowsTheListAsItWasAtStart_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("reorder") << "reorder";
    QTest::newRow("remove") << "remove";
    QTest::newRow("Clear") << "clear";
}

// The run works from the list as it was when Start was pressed: rows moved, removed or cleared during the run (the
// in-list drag stays possible, and pictures can be handed over) change nothing in the video.
void TestMainWindow::videoShowsTheListAsItWasAtStart()
{
    QFETCH(QString, change);
    Session s;
    MainWindow& form = s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    form.listController().list().clear();
    for (int i = 0; i < colours.size(); ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colours[i]);
        const QString path = s.path(QStringLiteral("pictures/%1.png").arg(i));
        QVERIFY(picture.save(path));
        form.listController().list().append({path});
    }
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("25"));

    bool changedDuringRun = false;
    QTimer changer;
    changer.setInterval(0);
    connect(&changer, &QTimer::timeout, this, [&] {
        if (changedDuringRun || !form.busy())
            return;
        changedDuringRun = true;
        PictureList& list = form.listController().list();
        if (change == QLatin1String("reorder")) {
            const QString first = list.path(0);
            list.remove({0});
            list.append({first});
        } else if (change == QLatin1String("remove")) {
            list.remove({1});
        } else {
            list.clear();
        }
    });
    changer.start();
    QVERIFY(runToEnd(s));
    changer.stop();

    QVERIFY(changedDuringRun);
    QVERIFY2(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")),
             qPrintable(s.dialogs.messageTexts().join('\n')));
    const QList<QColor> frames = frameColours(video);
    QCOMPARE(frames.size(), colours.size());
    for (int i = 0; i < colours.size(); ++i)
        QVERIFY2(near(frames[i], colours[i]),
                 qPrintable(QStringLiteral("frame %1 is %2").arg(i + 1).arg(frames[i].name())));
}

// The "Video size" row: its choices as the user left them come back after a restart, and the run started from the
// window makes the video at the size chosen, filled.
void TestMainWindow::videoSizeIsShownRememberedAndMade()
{
    Session s;
    s.open();
    auto* size = s.control<QComboBox>("VideoSizeChoice");
    QCOMPARE(size->currentText(), QStringLiteral("As the largest picture"));
    size->setCurrentIndex(size->findText(QStringLiteral("1280 × 720")));
    s.control<QComboBox>("ScalingChoice")->setCurrentIndex(1);
    QCOMPARE(s.stored(QStringLiteral("VideoSize")), QStringLiteral("1280x720"));
    QCOMPARE(s.stored(QStringLiteral("Fill")), QStringLiteral("True"));

    s.open();
    QCOMPARE(s.control<QComboBox>("VideoSizeChoice")->currentText(), QStringLiteral("1280 × 720"));
    QCOMPARE(s.control<QComboBox>("ScalingChoice")->currentIndex(), 1);
    QVERIFY(!s.control<QComboBox>("BackgroundChoice")->isEnabled());
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.dialogs.callsOf(FakeDialogs::Kind::MessageBox).isEmpty(), 120000);
    const VideoProbe probe = probeVideo(video);
    QCOMPARE(QSize(probe.width, probe.height), QSize(1280, 720));
    QCOMPARE(probe.frames, 2);
}

void TestMainWindow::missingFolderIsOfferedToBeMade_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("Make Folder") << Dialogs::Answer::MakeFolder;
    QTest::newRow("Cancel") << Dialogs::Answer::Cancel;
}

// A chosen folder that is not there is named, and made when the user wants it; otherwise nothing starts.
void TestMainWindow::missingFolderIsOfferedToBeMade()
{
    QFETCH(Dialogs::Answer, answer);
    Session s;
    s.open();
    if (prepareShortRun(s).isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QString folder = s.path(QStringLiteral("new/videos"));
    s.control<QLineEdit>("Text3")->setText(folder + QLatin1Char('/'));
    s.dialogs.answers = {answer};
    QVERIFY(runToEnd(s));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].question, Dialogs::Question::MakeFolder);
    QCOMPARE(questions[0].text, QStringLiteral("Folder does not exist: %1\n\nMake it?").arg(folder));
    const QStringList boxes = s.dialogs.messageTexts();
    if (answer == Dialogs::Answer::Cancel) {
        QVERIFY(boxes.isEmpty());
        QVERIFY(!QFileInfo::exists(s.path(QStringLiteral("new"))));
        return;
    }
    QCOMPARE(boxes.value(0), QStringLiteral("Done.\n\nThe video is ready:\n") + folder + QStringLiteral("/video.mp4"));
    QCOMPARE(probeVideo(folder + QStringLiteral("/video.mp4")).frames, 2);
}

void TestMainWindow::existingVideoIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("typed"); // the video's name as typed in the window ("": as it opens)
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("written"); // "" for none
    QTest::newRow("Replace") << "" << Dialogs::Answer::Replace << "video.mp4";
    QTest::newRow("Keep Both") << "" << Dialogs::Answer::KeepBoth << "video (3).mp4";
    QTest::newRow("Cancel") << "" << Dialogs::Answer::Cancel << "";
    QTest::newRow("named, Replace") << "Holiday 2024" << Dialogs::Answer::Replace << "Holiday 2024.mp4";
    QTest::newRow("named, Keep Both") << "Holiday 2024.mp4" << Dialogs::Answer::KeepBoth << "Holiday 2024 (3).mp4";
}

// A video already there under the name the window gives it is replaced only when the user says so; "Keep Both" writes
// the next free name, and the Done box names the file written. Cancel starts nothing.
void TestMainWindow::existingVideoIsReplacedOnlyWhenAsked()
{
    QFETCH(QString, typed);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, written);
    Session s;
    s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    auto* name = s.control<QLineEdit>("VideoName");
    QCOMPARE(name->text(), QStringLiteral("video.mp4"));
    if (!typed.isEmpty()) {
        name->selectAll();
        QTest::keyClicks(name, typed);
    }
    const QString base = typed.isEmpty() ? QStringLiteral("video") : QStringLiteral("Holiday 2024");
    const QString out = QFileInfo(video).absolutePath();
    const QMap<QString, QByteArray> before{{base + QStringLiteral(".mp4"), "the first video"},
                                           {base + QStringLiteral(" (2).mp4"), "the second video"}};
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(out + QLatin1Char('/') + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    s.dialogs.answers = {answer};
    QVERIFY(runToEnd(s));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].question, Dialogs::Question::ReplaceVideo);
    QCOMPARE(questions[0].text, QStringLiteral("%1.mp4 already exists in %2.").arg(base, out));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(out + QLatin1Char('/') + it.key());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll() == it.value(), it.key() != written);
    }
    QStringList expectedFiles = before.keys();
    if (!written.isEmpty() && !expectedFiles.contains(written))
        expectedFiles << written;
    expectedFiles.sort();
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expectedFiles);
    if (written.isEmpty()) {
        QVERIFY(s.dialogs.messageTexts().isEmpty());
        return;
    }
    const QString path = out + QLatin1Char('/') + written;
    QCOMPARE(s.dialogs.messageTexts().value(0), QStringLiteral("Done.\n\nThe video is ready:\n") + path);
    QCOMPARE(probeVideo(path).frames, 2);
    // The name typed is the next start's too.
    s.open();
    QCOMPARE(s.control<QLineEdit>("VideoName")->text(), typed.isEmpty() ? QStringLiteral("video.mp4") : typed);
}

void TestMainWindow::inputsAreCheckedBeforeTheOutputQuestions_data()
{
    QTest::addColumn<QString>("delay");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<QString>("message");
    QTest::newRow("delay 0, a video there") << "0"
                                            << "video.mp4" << false << "You must enter a delay.";
    QTest::newRow("no delay, folder missing") << ""
                                              << "video.mp4" << true << "You must enter a delay.";
    QTest::newRow("delay out of range") << "100000"
                                        << "video.mp4" << false << "";
    QTest::newRow("no name") << "2"
                             << "  " << false << "You must enter a name for the video.";
    QTest::newRow("a folder in the name")
        << "2"
        << "clips/one.mp4" << true << "The video's name cannot hold a folder: clips/one.mp4";
}

// A delay or a name the run would refuse is said before anything is asked about the video's file or folder: nobody
// answers Replace or Make Folder for a run that then does not start.
void TestMainWindow::inputsAreCheckedBeforeTheOutputQuestions()
{
    QFETCH(QString, delay);
    QFETCH(QString, name);
    QFETCH(bool, folderMissing);
    QFETCH(QString, message);
    Session s;
    MainWindow& form = s.open();
    const QString out = s.path(QStringLiteral("out"));
    if (!folderMissing) {
        QDir().mkpath(out);
        QFile existing(out + QStringLiteral("/video.mp4"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
    }
    writeTwoPictures(s.path(QString()));
    form.listController().list().append({s.path(QStringLiteral("a.png"))});
    form.listController().list().append({s.path(QStringLiteral("b.png"))});
    s.control<QRadioButton>("Option1")->setChecked(true);
    s.control<QLineEdit>("Text1")->setText(delay);
    s.control<QLineEdit>("Text3")->setText(out + QLatin1Char('/'));
    s.control<QLineEdit>("VideoName")->setText(name);
    s.dialogs.answers = {Dialogs::Answer::Ok};
    QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
    QVERIFY(!form.busy());
    QVERIFY(s.dialogs.callsOf(FakeDialogs::Kind::Question).isEmpty());
    const QStringList messages = s.dialogs.messageTexts();
    QCOMPARE(messages.size(), 1);
    if (message.isEmpty()) // the range's own words
        QVERIFY2(!messages.first().isEmpty() && !messages.first().contains(QLatin1String("delay.")),
                 qPrintable(messages.first()));
    else
        QCOMPARE(messages.first(), message);
    QCOMPARE(QFileInfo::exists(out), !folderMissing);
}

// At rest the bar tells the list's total and the video's length, following the list and the delay as they change;
// an empty list leaves it empty.
void TestMainWindow::idleBarTellsTheListsTotal()
{
    Session s;
    MainWindow& form = s.open();
    QCOMPARE(form.progressText(), QString());
    s.control<QRadioButton>("Option1")->setChecked(true);
    s.control<QLineEdit>("Text1")->setText(QStringLiteral("3"));
    QStringList pictures;
    for (int i = 0; i < 24; ++i) {
        pictures.append(s.path(QStringLiteral("p%1.png").arg(i)));
        QFile(pictures.last()).open(QIODevice::WriteOnly); // only names that are there join the list
    }
    form.openPaths(pictures);
    QTRY_COMPARE(form.progressText(), QStringLiteral("24 pictures · 1 min 12 s"));
    s.control<QRadioButton>("Option2")->setChecked(true);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("8"));
    QCOMPARE(form.progressText(), QStringLiteral("24 pictures · 3 s"));
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("x"));
    QCOMPARE(form.progressText(), QStringLiteral("24 pictures"));
    form.clearList();
    QTRY_COMPARE(form.progressText(), QString());
}

// "As the largest picture" names the frame the list makes as it stands, read from the pictures' headers as they join
// and leave the list.
void TestMainWindow::largestPictureIsNamedLive()
{
    Session s;
    MainWindow& form = s.open();
    auto* sizes = s.control<QComboBox>("VideoSizeChoice");
    QCOMPARE(sizes->itemText(0), QStringLiteral("As the largest picture"));
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QVERIFY(small.save(s.path(QStringLiteral("small.png"))));
    QImage tall(41, 301, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    QVERIFY(tall.save(s.path(QStringLiteral("tall.jpg"))));
    form.openPaths({s.path(QStringLiteral("small.png"))});
    QTRY_COMPARE(sizes->itemText(0), QStringLiteral("As the largest picture (64 × 48)"));
    form.openPaths({s.path(QStringLiteral("tall.jpg"))});
    QTRY_COMPARE(sizes->itemText(0), QStringLiteral("As the largest picture (40 × 300)")); // made even
    form.clearList();
    QTRY_COMPARE(sizes->itemText(0), QStringLiteral("As the largest picture"));
}
