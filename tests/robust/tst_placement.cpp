// SPDX-License-Identifier: MIT
// Where the video goes and what the run may read, against places that other users, full disks and file systems
// shape: a work disk that fills before the end frame, a video name the run could not take (too long, another
// user's file in a sticky folder) refused before any picture is converted, and links placed by another user.
// Cases that need other users make throwaway ones (useradd) and are skipped where the machine does not allow it.
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CancelSandbox.h"
#include "RunFakes.h"
#include "VideoProbe.h"
#include "video/RunReportLines.h"
#include "video/RunThread.h"
#include "video/VideoRun.h"

namespace {

// A tmpfs of sizeKib mounted on folder (mode 0700) for the test's life; ok is false where mounts are not allowed.
struct SmallDisk
{
    SmallDisk(const QString& where, int sizeKib) : folder(where)
    {
        const QByteArray options = "size=" + QByteArray::number(sizeKib) + "k,mode=0700";
        ok = ::geteuid() == 0 &&
             ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (ok)
            ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
    }
    // Fills the disk with one file: what is written on it later fails with "No space left on device".
    bool fill() const
    {
        QFile filler(folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        return true;
    }
    QString folder;
    bool ok = false;
};

// A throwaway user for the test's life (useradd, userdel after); ok is false where users cannot be made.
struct OtherUser
{
    OtherUser()
    {
        name = QStringLiteral("pictoreel-t%1").arg(::getpid());
        ok =
            ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("useradd")).isEmpty() &&
            QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                                          QStringLiteral("/usr/sbin/nologin"), name}) == 0;
        if (!ok)
            return;
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-u"), name});
        id.waitForFinished(10000);
        uid = uid_t(id.readAllStandardOutput().trimmed().toUInt());
        id.start(QStringLiteral("id"), {QStringLiteral("-g"), name});
        id.waitForFinished(10000);
        gid = gid_t(id.readAllStandardOutput().trimmed().toUInt());
        ok = uid > 0;
    }
    ~OtherUser()
    {
        if (!name.isEmpty() && ok)
            QProcess::execute(QStringLiteral("userdel"), {name});
    }
    // A link at path to target, owned by this user.
    bool link(const QString& target, const QString& path) const
    {
        const QByteArray at = QFile::encodeName(path);
        return ::symlink(QFile::encodeName(target).constData(), at.constData()) == 0 &&
               ::lchown(at.constData(), uid, gid) == 0;
    }
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
    bool ok = false;
};

