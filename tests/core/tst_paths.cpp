// SPDX-License-Identifier: MIT
// The path and file procedures shared by the run and the list operations.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppError.h"
#include "core/Paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestPaths : public QObject
{
    Q_OBJECT

private:
    // A failed open fails the test but returns from touch only; the calling test goes on, and its
    // later checks then fail too.
    static void touch(const QString& path, const QByteArray& content = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file that can't be opened reads as "<missing>", so a comparison against any expected
    // content fails instead of matching an empty file.
    static QByteArray contentOf(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    // The rows split a path after its last '/': the name is what follows, and the folder is
    // everything up to and including that slash. No slash means the whole path is the name, a
    // trailing slash means an empty name, and a backslash never splits.
    void pathHalves_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::newRow("full path") << "/a/b.png"
                                   << "b.png"
                                   << "/a/";
        QTest::newRow("bare name") << "b.png"
                                   << "b.png"
                                   << "";
        QTest::newRow("folder with trailing slash") << "/a/b/"
                                                    << ""
                                                    << "/a/b/";
        QTest::newRow("root file") << "/b.png"
                                   << "b.png"
                                   << "/";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("backslash is an ordinary character") << "/a/x\\y.png"
                                                            << "x\\y.png"
                                                            << "/a/";
    }
    void pathHalves()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QCOMPARE(Paths::fileNameOf(path), name);
        QCOMPARE(Paths::folderOf(path), folder);
        // The two halves always give back the whole path.
        QCOMPARE(Paths::folderOf(path) + Paths::fileNameOf(path), path);
    }

    // The rows fix the rule: each pair of slashes in a run becomes one, so a run of two leaves
    // one, three leave two and four leave two. A run at the very start never shrinks below two, so
    // a leading pair survives while a single leading slash stays single.
    void collapse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("run of three becomes two") << "/c//pics///a.png"
                                                  << "/c/pics//a.png";
        QTest::newRow("leading pair stays") << "//server/share//a.png"
                                            << "//server/share/a.png";
        QTest::newRow("leading run of three becomes a pair") << "///server/a.png"
                                                             << "//server/a.png";
        QTest::newRow("single leading slash stays single") << "/home/u/video.mp4"
                                                           << "/home/u/video.mp4";
        QTest::newRow("folder with slash plus /video.mp4") << "/home/u//video.mp4"
                                                           << "/home/u/video.mp4";
        QTest::newRow("root folder plus /video.mp4") << "//video.mp4"
                                                     << "//video.mp4";
        QTest::newRow("run of four becomes two") << "a////b"
                                                 << "a//b";
        QTest::newRow("relative") << "a//b"
                                  << "a/b";
        QTest::newRow("trailing pair") << "/a//"
                                       << "/a/";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("only slashes") << "////"
                                      << "//";
    }
    void collapse()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(Paths::collapseSlashes(path), expected);
    }

    // Only a "~" at the very start, alone or before a '/', or a leading "~name" that names a known
    // user, is expanded. The join never doubles the slash: home "/home/ann/" with "~/Videos" gives
    // "/home/ann/Videos", and home "/" gives "/Videos".
    void expandHome_data()
    {
        // "@" stands for the home folder, "%" for the home folder of the user running the test, looked up by name.
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tilde alone") << "/home/ann"
                                     << "~"
                                     << "@";
        QTest::newRow("tilde slash") << "/home/ann"
                                     << "~/"
                                     << "@/";
        QTest::newRow("folder in home") << "/home/ann"
                                        << "~/Videos"
                                        << "@/Videos";
        QTest::newRow("home with a trailing slash") << "/home/ann/"
                                                    << "~/Videos"
                                                    << "/home/ann/Videos";
        QTest::newRow("home is the root") << "/"
                                          << "~/Videos"
                                          << "/Videos";
        QTest::newRow("non-ASCII home") << QString::fromUtf8("/home/\u0410\u043d\u044f") << "~/x"
                                        << "@/x";
        // HOME is "/elsewhere" in this row, so getting the user-database home back shows that
        // "~name" is looked up by name and not taken from HOME.
        QTest::newRow("own user by name") << "/elsewhere"
                                          << "~%user/Videos"
                                          << "%/Videos";
        QTest::newRow("unknown user unchanged") << "/home/ann"
                                                << "~no-such-user-qz/Videos"
                                                << "~no-such-user-qz/Videos";
        QTest::newRow("tilde inside unchanged") << "/home/ann"
                                                << "a/~/b"
                                                << "a/~/b";
        QTest::newRow("tilde in a name unchanged") << "/home/ann"
                                                   << "/pics/~draft"
                                                   << "/pics/~draft";
        QTest::newRow("relative unchanged") << "/home/ann"
                                            << "Videos"
                                            << "Videos";
        QTest::newRow("empty") << "/home/ann"
                               << ""
                               << "";
    }
    void expandHome()
    {
        QFETCH(QString, home);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // The running user's name and home come from the user database. Rows that need them are
        // skipped when the user has no entry there; the other rows still run.
        const struct passwd* me = ::getpwuid(::getuid());
        if (!me && path.contains(QLatin1Char('%')))
            QSKIP("the running user has no name in the user database");
        const QString userName = me ? QFile::decodeName(me->pw_name) : QString();
        const QString userHome = me ? QFile::decodeName(me->pw_dir) : QString();
        // The placeholders are filled in on both sides before the call: "%user" in the input
        // becomes the user name, '@' in the expected text becomes the row's HOME, and '%' becomes
        // the user's database home.
        path.replace(QStringLiteral("%user"), userName);
        expected.replace(QLatin1Char('@'), home).replace(QLatin1Char('%'), userHome);
        const QByteArray savedHome = qgetenv("HOME");
        // HOME is changed only around the one call and restored before the comparison, so a
        // failing QCOMPARE, which returns at once, can't leave the row's HOME set for later rows.
        qputenv("HOME", home.toUtf8());
        const QString expanded = Paths::expandHome(path);
        qputenv("HOME", savedHome);
        QCOMPARE(expanded, expected);
    }

    void existence()
    {
        // The temporary folder and everything in it are removed when dir goes out of scope.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.png"));
        touch(file);
        // fileExists holds for the regular file and folderExists only for folders; an empty path
        // counts as neither.
        QVERIFY(Paths::fileExists(file));
        QVERIFY(!Paths::folderExists(file));
        QVERIFY(Paths::folderExists(dir.path()));
        QVERIFY(Paths::folderExists(QStringLiteral("/")));
        QVERIFY(!Paths::fileExists(QString()));
        QVERIFY(!Paths::folderExists(QString()));
        QVERIFY(!Paths::fileExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!Paths::folderExists(dir.filePath(QStringLiteral("missing"))));
        // A dangling link names nothing that can be read.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("link"))));
        QVERIFY(!Paths::fileExists(dir.filePath(QStringLiteral("link"))));
    }

    void writeResourceFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tool"));
        // The explicit length 3 keeps the leading zero byte; the plain char* constructor would
        // stop at it and give an empty array.
        Paths::writeResourceFile(QByteArray("\x00\x01\x02", 3), path);
        QCOMPARE(contentOf(path), QByteArray("\x00\x01\x02", 3));
        // An existing file stays as it is, whatever it holds.
        touch(path, "older build");
        Paths::writeResourceFile(QByteArray("new"), path);
        QCOMPARE(contentOf(path), QByteArray("older build"));

        // Writing into a folder that doesn't exist must throw an AppError whose description names
        // the path. If nothing is thrown, thrown stays false and the test fails; other exception
        // types are not caught here.
        bool thrown = false;
        try {
            Paths::writeResourceFile(QByteArray("x"), dir.filePath(QStringLiteral("no/such/folder/tool")));
        } catch (const AppError& e) {
            thrown = true;
            QVERIFY(e.description().contains(QStringLiteral("no/such/folder/tool")));
        }
        QVERIFY(thrown);
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
