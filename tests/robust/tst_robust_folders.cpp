// SPDX-License-Identifier: MIT
// Work and output folders that cannot be written, vanish, fill up or are not what they seem.
#include "tst_robust.h"

// Checks the run against folders that misbehave: a read-only work root or "temp" folder, a
// read-only output folder, an output folder renamed or removed as ffmpeg starts or while pictures
// convert, a 2 MB tmpfs that fills up, a folder sitting where the video goes, a work folder full
// of the user's files and an output folder inside the work folder. Each test builds its case in
// the sandbox, takes a snapshot naming the paths that may change, runs pictoreel-cli or a VideoRun
// and checks the exit code and message. Most then call expectCleanEnd, and each failing case that
// the sandbox can restore ends with expectNextRunWorks.
void TestRobust::workFolderNotWritable_data()
{
    QTest::addColumn<QString>("readOnly");
    // An empty message means the run must succeed; otherwise it is text the error must contain.
    QTest::addColumn<QString>("message");
    QTest::newRow("work root") << "work"
                               << "cannot be used: ";
    // A "temp" folder of the user's in the work root is not the run's: the video is made in a folder of the
    // run's own.
    QTest::newRow("a read-only temp folder in it") << "work/temp"
                                                   << "";
}

void TestRobust::workFolderNotWritable()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, message);
    // Both rows need the folder: the second makes it read-only, and in the first it must stay
    // untouched.
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp")));
    // An earlier video in the output folder, which a failed run must leave as it was and the next
    // run must replace.
    previousVideo(m_out);
    const QString a = picture("pics/a.png", 64, 48, 1);
    {
        // The guard lives in its own block, so its destructor makes the folder writable again
        // before expectNextRunWorks runs below.
        ReadOnlyFolder guard(path(readOnly));
        if (!guard.ok())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here (%1)").arg(guard.how())));
        // Taken after the folder is made read-only, so that the change to permissions or the mount
        // does not count as the run's doing.
        takeSnapshot();
        if (message.isEmpty())
            m_mayChange << QStringLiteral("out/video.mp4");
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
        if (message.isEmpty()) {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 12); // FAST 2: 12 frames at 24
        } else {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
            // The message must also name the work folder itself, not only the cause.
            QVERIFY2(r.err.contains(QStringLiteral("The work folder ") + m_work), qPrintable(r.err));
        }
        expectCleanEnd();
    }
    expectNextRunWorks(m_out);
}

void TestRobust::outputFolderNotWritable()
{
    previousVideo(m_out);
    const QString a = picture("pics/a.png", 64, 48, 1);
    {
        ReadOnlyFolder guard(m_out);
        if (!guard.ok())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here (%1)").arg(guard.how())));
        takeSnapshot();
        const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
        // Exit code 1 is a refused run; a name that cannot be decoded gives 2 instead.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Cannot write into the folder ") + m_out + QStringLiteral(": ")),
                 qPrintable(r.err));
        // Refused before any picture was converted.
        QVERIFY2(!r.err.contains(QStringLiteral("Picture 1 of 1: ")), qPrintable(r.err));
        expectCleanEnd();
    }
    expectNextRunWorks(m_out);
}

// The output folder is renamed away while ffmpeg starts: the video cannot be made, and the earlier one
// travels with its folder, unharmed, with nothing of the run left beside it.
void TestRobust::outputFolderVanishesWhileEncoding_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("renamed") << false;
    QTest::newRow("removed") << true;
}

void TestRobust::outputFolderVanishesWhileEncoding()
{
    QFETCH(bool, removed);
    // Where the "renamed" row moves the output folder, inside the sandbox, so that the snapshot
    // sees it.
    const QString moved = path(QStringLiteral("out-moved"));
    // The wrapped encoder runs this shell line first, so the folder disappears just before the
    // real ffmpeg starts writing.
    wrapEncoder(removed ? "rm -rf " + shQuoted(m_out) : "mv " + shQuoted(m_out) + ' ' + shQuoted(moved));
    previousVideo(m_out);
    const QString a = picture("pics/a.png", 64, 48, 1);
    // Both folders and their videos may appear, vanish or move; everything else must stay.
    takeSnapshot({QStringLiteral("out"), QStringLiteral("out/video.mp4"), QStringLiteral("out-moved"),
                  QStringLiteral("out-moved/video.mp4")});
    const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The folder ") + m_out +
                            QStringLiteral(" was removed or renamed during the run.")),
             qPrintable(r.err));
    // In both rows nothing is left at the old path: the run must not recreate the folder to save
    // the video.
    QVERIFY(!QFile::exists(m_out));
    if (!removed) {
        QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("video.mp4")});
        // The earlier video moved with its folder, byte for byte, and no partial file of the run
        // sits beside it.
        QCOMPARE(readFile(moved + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
    }
    expectCleanEnd();
    // Recreated here because expectNextRunWorks needs the output folder to exist.
    QVERIFY(QDir().mkdir(m_out));
    expectNextRunWorks(m_out);
}

