// SPDX-License-Identifier: MIT
// The small parts of the window: the application title, the desktop folder, the dialog texts as shown.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppError.h"
#include "app/ApplicationTitle.h"
#include "app/DesktopFolder.h"
#include "app/QtDialogs.h"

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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestAppParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appparts.moc"
