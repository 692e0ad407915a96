// SPDX-License-Identifier: MIT
// Where a run works (TEMP or a private folder) and the lock that keeps two runs out of one work folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/RunLock.h"
#include "platform/WorkRoot.h"

#include <sys/stat.h>
#include <unistd.h>

class TestWorkRoot : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_base;
    QString m_tmp; // the "system temporary folder" of these tests

    static int modeOf(const QString& path)
    {
        struct stat st
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private slots:
    void init()
    {
        m_tmp = m_base.path() + QStringLiteral("/tmp-") + QString::number(qrand64());
        QVERIFY(QDir().mkpath(m_tmp));
        qputenv("TMPDIR", QFile::encodeName(m_tmp));
    }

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
        QCOMPARE(location.path, m_tmp + QStringLiteral("/pictoreel-") + QString::number(::geteuid()));
        QCOMPARE(modeOf(location.path), 0700);
    }

    void tempOwnedByAnotherUserIsNotUsed()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder away");
        const QString temp = m_base.path() + QStringLiteral("/theirs");
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(::chmod(QFile::encodeName(temp).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(temp).constData(), 65534, 65534) == 0);
        qputenv("TEMP", QFile::encodeName(temp));
        QVERIFY(WorkRoot::locate().path != temp);
    }

    void unsafePrivateFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("too open") << QStringLiteral("0755");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
    }
    void unsafePrivateFolderIsRefused()
    {
        QFETCH(QString, kind);
        qunsetenv("TEMP");
        const QString folder = WorkRoot::privateFolderIn(m_tmp);
        if (kind == QLatin1String("0755")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        } else if (kind == QLatin1String("link")) {
            const QString target = m_base.path() + QStringLiteral("/target");
            QVERIFY(QDir().mkpath(target));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
            QVERIFY(QFile::link(target, folder));
        } else {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const WorkRoot::Location location = WorkRoot::locate();
        QVERIFY(!location.ok());
        QVERIFY2(location.error.contains(folder), qPrintable(location.error));
    }

    void secondLockIsRefused()
    {
        QTemporaryDir dir;
        RunLock first(dir.path());
        QVERIFY(first.tryLock());
        RunLock second(dir.path());
        QVERIFY(!second.tryLock());
        QVERIFY(second.heldByAnother());
        first.unlock();
        QVERIFY(second.tryLock());
    }

    void lockIsNotInheritedByStartedPrograms()
    {
        QTemporaryDir dir;
        RunLock lock(dir.path());
        QVERIFY(lock.tryLock());
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ls -l /proc/$$/fd")});
        QVERIFY(child.waitForFinished(10000));
        const QString fds = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(!fds.contains(QStringLiteral("pictoreel.lock")), qPrintable(fds));
    }

    void lockFolderMissing()
    {
        RunLock lock(m_base.path() + QStringLiteral("/no/such/folder"));
        QVERIFY(!lock.tryLock());
        QVERIFY(!lock.heldByAnother());
        QVERIFY(!lock.errorString().isEmpty());
    }

private:
    static quint64 qrand64()
    {
        static quint64 n = 0;
        return ++n;
    }
};

QTEST_GUILESS_MAIN(TestWorkRoot)
#include "tst_workroot.moc"
