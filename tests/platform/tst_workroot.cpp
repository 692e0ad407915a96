// SPDX-License-Identifier: MIT
// Where a run works (TEMP or a private folder) and the lock that keeps two runs out of one work folder.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/RunLock.h"
#include "platform/WorkFolder.h"
#include "platform/WorkRoot.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class TestWorkRoot : public QObject
{
    Q_OBJECT

private:
    // Parent of every folder the tests make; being a QTemporaryDir, it is removed with everything
    // in it when the test object is destroyed.
    QTemporaryDir m_base;
    QString m_tmp; // the "system temporary folder" of these tests

    // Uses lstat so that a symbolic link reports its own mode, not its target's. Masking with
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so a
    // folder made 0700 compares equal to 0700. A path that cannot be read gives -1.
    static int modeOf(const QString& path)
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    // Runs before each test function. It gives each one its own folder (tmp-1, tmp-2, …) and
    // points TMPDIR at it, so a private folder left by one test is never seen by the next. TEMP is
    // not reset here; each test sets or unsets it itself.
    void init()
    {
        m_tmp = m_base.path() + QStringLiteral("/tmp-") + QString::number(qrand64());
        QVERIFY(QDir().mkpath(m_tmp));
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
    }

    // TEMP is given with a trailing slash, and the result is compared without it, so locate must
    // return the folder's path without the slash. The folder is 0700 and owned by the user running
    // the test.
    void usesPrivateTemp()
    {
        const QString temp = m_base.path() + QStringLiteral("/own");
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(temp).constData(), 0700) == 0);
        qputenv("TEMP", QFile::encodeName(temp + QStringLiteral("/")));
        const WorkRoot::Location location = WorkRoot::locate();
        QCOMPARE(location.path, temp);
        QVERIFY(location.error.isEmpty());
    }

    void fallsBackToPrivateFolder_data()
    {
        QTest::addColumn<QString>("temp"); // "" unset, "<empty>" set but empty, else a name under the base
        // 0 means nothing is made at the path, so the "missing folder" row leaves TEMP naming a
        // path that does not exist. The "file" row is made whatever the mode and then set to 0600.
        QTest::addColumn<int>("mode");
        QTest::newRow("unset") << QString() << 0;
        QTest::newRow("empty") << QStringLiteral("<empty>") << 0;
        QTest::newRow("missing folder") << QStringLiteral("missing") << 0;
        QTest::newRow("writable by everyone") << QStringLiteral("shared") << 0777;
        QTest::newRow("writable by the group") << QStringLiteral("group") << 0770;
        QTest::newRow("a file") << QStringLiteral("file") << 0600;
    }
    void fallsBackToPrivateFolder()
    {
        QFETCH(QString, temp);
        QFETCH(int, mode);
        // A null QString (unset) is told apart from the "<empty>" marker, which sets TEMP to an
        // empty value.
        if (temp.isNull()) {
            qunsetenv("TEMP");
        } else if (temp == QLatin1String("<empty>")) {
            qputenv("TEMP", "");
        } else {
            const QString path = m_base.path() + QLatin1Char('/') + temp;
            if (temp == QLatin1String("file")) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else if (mode != 0) {
                QVERIFY(QDir().mkpath(path));
            }
            if (mode != 0)
                QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
            qputenv("TEMP", QFile::encodeName(path));
        }
        const WorkRoot::Location location = WorkRoot::locate();
        // Every row falls back to the same place, TMPDIR plus pictoreel-<euid>, for example m_tmp
        // + "/pictoreel-1000" for user 1000, and it is made with mode 0700.
        QCOMPARE(location.path, m_tmp + QStringLiteral("/pictoreel-") + QString::number(::geteuid()));
        QCOMPARE(modeOf(location.path), 0700);
    }

    void tempOwnedByAnotherUserIsNotUsed()
    {
        // Only root may chown a folder to another uid.
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        const QString temp = m_base.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(temp).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(temp).constData(), 65534, 65534) == 0);
        qputenv("TEMP", QFile::encodeName(temp));
        // Only checks that the other uid's folder is not chosen, not where the run goes instead.
        QVERIFY(WorkRoot::locate().path != temp);
    }

    // Whatever sits at the private folder's name (planted by another user, or left too open) is neither used nor
    // touched, and does not stop the run: it gets a fresh private folder beside it.
    void unsafePrivateFolderIsReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("too open") << QStringLiteral("0755");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
    }
    void unsafePrivateFolderIsReplaced()
    {
        QFETCH(QString, kind);
        qunsetenv("TEMP");
        // The name locate would use for the private folder under TMPDIR; something is planted
        // there before locate is called.
        const QString folder = WorkRoot::privateFolderIn(m_tmp);
        // Only the "link" row creates target; the checks below show nothing was written into it.
        const QString target = m_base.path() + QStringLiteral("/target-") + kind;
        if (kind == QLatin1String("0755")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
            QVERIFY(QFile::link(target, folder));
        } else if (kind == QLatin1String("file")) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder away");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
            QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        }
        const QString prefix = folder + QStringLiteral("-");
        const WorkRoot::Location location = WorkRoot::locate();
        QVERIFY2(location.ok(), qPrintable(location.error));
        // A fresh folder is the private folder's name, a dash and six more characters, for example
        // "pictoreel-1000-" followed by six.
        QVERIFY2(location.path.startsWith(prefix) && location.path.size() == prefix.size() + 6,
                 qPrintable(location.path));
        QCOMPARE(modeOf(location.path), 0700);
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // The planted entry is left as it was: the link is still a link and was not replaced by a
        // real folder.
        QVERIFY(QFileInfo(folder).isSymLink() == (kind == QLatin1String("link")));
    }

    // A system temporary folder inside another user's folder that she can change: she could rename the private
    // folder away mid-run. The run works in /tmp instead.
    void unsafePlaceIsLeft()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        qunsetenv("TEMP");
        const QString theirs = m_base.path() + QStringLiteral("/theirs");
        // tmp is made by root inside theirs, and only theirs is given away, so the parent of the
        // temporary folder belongs to another uid.
        const QString tmp = theirs + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(tmp));
        QVERIFY(::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("TEMP", QFile::encodeName(tmp));
        WorkRoot::Location location = WorkRoot::locate();
        QVERIFY2(location.ok(), qPrintable(location.error));
        // The test runs as root, so the expected prefix is /tmp/pictoreel-0-.
        QVERIFY2(location.path.startsWith(QStringLiteral("/tmp/pictoreel-%1-").arg(::geteuid())),
                 qPrintable(location.path));
        // Removes the fresh folder so /tmp is not left with one; the check after it shows that the
        // call removes the folder.
        location.folder.removeIfFresh({});
        QVERIFY(!QFileInfo::exists(location.path));
    }

    // A fresh folder outlives a run that was killed (the process ends without clearing up): the next run that
    // needs one removes it, recognised by our marker, while a fresh folder whose run still lives is left alone,
    // and so is a folder of the user's with a name like ours.
    void freshFolderOfAKilledRunIsRemoved()
    {
        qunsetenv("TEMP");
        // A plain file at the private folder's name forces every locate below to make fresh
        // folders.
        QFile planted(WorkRoot::privateFolderIn(m_tmp));
        QVERIFY(planted.open(QIODevice::WriteOnly)); // the private folder's name is taken: fresh folders are made
        // The "mine00" suffix has six characters, so this folder matches the same pattern as fresh
        // folders and tests that a look-alike is spared.
        const QString usersOwn = WorkRoot::privateFolderIn(m_tmp) + QStringLiteral("-mine00");
        QVERIFY(QDir().mkpath(usersOwn));
        QVERIFY(QFile(usersOwn + QStringLiteral("/notes.txt")).open(QIODevice::WriteOnly));

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child makes its fresh folder and leaves a file in it, then ends through _exit, so
        // none of the Location's clean-up runs.
        if (child == 0) {
            const WorkRoot::Location killed = WorkRoot::locate();
            if (killed.ok())
                QFile(killed.path + QStringLiteral("/left.jpg")).open(QIODevice::WriteOnly);
            ::_exit(killed.ok() ? 0 : 1); // no destructor runs: as after SIGKILL
        }
        int status = 0;
        // Reaping the child means its process is gone before the next locate looks at the folder
        // it left.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto fresh = [this] {
            // Folders matching the fresh-folder pattern under TMPDIR, sorted so lists can be
            // compared whatever the order of the listing.
            QStringList names = QDir(m_tmp).entryList({QStringLiteral("pictoreel-*-??????")}, QDir::Dirs);
            names.sort();
            return names;
        };
        const auto sorted = [](QStringList names) {
            names.sort();
            return names;
        };
        QCOMPARE(fresh().size(), 2); // the killed run's and the user's

        WorkRoot::Location live = WorkRoot::locate();
        QVERIFY2(live.ok(), qPrintable(live.error));
        // The killed run's folder is gone and live's has taken its place, with the user's folder
        // untouched.
        QCOMPARE(fresh(), sorted({QFileInfo(live.path).fileName(), QFileInfo(usersOwn).fileName()}));
        // A second locate while live's folder exists must keep it, since its run is still going.
        WorkRoot::Location second = WorkRoot::locate();
        QVERIFY2(second.ok(), qPrintable(second.error));
        QVERIFY(QFileInfo(live.path).isDir());
        QVERIFY(QFileInfo::exists(usersOwn + QStringLiteral("/notes.txt")));
        second.folder.removeIfFresh({});
        live.folder.removeIfFresh({});
        // Removing both fresh folders leaves only the user's look-alike.
        QCOMPARE(fresh(), QStringList{QFileInfo(usersOwn).fileName()});
    }

    void relativeTempIsMadeAbsolute()
    {
        const QString temp = m_base.path() + QStringLiteral("/rel/own");
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(temp).constData(), 0700) == 0);
        const QString before = QDir::currentPath();
        // TEMP is relative, so it is resolved against this working folder: "own" becomes
        // base/rel/own.
        QVERIFY(QDir::setCurrent(m_base.path() + QStringLiteral("/rel")));
        qputenv("TEMP", "own");
        const WorkRoot::Location location = WorkRoot::locate();
        // The working folder is restored before the compare, so a failing compare does not leave
        // later tests in the wrong folder.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(location.path, temp);
    }

    // The folder is checked through its descriptor; work files are made through it and never follow a link or
    // open a pipe planted at their name.
    void workFolderWritesThroughItsDescriptor()
    {
        QTemporaryDir dir;
        WorkFolder folder;
        // open returns an empty string on success and an error message otherwise.
        QCOMPARE(folder.open(dir.path()), QString());
        const QString outside = m_base.path() + QStringLiteral("/outside.txt");
        // A dangling link: if writeNewFile followed it, outside.txt would be created.
        QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("link.sh"))));
        // Opening a FIFO for writing in the usual way would wait for a reader.
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.sh"))).constData(), 0600) == 0);
        for (const QString& name : {QStringLiteral("link.sh"), QStringLiteral("fifo.sh"), QStringLiteral("new.sh")}) {
            QString error;
            const int fd = folder.writeNewFile(name, "echo ok", &error);
            QVERIFY2(fd >= 0, qPrintable(error));
            // holds checks that the descriptor returned is the file now found at that name inside
            // the folder.
            QVERIFY(folder.holds(name, fd));
            ::close(fd);
            // The link and the FIFO have both been replaced by regular files.
            QCOMPARE(QFileInfo(dir.filePath(name)).isFile() && !QFileInfo(dir.filePath(name)).isSymLink(), true);
        }
        QVERIFY(!QFile::exists(outside));
        QVERIFY(folder.contains(dir.path()));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("temp/deeper"))));
        QVERIFY(folder.contains(dir.filePath(QStringLiteral("temp/deeper"))));
        // The folder and its subfolders count as contained; its parent does not.
        QVERIFY(!folder.contains(m_base.path()));
        // Renamed away and replaced: the path no longer leads to the folder held.
        const QString moved = dir.path() + QStringLiteral("-moved");
        QVERIFY(QDir().rename(dir.path(), moved));
        QVERIFY(QDir().mkpath(dir.path()));
        // The WorkFolder still holds the moved folder through its descriptor, so the new folder at
        // the old path is not it.
        QVERIFY(!folder.pathLeadsHere());
        // QTemporaryDir only removes the path it was made with, which is now the new empty folder,
        // so the moved one is removed here.
        QVERIFY(QDir(moved).removeRecursively());
    }

    void secondLockIsRefused()
    {
        QTemporaryDir dir;
        WorkFolder folder;
        QCOMPARE(folder.open(dir.path()), QString());
        // Both openings are made in this one process, so the lock refuses a second holder even
        // within the same process.
        RunLock first(folder);
        QVERIFY(first.tryLock());
        // Another program opens the same folder on its own.
        WorkFolder again;
        QCOMPARE(again.open(dir.path()), QString());
        RunLock second(again);
        QVERIFY(!second.tryLock());
        // heldByAnother tells contention apart from a failure such as the one in
        // lockFolderMissing.
        QVERIFY(second.heldByAnother());
        first.unlock();
        QVERIFY(second.tryLock());
    }

    void lockIsNotInheritedByStartedPrograms()
    {
        QTemporaryDir dir;
        WorkFolder folder;
        QCOMPARE(folder.open(dir.path()), QString());
        RunLock lock(folder);
        QVERIFY(lock.tryLock());
        QProcess child;
        // $$ is the shell's pid. Listing its /proc fd folder shows the target of each descriptor
        // the started program inherited, so the lock file's name must not appear.
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd")});
        QVERIFY(child.waitForFinished(10000));
        const QString fds = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(!fds.contains(QStringLiteral("pictoreel.lock")), qPrintable(fds));
    }

    void lockFolderMissing()
    {
        WorkFolder folder;
        QVERIFY(!folder.open(m_base.path() + QStringLiteral("/no/such/folder")).isEmpty());
        RunLock lock(folder);
        // A folder that failed to open cannot be locked, and this is reported as an error, not as
        // a lock held by another run.
        QVERIFY(!lock.tryLock());
        QVERIFY(!lock.heldByAnother());
        QVERIFY(!lock.errorString().isEmpty());
    }

private:
    // A counter, not a random number. It starts at 1 and is never repeated within one test
    // process, which is all that init needs for unique folder names.
    static quint64 qrand64()
    {
        static quint64 n = 0;
        return ++n;
    }
};

QTEST_GUILESS_MAIN(TestWorkRoot)
#include "tst_workroot.moc"
