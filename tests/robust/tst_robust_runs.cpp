// SPDX-License-Identifier: MIT
// Two runs at once, the debris of a killed run, and a rival in a shared output folder.
#include "tst_robust.h"

// Two programs start a run on the same work folder at the same moment: one makes its video, the other is
// turned away without touching the first one's frames or its own output folder.
void TestRobust::twoRunsAtOnce()
{
    wrapEncoder({}, "-re"); // each encoding lasts about four seconds
    QVERIFY(QDir().mkdir(path(QStringLiteral("out2"))));
    QStringList pictures;
    for (int i = 0; i < 4; ++i)
        pictures << picture(QStringLiteral("pics/p%1.png").arg(i), 96, 64, i);
    takeSnapshot({QStringLiteral("out/video.mp4"), QStringLiteral("out2/video.mp4")});
    QProcess* one = startCli(QStringList{"--fast", "1", "--output-dir", m_out} + pictures);
    QProcess* two = startCli(QStringList{"--fast", "1", "--output-dir", path(QStringLiteral("out2"))} + pictures);
    const Result r1 = finish(one);
    const Result r2 = finish(two);
    QVERIFY2((r1.code == 0) != (r2.code == 0), qPrintable(r1.err + r2.err));
    const Result& refused = r1.code == 0 ? r2 : r1;
    const QString made = r1.code == 0 ? m_out : path(QStringLiteral("out2"));
    const QString untouched = r1.code == 0 ? path(QStringLiteral("out2")) : m_out;
    QCOMPARE(refused.code, 1);
    QVERIFY2(refused.err.contains(VideoRun::workFolderBusyMessage(m_work)), qPrintable(refused.err));
    QCOMPARE(probe(made + QStringLiteral("/video.mp4")).frames, 4 * 25); // FAST 1: 25 frames a picture
    QVERIFY(QDir(untouched).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    expectCleanEnd();
    expectNextRunWorks(untouched);
}

void TestRobust::killARunWhileEncoding()
{
    const QString pidFile = m_record + QStringLiteral("/ffmpeg.pid");
    wrapEncoder("echo $$ > " + shQuoted(pidFile), "-re");
    QStringList pictures;
    for (int i = 0; i < 6; ++i)
        pictures << picture(QStringLiteral("pics/p%1.png").arg(i), 160, 120, i);
    const QByteArray png = readFile(pictures.first());
    const int fd = ::open((QFile::encodeName(m_pics) + "/bad\xff.png").constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, png.constData(), size_t(png.size())), ssize_t(png.size()));
    ::close(fd);
    const QString script = QStringLiteral("exec \"$0\" --fast 1 --output-dir out \"$@\" \"$(printf "
                                          "'pics/bad\\377.png')\"");
    QProcess* run =
        startCli(QStringList{QStringLiteral("-c"), script, binDir() + QStringLiteral("/pictoreel-cli")} + pictures,
                 QStringLiteral("/bin/sh"));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(pidFile).trimmed().toInt() > 0, 120000);
    QThread::msleep(1500); // frames are made and ffmpeg is writing by now
    QCOMPARE(::kill(pid_t(run->processId()), SIGKILL), 0);
    QVERIFY(run->waitForFinished(10000));
    delete run;
    // The converters and ffmpeg outlive it (each in a group of its own): they go too, as after a power loss.
    QStringList orphans;
    for (int attempt = 0; attempt < 50 && !(orphans = processesUsing(m_root)).isEmpty(); ++attempt) {
        for (const QString& orphan : std::as_const(orphans))
            ::kill(pid_t(orphan.section(QLatin1Char(' '), 0, 0).toInt()), SIGKILL);
        QThread::msleep(100);
    }
    QVERIFY2(orphans.isEmpty(), qPrintable(orphans.join(QLatin1Char('\n'))));
}

