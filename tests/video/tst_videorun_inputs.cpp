// SPDX-License-Identifier: MIT
// Input checks, the lock, the output folder, a missing encoder and names that look like shell text.
#include "tst_videorun.h"

// Each row gives the mode, both rate texts, whether a picture is added, whether the output folder
// exists and the single message expected; an '@' in the message is replaced by the output folder
// in refusedInput.
void TestVideoRun::refusedInput_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<QString>("secondsPerPicture");
    QTest::addColumn<QString>("picturesPerSecond");
    QTest::addColumn<bool>("withPictures");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QString>("message");
    const QString delay = QStringLiteral("You must enter a delay.");
    // Only the text of the chosen mode is read: the SLOW rows give FAST a valid "1" and the FAST
    // row gives SLOW a valid "3", so each row's refusal comes from that mode's own text. Empty,
    // zero, negative, non-numeric or trailing text all get the same "enter a delay" message.
    QTest::newRow("SLOW with empty seconds, FAST text numeric") << true << ""
                                                                << "1" << true << true << delay;
    QTest::newRow("SLOW zero") << true << "0"
                               << "1" << true << true << delay;
    QTest::newRow("SLOW negative") << true << "-2"
                                   << "1" << true << true << delay;
    QTest::newRow("FAST text not a number") << false << "3"
                                            << "abc" << true << true << delay;
    QTest::newRow("SLOW with shell text") << true << "3 $(x)"
                                          << "1" << true << true << delay;
    // Range refusals differ from the ones above: "1e11" is read as a number and then refused for
    // size, and "0,0001" gives the range message rather than the zero message, so the comma is
    // taken as a decimal mark.
    const QString seconds = QStringLiteral("The delay must be between 0.001 and 3600 seconds per picture.");
    const QString perSecond = QStringLiteral("The delay must be between 0.001 and 1000 pictures per second.");
    QTest::newRow("SLOW above an hour") << true << "3601"
                                        << "1" << true << true << seconds;
    QTest::newRow("SLOW far above, as an exponent") << true << "1e11"
                                                    << "1" << true << true << seconds;
    QTest::newRow("SLOW below a millisecond") << true << "0,0001"
                                              << "1" << true << true << seconds;
    QTest::newRow("FAST above 1000") << false << "3"
                                     << "1001" << true << true << perSecond;
    QTest::newRow("FAST below") << false << "3"
                                << "0.0009" << true << true << perSecond;
    QTest::newRow("no pictures") << true << "3"
                                 << "1" << false << true << "No files added.";
    QTest::newRow("output folder missing")
        << true << "3"
        << "1" << true << false << "Folder does not exist: @\nPlease select another folder.";
}

// Every refusal must happen before the run starts: status Invalid, exactly one message, busy still
// false, no busy changes reported and an empty work folder, without even the lock file, so the
// checks come before the lock is taken.
void TestVideoRun::refusedInput()
{
    QFETCH(bool, slow);
    QFETCH(QString, secondsPerPicture);
    QFETCH(QString, picturesPerSecond);
    QFETCH(bool, withPictures);
    QFETCH(bool, folderExists);
    QFETCH(QString, message);
    m_inputs.slow = slow;
    m_inputs.secondsPerPicture = secondsPerPicture;
    m_inputs.picturesPerSecond = picturesPerSecond;
    if (withPictures)
        m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
    if (!folderExists)
        m_inputs.outputFolder = m_dir->filePath(QStringLiteral("missing"));
    message.replace(QLatin1Char('@'), m_inputs.outputFolder); // the folder is named
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Invalid);
    QCOMPARE(reporter.messages, QStringList{message});
    QVERIFY(!busy);
    QVERIFY(reporter.busy.isEmpty());
    QVERIFY(QDir(m_work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A run started while busy is already true returns Ignored at once, leaves the flag set for the
// run that owns it and says nothing.
void TestVideoRun::startWhileBusyDoesNothing()
{
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
    RecordingReporter reporter;
    bool busy = true;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Ignored);
    QVERIFY(busy);
    QVERIFY(reporter.messages.isEmpty());
}

// The other run's frame is written before the lock is taken, as a live run would have it; the
// refused run must leave that file byte for byte as it was and write nothing to the output folder.
void TestVideoRun::secondProgramIsTurnedAway()
{
    QVERIFY(QDir(m_work).mkdir(QStringLiteral("temp")));
    QFile sentinel(m_work + QStringLiteral("/temp/image1.jpg"));
    QVERIFY(sentinel.open(QIODevice::WriteOnly));
    sentinel.write("another run's frame");
    sentinel.close();
    WorkFolderLock other(m_work);
    QVERIFY(other.tryLock());

    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Refused);
    QCOMPARE(reporter.messages, QStringList{VideoRun::workFolderBusyMessage(m_work)});
    QCOMPARE(readFile(sentinel.fileName()), QByteArray("another run's frame"));
    QVERIFY(allIn(m_out).isEmpty());
    QVERIFY(!busy);
}

