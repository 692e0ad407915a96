// SPDX-License-Identifier: MIT
// The finished video taking its name: replacing the earlier one, or, not to replace any file, only while the name
// is free, where the file system refuses the no-replace rename too (network and FUSE folders: a hard link, else the
// name created exclusively); a name taken meanwhile leaves the video under the next free one. And what is known
// before the run: a name too long for the folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include "TestFiles.h"
#include "video/PartialVideo.h"

namespace {

// Fails every call with EINVAL and changes nothing. Installed as renameNoReplace, it forces place
// onto its fallback through a hard link or exclusive creation.
int refusedAsOnFuse(int, const char*, int, const char*)
{
    errno = EINVAL;
    return -1;
}

// Fails with EPERM. Installed as link, it leaves only the exclusive-creation path.
int linkNotSupported(int, const char*, int, const char*)
{
    errno = EPERM;
    return -1;
}

} // namespace

class TestPartialVideo : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls cleanup after every test function and every data row. Restoring the system
    // steps here keeps a failing step from reaching later rows.
    void cleanup() { PartialVideo::setSteps(PartialVideo::systemSteps()); }

    void placeKeepsEveryFile_data()
    {
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("taken"); // a file has the name when the video is placed
        QTest::addColumn<QString>("placedAs");
        // Three file-system behaviours times three cases make nine rows. Only a taken name with no
        // replacing moves the video to "video (2).mp4".
        for (const char* fs : {"local", "no rename flag", "no rename flag, no hard link"}) {
            const QString f = QLatin1String(fs);
            QTest::addRow("%s, replace", fs) << f << true << true << "video.mp4";
            QTest::addRow("%s, name free", fs) << f << false << false << "video.mp4";
            QTest::addRow("%s, name taken", fs) << f << false << true << "video (2).mp4";
        }
    }

    // The video is written into the encoder folder that reserve creates. When the row says the
    // name is taken, another file is put in place first. place must then return 0 and report the
    // name it used.
    void placeKeepsEveryFile()
    {
        QFETCH(QString, fileSystem);
        QFETCH(bool, replace);
        QFETCH(bool, taken);
        QFETCH(QString, placedAs);
        if (fileSystem != QLatin1String("local")) {
            PartialVideo::Steps steps = PartialVideo::systemSteps();
            steps.renameNoReplace = refusedAsOnFuse;
            if (fileSystem.endsWith(QLatin1String("no hard link")))
                steps.link = linkNotSupported;
            PartialVideo::setSteps(steps);
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PartialVideo partial;
        QString error;
        QVERIFY2(partial.reserve(dir.path(), &error), qPrintable(error));
        QVERIFY(writeFile(partial.encoderFolder() + QStringLiteral("/video.mp4"), "the new video"));
        if (taken)
            QVERIFY(writeFile(dir.filePath(QStringLiteral("video.mp4")), "someone's file"));
        QString placed;
        QCOMPARE(partial.place(dir.path(), QStringLiteral("video.mp4"), replace, &placed), 0);
        // discard runs before the folder is listed, so the listing shows that only the placed
        // video, plus the other file where one was kept, remain.
        partial.discard();

        QCOMPARE(placed, placedAs);
        QCOMPARE(readFile(dir.filePath(placedAs)), QByteArray("the new video"));
        if (taken && !replace)
            QCOMPARE(readFile(dir.filePath(QStringLiteral("video.mp4"))), QByteArray("someone's file"));
        // When replacing, the earlier file is gone and a single entry is expected. Without
        // replacing, the other file survives beside "video (2).mp4"; the entries come in name
        // order, with " (2)" before ".mp4".
        const QStringList expected =
            taken && !replace ? QStringList{"video (2).mp4", "video.mp4"} : QStringList{placedAs};
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), expected);
    }

    // Two taken: the video goes on to the third name.
    void placeFindsTheNextFreeName()
    {
        // Only the no-replace rename is refused here, so the hard-link path is the one that has to
        // step past "clip.mp4" and "clip (2).mp4" to reach "clip (3).mp4".
        PartialVideo::Steps steps = PartialVideo::systemSteps();
        steps.renameNoReplace = refusedAsOnFuse;
        PartialVideo::setSteps(steps);
        QTemporaryDir dir;
        PartialVideo partial;
        QString error;
        QVERIFY2(partial.reserve(dir.path(), &error), qPrintable(error));
        QVERIFY(writeFile(partial.encoderFolder() + QStringLiteral("/video.mp4"), "the new video"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("clip.mp4")), "1"));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("clip (2).mp4")), "2"));
        QString placed;
        QCOMPARE(partial.place(dir.path(), QStringLiteral("clip.mp4"), false, &placed), 0);
        QCOMPARE(placed, QStringLiteral("clip (3).mp4"));
        QCOMPARE(readFile(dir.filePath(placed)), QByteArray("the new video"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("clip (2).mp4"))), QByteArray("2"));
    }

    void nameProblem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        // An empty problem means the name must pass.
        QTest::newRow("usual") << "video.mp4"
                               << "";
        // 251 letters plus ".mp4" make 255 bytes, the longest allowed. 252 plus ".mp4" make 256.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('v')) + ".mp4"
                                   << "";
        QTest::newRow("256 bytes") << QString(252, QLatin1Char('v')) + ".mp4"
                                   << "is too long";
        // é is two bytes in UTF-8, so 150 of them plus ".mp4" make 304 bytes from only 154
        // characters. The limit counts bytes.
        QTest::newRow("304 bytes in UTF-8") << QString(150, QChar(0xe9)) + ".mp4"
                                            << "is too long";
    }

    void nameProblem()
    {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString why = PartialVideo::nameProblem(dir.filePath(name), true);
        if (problem.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(problem) && why.contains(QStringLiteral("at most 255 bytes")), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestPartialVideo)
#include "tst_partialvideo.moc"