QString cliPath()
{
    return qEnvironmentVariable("PICTOREEL_BIN_DIR") + QStringLiteral("/pictoreel-cli");
}

} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CancelSandbox box(1);
        QVERIFY2(box.ok, "PICTOREEL_BIN_DIR must hold pictoreel-convert and ffmpeg must be installed");
    }

    // The work disk fills while the pictures are converted: the end frame's picture cannot be written, and the run
    // fails saying so (the system's reason) rather than making a video without its end.
    void fullWorkDiskAtTheEndFrameFailsTheRun()
    {
        CancelSandbox box(12, 64, 48);
        QVERIFY(box.ok);
        const SmallDisk disk(box.work, 2048);
        if (!disk.ok)
            QSKIP("a tmpfs cannot be mounted here (needs root)");
        QVERIFY(box.hold(CancelSandbox::kHoldConverters));
        FakeInputs inputs;
        inputs.secondsPerPicture = QStringLiteral("0.2");
        inputs.outputFolder = box.out;
        inputs.pictures = box.pictures;
        RecordingReporter reporter;
        RunThread run;
        QVERIFY(run.start(inputs, box.environment(true), reporter));
        QVERIFY(QTest::qWaitFor([&] { return box.isHeld(CancelSandbox::kHoldConverters); }, 120000));
        QVERIFY(disk.fill());
        QVERIFY(box.release(CancelSandbox::kHoldConverters));
        QVERIFY(run.wait(120000));
        const RunOutcome outcome = run.outcome();

        QCOMPARE(outcome.status, RunOutcome::Status::Failed);
        QVERIFY2(outcome.message.contains(QStringLiteral("No space left on device")), qPrintable(outcome.message));
        QVERIFY2(!outcome.message.contains(QStringLiteral("Unknown error")), qPrintable(outcome.message));
        QCOMPARE(reporter.reports.size(), 1);
        QCOMPARE(reporter.reports.first().line, int(RunReportLines::kWriteBlackPicture));
        QVERIFY2(!reporter.reports.first().description.contains(QStringLiteral("Unknown error")),
                 qPrintable(reporter.reports.first().description));
        QVERIFY(QFile::remove(box.work + QStringLiteral("/filler")));
        const QStringList left = box.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // What cannot be taken is known before the run: a name longer than the folder takes, and (run by another
    // user) a video.mp4 of someone else's in a sticky folder. Refused before any picture is converted.
    void unusableNameRefusedAtStart_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::newRow("name of 304 bytes") << false;
        QTest::newRow("another user's video in a sticky folder") << true;
    }

    void unusableNameRefusedAtStart()
    {
        QFETCH(bool, sticky);
        CancelSandbox box(2, 64, 48);
        QVERIFY(box.ok);
        QStringList arguments{QStringLiteral("--fast"), QStringLiteral("25"), QStringLiteral("--output-dir"), box.out};
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), box.work);
        std::unique_ptr<OtherUser> user;
        QString expected;
        if (sticky) {
            user = std::make_unique<OtherUser>();
            if (!user->ok)
                QSKIP("no throwaway user can be made here (useradd, as root)");
            // The run is the other user's; the earlier video.mp4 and the folder (sticky, as /tmp) are root's.
            QVERIFY(::chmod(QFile::encodeName(box.out).constData(), 01777) == 0);
            QVERIFY(::chmod(QFile::encodeName(box.root).constData(), 0755) == 0);
            QVERIFY(::chown(QFile::encodeName(box.work).constData(), user->uid, user->gid) == 0);
            for (const QString& picture : box.pictures)
                QVERIFY(::chmod(QFile::encodeName(picture).constData(), 0644) == 0);
            arguments = QStringList{QStringLiteral("--reuid=") + QString::number(user->uid),
                                    QStringLiteral("--regid=") + QString::number(user->gid),
                                    QStringLiteral("--clear-groups"), cliPath()} +
                        arguments;
            expected = QStringLiteral("belongs to another user and cannot be replaced");
        } else {
            arguments << QStringLiteral("--output") << QString(150, QChar(0xe9)) + QStringLiteral(".mp4");
            expected = QStringLiteral("is too long");
        }
        cli.setProcessEnvironment(env);
        cli.start(sticky ? QStringLiteral("setpriv") : cliPath(), arguments + box.pictures);
        QVERIFY(cli.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError());
        QCOMPARE(cli.exitCode(), 1);
        QVERIFY2(err.contains(expected), qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("Processing: p")), qPrintable(err)); // no picture was converted
        const QStringList left = box.files();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    void linksOfAnotherUser_data()
    {
        QTest::addColumn<QString>("where");  // the link stands for: the picture, a folder on its path, the output
        QTest::addColumn<QString>("owner");  // "self" or "other"
        QTest::addColumn<int>("folderMode"); // of the folder the link stands in
        QTest::addColumn<bool>("refused");
        for (const char* where : {"picture", "folder on the path", "output folder"}) {
            QTest::addRow("%s: own link, group-writable folder", where) << where << "self" << 0775 << false;
            QTest::addRow("%s: another's link, private folder", where) << where << "other" << 0700 << false;
            QTest::addRow("%s: another's link, group-writable folder", where) << where << "other" << 0775 << true;
            QTest::addRow("%s: another's link, sticky folder", where) << where << "other" << 01777 << true;
        }
    }

    // A link in place of a picture, of a folder on its path or of the output folder, placed by another user where
    // others can write, is not followed: the run is refused naming it. Links that are the user's own, or stand
    // in a folder only the user can write, lead where they lead.
    void linksOfAnotherUser()
    {
        QFETCH(QString, where);
        QFETCH(QString, owner);
        QFETCH(int, folderMode);
        QFETCH(bool, refused);
        const OtherUser user;
        if (!user.ok)
            QSKIP("no throwaway user can be made here (useradd, as root)");
        CancelSandbox box(1, 64, 48);
        QVERIFY(box.ok);
        const QString shared = box.root + QStringLiteral("/shared");
        QVERIFY(QDir().mkpath(shared + QStringLiteral("/real")));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)) == 0);
        const QString link = shared + QStringLiteral("/link");
        QString target = box.pictures.first();
        if (where == QLatin1String("folder on the path"))
            target = QFileInfo(target).absolutePath();
        else if (where == QLatin1String("output folder"))
            target = box.out;
        if (owner == QLatin1String("other")) {
            QVERIFY(user.link(target, link));
        } else {
            QVERIFY(QFile::link(target, link));
        }
        FakeInputs inputs;
        inputs.slow = false;
        inputs.picturesPerSecond = QStringLiteral("25");
        inputs.outputFolder = box.out;
        inputs.replaceExisting = true;
        inputs.pictures = box.pictures;
        if (where == QLatin1String("picture"))
            inputs.pictures = {link};
        else if (where == QLatin1String("folder on the path"))
            inputs.pictures = {link + QLatin1Char('/') + QFileInfo(box.pictures.first()).fileName()};
        else
            inputs.outputFolder = link;
        RecordingReporter reporter;
        bool busy = false;
        const RunOutcome outcome = VideoRun(inputs, reporter, box.environment(false)).run(busy);
        if (refused) {
            QCOMPARE(outcome.message, link + QStringLiteral(" is a link placed by another user."));
            QVERIFY(!outcome.succeeded());
            QVERIFY(box.files().isEmpty()); // video.mp4 as it was
        } else {
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.message));
            QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlacement)
#include "tst_placement.moc"
