// SPDX-License-Identifier: MIT
// The small parts of the window: the application title, the desktop folder, the dialog texts as shown, the
// hand-over to the desktop of what is opened, and the launch hand-over between two starts of the program.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <thread>

#include "core/AppError.h"
#include "app/ApplicationTitle.h"
#include "app/DesktopFolder.h"
#include "app/LaunchHandOver.h"
#include "app/QtDialogs.h"
#include "app/StartUp.h"

// Stands in for the desktop's file manager: takes what QDesktopServices would hand to it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

class TestAppParts : public QObject
{
    Q_OBJECT

private slots:
    void titleFromProductName_data();
    void titleFromProductName();
    void desktopFolderFromUserFolders();
    void desktopFolderFallsBackToHome();
    void desktopFolderFailsWithoutHome();
    void messageLineBreaksAsShown_data();
    void messageLineBreaksAsShown();
    void localFolderReachesTheDesktopWhole_data();
    void localFolderReachesTheDesktopWhole();
    void argumentsBecomeAbsolutePaths();
    void secondLaunchHandsItsPathsOver();
    void noWindowMeansNoHandOver();

private:
    void setHome(const QString& home, const QString& config);
};

void TestAppParts::titleFromProductName_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    QTest::newRow("no space: taken whole") << "Pictoreel"
                                           << "Pictoreel";
    QTest::newRow("cut once at the last space") << "Pictoreel Video Maker"
                                                << "Pictoreel Video";
    QTest::newRow("cut again while over 40") << "An unusually long product name made of many words 2021"
                                             << "An unusually long product name made of";
    QTest::newRow("exactly 40 after one cut")
        << QString(40, QLatin1Char('x')) + QStringLiteral(" 1") << QString(40, QLatin1Char('x'));
}

void TestAppParts::titleFromProductName()
{
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle::fromProductName(product), title);
}

void TestAppParts::setHome(const QString& home, const QString& config)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
}

void TestAppParts::desktopFolderFromUserFolders()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    QDir().mkpath(home + QStringLiteral("/Schreibtisch"));
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    setHome(home, config);
    QCOMPARE(desktopFolder(), home + QStringLiteral("/Schreibtisch/"));
}

void TestAppParts::desktopFolderFallsBackToHome()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home); // no Desktop inside
    setHome(home, dir.filePath(QStringLiteral("config")));
    QCOMPARE(desktopFolder(), home + QLatin1Char('/'));
}

void TestAppParts::desktopFolderFailsWithoutHome()
{
    QTemporaryDir dir;
    setHome(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("config")));
    QVERIFY_THROWS_EXCEPTION(AppError, desktopFolder());
}

void TestAppParts::messageLineBreaksAsShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("error report") << "Gone\r\nin X at line 100\r\rPlease email"
                                  << "Gone\nin X at line 100\n\nPlease email";
    QTest::newRow("help") << "A.\r\n\r\nB."
                          << "A.\n\nB.";
    QTest::newRow("plain") << "No files added."
                           << "No files added.";
}

void TestAppParts::messageLineBreaksAsShown()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(QtDialogs::displayText(text), shown);
}

void TestAppParts::localFolderReachesTheDesktopWhole_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("space") << "/home/alex/My Apps/Pictoreel/Samples/";
    QTest::newRow("hash, percent, question mark") << "/tmp/a #1/50% off?/";
    QTest::newRow("non-ASCII") << "/home/zoë/Bilder/Ölgemälde/";
}

void TestAppParts::localFolderReachesTheDesktopWhole()
{
    QFETCH(QString, folder);
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QtDialogs dialogs;
    QVERIFY(dialogs.openUrl(QUrl::fromLocalFile(folder)));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().toLocalFile(), folder);
}

void TestAppParts::argumentsBecomeAbsolutePaths()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const QStringList paths =
        StartUp::pathsFromArguments({"pictoreel", "b.png", "/abs/a.png", "", "sub dir/", "../up.jpg"});
    QDir::setCurrent(before);
    const QString here = QDir(dir.path()).canonicalPath();
    QCOMPARE(paths, QStringList({here + "/b.png", "/abs/a.png", here + "/sub dir", QFileInfo(here).path() + "/up.jpg"}));
}

// A second launch gives its paths, in order, to the window already open; nothing is lost however many
// arrive. The sender blocks, so it runs on its own thread while this one takes the paths.
void TestAppParts::secondLaunchHandsItsPathsOver()
{
    const QString name = QStringLiteral("pictoreel-test-%1").arg(QCoreApplication::applicationPid());
    LaunchHandOver first(name);
    QVERIFY(first.listen());
    QList<QStringList> arrived;
    connect(&first, &LaunchHandOver::pathsArrived, this, [&](const QStringList& paths) { arrived.append(paths); });

    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("/pictures/a long folder name/ä %1.png").arg(i));
    const QList<QStringList> sent = {{"/p/B.png", "/p/A.png", "/p/folder"}, {}, many};
    std::atomic<int> taken{0};
    std::thread second([&] {
        for (const QStringList& paths : sent)
            taken += LaunchHandOver(name).handToRunningWindow(paths) ? 1 : 0;
    });
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 3, 10000);
    second.join();
    QCOMPARE(taken.load(), 3);
    QCOMPARE(arrived, sent);
}

void TestAppParts::noWindowMeansNoHandOver()
{
    const QString name = QStringLiteral("pictoreel-test-none-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(!LaunchHandOver(name).handToRunningWindow({"/p/A.png"}, 500));
    {
        LaunchHandOver gone(name);
        QVERIFY(gone.listen());
    }
    QVERIFY(!LaunchHandOver(name).handToRunningWindow({"/p/A.png"}, 500));
    LaunchHandOver next(name); // the name is free again for the next window
    QVERIFY(next.listen());
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestAppParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appparts.moc"