// The same while the pictures are converted, in the window's run.
void TestRobust::outputFolderVanishesWhileConverting()
{
    previousVideo(m_out);
    FakeInputs inputs;
    inputs.slow = false;
    inputs.outputFolder = m_out;
    inputs.pictures = {picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2)};
    RunEnvironment environment;
    environment.programFolder = binDir();
    environment.workRoot = m_work;
    // A short poll interval keeps the test fast while the conversion is watched.
    environment.pollIntervalMs = 10;
    RecordingReporter reporter;
    const QString moved = path(QStringLiteral("out-moved"));
    // Renames the folder once the run reports b.png in hand, so the first picture is done and the
    // second is being converted; the existence check makes it happen once even if progress is
    // reported again.
    reporter.onProgress = [&] {
        if (reporter.inHand() == QLatin1String("b.png") && QFile::exists(m_out))
            QVERIFY(QDir().rename(m_out, moved));
    };
    takeSnapshot({QStringLiteral("out"), QStringLiteral("out/video.mp4"), QStringLiteral("out-moved"),
                  QStringLiteral("out-moved/video.mp4")});
    bool busy = false;
    const RunOutcome outcome = VideoRun(inputs, reporter, environment).run(busy);
    // Cleared because the callback captures locals of this test.
    reporter.onProgress = nullptr;
    QCOMPARE(outcome.status, RunOutcome::Status::Failed);
    // Exactly one message, combining the general failure with the cause.
    QCOMPARE(reporter.messages, QStringList{QStringLiteral("The video could not be made.\nThe folder ") + m_out +
                                            QStringLiteral(" was removed or renamed during the run.")});
    QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(readFile(moved + QStringLiteral("/video.mp4")), QByteArray("the previous video"));
    expectCleanEnd();
}

// The output folder's disk fills up while ffmpeg writes.
void TestRobust::diskFullWhileEncoding()
{
    const QString disk = path(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(disk));
    // The mount lasts as long as this object, so the tmpfs is taken down when the test ends.
    SmallDisk mount(disk, QStringLiteral("2m"));
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("mounting a 2 MB tmpfs is not allowed here (%1); the full disk is not "
                                        "tested")
                             .arg(mount.error())));
    // 300 KB of an earlier video that must survive the full disk unchanged.
    QVERIFY(writeFile(disk + QStringLiteral("/video.mp4"), QByteArray(300 * 1024, 'v')));
    // The same free space after the failure shows the run removed whatever ffmpeg had partly
    // written.
    const qint64 freeBefore = QStorageInfo(disk).bytesFree();
    // Noise at the highest quality: far more than 2 MB of video.
    QStringList pictures;
    // Eight 640 x 480 noise pictures compress badly, so at quality 100 the video outgrows the 2 MB
    // disk.
    for (int i = 0; i < 8; ++i) {
        pictures << path(QStringLiteral("pics/noise%1.png").arg(i));
        QVERIFY(noisePicture(640, 480, quint32(i + 1)).save(pictures.last()));
    }
    takeSnapshot();
    const Result r = cli(QStringList{"--fast", "4", "--quality", "100", "--output-dir", disk} + pictures);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\nffmpeg: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("No space left on device")), qPrintable(r.err));
    // Only the earlier video remains: no partial or hidden file of the run.
    QCOMPARE(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(readFile(disk + QStringLiteral("/video.mp4")), QByteArray(300 * 1024, 'v'));
    QCOMPARE(QStorageInfo(disk).bytesFree(), freeBefore);
    expectCleanEnd();
    expectNextRunWorks(disk);
}

// A folder named video.mp4 where the video goes: refused before any picture is converted, not after encoding.
void TestRobust::outputIsAFolder()
{
    // A folder at the path where the video would be saved.
    const QString taken = m_out + QStringLiteral("/video.mp4");
    QVERIFY(QDir().mkdir(taken));
    const QString a = picture("pics/a.png", 64, 48, 1);
    takeSnapshot();
    const Result r = cli({"--fast", "2", "--output-dir", m_out, a});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The video could not be made.\n") + taken +
                            QStringLiteral(" is a folder. Please remove or rename it, or choose another folder.")),
             qPrintable(r.err));
    // No "Picture 1 of 1" line means the run stopped before converting anything.
    QVERIFY2(!r.err.contains(QStringLiteral("Picture 1 of 1: ")), qPrintable(r.err));
    expectCleanEnd();
    // Removed so the next run can save its video there.
    QVERIFY(QDir().rmdir(taken));
    expectNextRunWorks(m_out);
}