// A run killed outright (SIGKILL: no clearing up at all) while its encoder runs, in a fresh work folder (the
// private folder's name is taken by a file) and with a picture whose name is not UTF-8 (reached through the
// links folder): its work folder with its own folder and frames, the links folder and its partial video's
// folder stay behind. The next run removes every one of them, recognised by our marker, and leaves the user's
// folders and files with names like ours.
void TestRobust::debrisOfAKilledRun()
{
    const QString tmp = path(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    m_env.remove(QStringLiteral("TEMP"));
    m_env.insert(QStringLiteral("TMPDIR"), tmp);
    const QString privateName = QStringLiteral("pictoreel-") + QString::number(::geteuid());
    QVERIFY(writeFile(tmp + QLatin1Char('/') + privateName, "a file at the private folder's name"));
    const QStringList usersFolders{tmp + QLatin1Char('/') + privateName + QStringLiteral("-mine00"),
                                   tmp + QStringLiteral("/pictoreel-cli-mine00"),
                                   m_out + QStringLiteral("/.pictoreel-mine00")};
    for (const QString& folder : usersFolders)
        QVERIFY(QDir().mkpath(folder) && writeFile(folder + QStringLiteral("/keep.txt"), "the user's"));
    QVERIFY(writeFile(m_out + QStringLiteral("/.video-cafe.mp4"), "the user's"));
    previousVideo(m_out);

    killARunWhileEncoding();
    if (QTest::currentTestFailed())
        return;

    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::Name);
    };
    const QStringList leftInTmp = entries(tmp);
    const QStringList leftInOut = entries(m_out);
    QCOMPARE(leftInTmp.size(), 5); // the file, the user's two folders, the work folder, the links folder
    QCOMPARE(leftInOut.size(), 4); // the video, the user's two, the partial video's folder

    wrapEncoder({});
    const Result r = cli({"--fast", "2", "--output-dir", m_out, picture("next/n1.png", 64, 48, 7)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 12); // FAST 2 runs at 24 a second
    QCOMPARE(entries(tmp), (QStringList{privateName, privateName + QStringLiteral("-mine00"),
                                        QStringLiteral("pictoreel-cli-mine00")}));
    QCOMPARE(entries(m_out), (QStringList{QStringLiteral(".pictoreel-mine00"), QStringLiteral(".video-cafe.mp4"),
                                          QStringLiteral("video.mp4")}));
    for (const QString& folder : usersFolders)
        QCOMPARE(readFile(folder + QStringLiteral("/keep.txt")), QByteArray("the user's"));
    QCOMPARE(readFile(m_out + QStringLiteral("/.video-cafe.mp4")), QByteArray("the user's"));
}

// The video's folder is shared with another user (writable by the group and others, no sticky bit), who renames
// every folder the run makes there away and puts a link to a folder of the victim's in its place, as soon as it
// appears. ffmpeg writes through the run's own descriptor of its folder, never through the name: nothing is
// written through the link, and the video is made.
void TestRobust::sharedOutputFolderWithARival()
{
    if (::geteuid() != 0)
        QSKIP("needs root to act as a second user");
    const QString rival = QStringLiteral("pictoreel-rival");
    bool added = false;
    if (QProcess::execute(QStringLiteral("id"), {QStringLiteral("-u"), rival}) != 0) {
        added = QProcess::execute(QStringLiteral("useradd"),
                                  {QStringLiteral("-r"), QStringLiteral("-M"), QStringLiteral("-s"),
                                   QStringLiteral("/bin/false"), rival}) == 0;
        if (!added)
            QSKIP("useradd does not work here");
    }
    struct RemoveUser
    {
        QString name;
        bool added;
        ~RemoveUser()
        {
            if (added)
                QProcess::execute(QStringLiteral("userdel"), {name});
        }
    } removeUser{rival, added};
    QVERIFY(::chmod(QFile::encodeName(m_root).constData(), 0711) == 0);
    QVERIFY(::chmod(QFile::encodeName(m_out).constData(), 0777) == 0);
    const QString victim = path(QStringLiteral("victim"));
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(writeFile(victim + QStringLiteral("/video.mp4"), "the victim's"));
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);

    QProcess attacker;
    // setpriv runs the shell in its own place (runuser would wait beside it), so that ending it ends the rival.
    attacker.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=") + rival, QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("cd \"$1\" || exit 1; n=0; while :; do for d in .pictoreel-*; do "
                                   "[ -d \"$d\" ] && [ ! -L \"$d\" ] || continue; n=$((n+1)); "
                                   "mv \"$d\" stolen-$n && ln -s \"$2\" \"$d\"; done; done"),
                    QStringLiteral("rival"), m_out, victim});
    QVERIFY(attacker.waitForStarted());
    wrapEncoder("sleep 1"); // the rival has time to act before ffmpeg opens its output
    const Result r =
        cli({"--slow", "1", "--output-dir", m_out, picture("pics/a.png", 64, 48, 1), picture("pics/b.png", 64, 48, 2)});
    ::kill(pid_t(attacker.processId()), SIGKILL);
    attacker.waitForFinished(5000);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(probe(m_out + QStringLiteral("/video.mp4")).frames, 3 * 25); // SLOW 1, the end frame too
    QCOMPARE(readFile(victim + QStringLiteral("/video.mp4")), QByteArray("the victim's"));
    QCOMPARE(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("video.mp4")});
    // The rival did act: the run's folder was renamed away and a link put in its place.
    QVERIFY(!QDir(m_out).entryList({QStringLiteral("stolen-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}