void TestVideoRun::outputFolderFromHome()
{
    // "~/..." is the user's home, as in a shell.
    const QByteArray home = qgetenv("HOME");
    // HOME is restored straight after run(), before any check that could return early on failure,
    // so a failing comparison never leaves the environment changed for later tests.
    qputenv("HOME", m_dir->path().toLocal8Bit());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Videos"))));
    m_inputs.outputFolder = QStringLiteral("~/Videos");
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    qputenv("HOME", home);
    QCOMPARE(outcome.status, RunOutcome::Status::Succeeded);
    QCOMPARE(outcome.videoPath, m_dir->filePath(QStringLiteral("Videos/video.mp4")));
    QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
}

// With an encoder that cannot be found, the run fails before any picture is converted: the first
// message names the program, no picture is ever in hand, and busy is reported as set and then
// cleared.
void TestVideoRun::missingEncoderConvertsNothing()
{
    m_env.encoder = QStringLiteral("pictoreel-no-such-encoder");
    m_inputs.pictures = {picture(QStringLiteral("a.png"), 32, 32, 1)};
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    QVERIFY(reporter.messages.value(0).contains(QStringLiteral("pictoreel-no-such-encoder")));
    QVERIFY(reporter.picturesInHand().isEmpty());
    QCOMPARE(reporter.busy, (QList<bool>{true, false}));
}

// A folder and a file whose names hold quotes, spaces and $(...) must be passed as plain
// arguments; if any name reached a shell as command text, a file named pwned would appear in the
// work folder or the sandbox.
void TestVideoRun::namesThatLookLikeShellText()
{
    recordingEncoder();
    const QString folder = m_dir->filePath(QStringLiteral("my \"pics\" $(touch pwned) 'q'"));
    QVERIFY(QDir().mkpath(folder));
    const QString name = folder + QStringLiteral("/a\"b $(x)'c.png");
    QVERIFY(savePicture(name, 40, 30, 4));
    m_inputs.pictures = {name};
    m_inputs.saveToChosenFolder = false;
    m_inputs.saveBesideFirstPicture = true;
    // The chosen folder does not exist, yet the run succeeds, because with saveBesideFirstPicture
    // the video goes next to the first picture and the chosen folder is not used.
    m_inputs.outputFolder = m_dir->filePath(QStringLiteral("not there"));
    RecordingReporter reporter;
    bool busy = false;
    const RunOutcome outcome = VideoRun(m_inputs, reporter, m_env).run(busy);
    QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
    QCOMPARE(outcome.videoPath, folder + QStringLiteral("/video.mp4"));
    QVERIFY(QFileInfo(outcome.videoPath).size() > 0);
    QVERIFY(!QFile::exists(m_work + QStringLiteral("/pwned")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("pwned"))));
}