// TEMP holds files of the user's with the names a run once gave its own (a "temp" folder with image1.jpg,
// jpg2avi.log, a folder jpg2avi.sh), and the video's folder an old ".video-old.mp4": the run works in a folder
// of its own and leaves every one of them byte for byte. A relative TEMP is taken from the current folder.
void TestRobust::tempWithTheUsersOwnFiles_data()
{
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute TEMP") << false;
    QTest::newRow("relative TEMP") << true;
}

void TestRobust::tempWithTheUsersOwnFiles()
{
    QFETCH(bool, relative);
    // In the relative row TEMP is the bare name "work", which the run has to resolve from its
    // current folder.
    if (relative)
        m_env.insert(QStringLiteral("TEMP"), QStringLiteral("work"));
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp/sub")));
    // A folder under the name a script would take, so writing a script there would fail rather
    // than overwrite anything.
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/jpg2avi.sh")));
    const QStringList own{QStringLiteral("temp/notes.txt"),   QStringLiteral("temp/holiday.png"),
                          QStringLiteral("temp/sub/x.jpg"),   QStringLiteral("temp/image1.jpg"),
                          QStringLiteral("temp/image_1.jpg"), QStringLiteral("notes.txt"),
                          QStringLiteral("jpg2avi.log"),      QStringLiteral("jpg2avi.tmp")};
    for (const QString& name : own)
        QVERIFY(writeFile(m_work + QLatin1Char('/') + name, name.toUtf8()));
    const QString oldPartial = m_out + QStringLiteral("/.video-old.mp4");
    QVERIFY(writeFile(oldPartial, "the user's"));
    {
        QFile f(oldPartial);
        // Made an hour old, so it looks like a leftover partial video rather than something just
        // written.
        QVERIFY(f.open(QIODevice::ReadWrite) &&
                f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QString a = picture("pics/a.png", 64, 48, 1);
    const QString b = picture("pics/b.png", 64, 48, 2);
    // The lock file is skipped, since the run uses it; every other entry in the work folder must
    // stay as it was.
    const Tree workBefore = snapshot(m_work, {QStringLiteral("pictoreel.lock")});
    takeSnapshot({QStringLiteral("out/video.mp4")});
    const Result r = cli({"--fast", "2", "--output-dir", m_out, a, b});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Two pictures at FAST 2, 12 frames each.
    QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 2 * 12);
    const QStringList changed =
        changes(workBefore, snapshot(m_work, {QStringLiteral("pictoreel.lock")}), QStringList());
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
    QCOMPARE(readFile(oldPartial), QByteArray("the user's"));
    // The rest of the sandbox, apart from work, bin and record, is checked against the snapshot
    // with its allowed paths.
    const QStringList elsewhere =
        changes(m_before, snapshot(m_root, {QStringLiteral("work"), QStringLiteral("bin"), QStringLiteral("record")}),
                m_mayChange);
    QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere.join(QLatin1Char('\n'))));
}

// A video saved among the run's own files would be cleared away with them: refused before any conversion.
void TestRobust::outputFolderInsideTheWorkFolder_data()
{
    QTest::addColumn<QString>("output");
    QTest::newRow("the work folder") << "work";
    QTest::newRow("the frame folder") << "work/temp";
    QTest::newRow("a folder below it, through a link") << "link/temp/deeper";
}

void TestRobust::outputFolderInsideTheWorkFolder()
{
    QFETCH(QString, output);
    QVERIFY(QDir().mkpath(m_work + QStringLiteral("/temp/deeper")));
    // A link to the work folder, so the third row reaches work/temp/deeper by a path that does not
    // start with the work folder.
    QVERIFY(QFile::link(m_work, path(QStringLiteral("link"))));
    // A file of the user's in the frame folder, which the refusal must not clear away.
    QVERIFY(writeFile(m_work + QStringLiteral("/temp/video.mp4"), "the user's"));
    const Result r = cli({"--fast", "2", "--output-dir", path(output), picture("pics/a.png", 64, 48, 1)});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("The video cannot be saved inside the work folder ") + m_work +
                            QStringLiteral(". Please choose another folder.")),
             qPrintable(r.err));
    // The frame folder still holds just the folder and the user's file, so nothing was cleared or
    // written there.
    QCOMPARE(QDir(m_work + QStringLiteral("/temp"))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("deeper"), QStringLiteral("video.mp4")}));
    QVERIFY(
        QDir(m_work + QStringLiteral("/temp/deeper")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // The only file left in the work root is the lock.
    QCOMPARE(QDir(m_work).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("pictoreel.lock")});
}
