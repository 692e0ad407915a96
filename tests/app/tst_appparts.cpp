// SPDX-License-Identifier: MIT
// The small parts of the window: the application title, the progress bar's words, the desktop folder, the
// hand-over to the desktop of what is opened (the default programs, the file manager and notifications on a private
// session bus), the finished video's box, and the launch hand-over between two starts of the program.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/DesktopFolder.h"
#include "app/LaunchHandOver.h"
#include "app/ProgressCaption.h"
#include "app/QtDialogs.h"
#include "app/StartUp.h"
#include "core/AppError.h"
#include "platform/WorkRoot.h"

#include <sys/stat.h>

// Stands in for the desktop's file manager: takes what QDesktopServices would hand to it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the catcher, in the order it came; the tests check both how many arrived
    // and what each one holds.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this slot by the name "open" given to setUrlHandler, so the slot's
    // name and its single QUrl parameter must stay as they are.
    void open(const QUrl& url) { urls.append(url); }
};

// Stand-ins for the desktop's file manager and notification daemon on the session bus. They live on a thread of
// their own, as the real ones live in processes of their own: the window's call waits for its answer.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
signals:
    // Emitted on the service thread; the test connects it to a lambda owned by the main thread, so
    // Qt queues the call and it runs only while the main thread spins its event loop in
    // QTRY_COMPARE.
    void shown(const QStringList& uris);
public slots:
    // With ExportAllSlots the slot's name and argument types become the D-Bus method ShowItems(as,
    // s); the second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&) { emit shown(uris); }
};

// Answers notifications on the service thread; only the summary and body are passed on to the
// test.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
signals:
    // Queued to the main thread in the same way as FakeFileManager::shown.
    void notified(const QString& summary, const QString& body);
public slots:
    // The eight parameters follow the Notifications interface's Notify call: application name, id
    // to replace, icon, summary, body, actions, hints and timeout; a different signature would not
    // match the call on the bus.
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap&, int)
    {
        emit notified(summary, body);
        // The reply ends the caller's wait; the tests never look at the id it carries.
        return 1;
    }
};

// QTest::qExec runs each private slot as a test, and a slot named X_data supplies the rows for X;
// the bus daemon and the service thread live as long as the object, so both bus tests share one
// daemon.
class TestAppParts : public QObject
{
    Q_OBJECT

public:
    // Stops the service thread and the bus daemon, whichever of them were started.
    ~TestAppParts() override;

private:
    // Starts the test's own session bus at most once; it returns false when that is not possible,
    // and the caller then skips.
    bool startPrivateBus();
    // Runs with --nofork, so it stays this process's child and terminate() in the destructor
    // reaches it.
    QProcess m_busDaemon;
    // Hosts the fake D-Bus services so that they can answer while the main thread is blocked in a
    // call to them.
    QThread m_serviceThread;

private slots:
    void titleFromProductName_data();
    void titleFromProductName();
    void progressCaptions_data();
    void progressCaptions();
    void desktopFolderFromUserFolders();
    void desktopFolderFallsBackToHome();
    void desktopFolderFailsWithoutHome();
    void localFolderReachesTheDesktopWhole_data();
    void localFolderReachesTheDesktopWhole();
    void argumentsBecomeAbsolutePaths();
    void doneBoxButtonsAnswer_data();
    void doneBoxButtonsAnswer();
    void questionButtonsAnswer_data();
    void questionButtonsAnswer();
    void showInFolderAsksTheFileManagerFirst();
    void notificationReachesTheDaemon();
    void secondLaunchHandsItsPathsOver();
    void noWindowMeansNoHandOver();
    void handOverKeepsClearOfTheWorkFolder_data();
    void handOverKeepsClearOfTheWorkFolder();
    void handOverShunsAFolderNotItsOwn_data();
    void handOverShunsAFolderNotItsOwn();

private:
    // Points HOME and XDG_CONFIG_HOME at the given folders for the rest of the process; nothing
    // puts them back.
    void setHome(const QString& home, const QString& config);
};

void TestAppParts::titleFromProductName_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("title");
    // Without a space there is nothing to cut, so the name comes back unchanged.
    QTest::newRow("no space: taken whole") << "Pictoreel"
                                           << "Pictoreel";
    // At 21 characters the name is already under 40, yet it is still cut once: "Maker" goes.
    QTest::newRow("cut once at the last space") << "Pictoreel Video Maker"
                                                << "Pictoreel Video";
    // 54 characters: the first cut gives 49 ("…words"), and cuts go on while the length is over
    // 40: 43 ("…many"), then 38, which stops.
    QTest::newRow("cut again while over 40") << "An unusually long product name made of many words 2021"
                                             << "An unusually long product name made of";
    // 42 characters; one cut leaves exactly 40, which is not over the limit, so no further cut is
    // made.
    QTest::newRow("exactly 40 after one cut")
        << QString(40, QLatin1Char('x')) + QStringLiteral(" 1") << QString(40, QLatin1Char('x'));
}

void TestAppParts::titleFromProductName()
{
    QFETCH(QString, product);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle::fromProductName(product), title);
}

void TestAppParts::progressCaptions_data()
{
    using Stage = ProgressValue::Stage;
    QTest::addColumn<ProgressValue>("progress");
    QTest::addColumn<QString>("caption");
    // Every row has the same counts (40 pictures, frame 7 of 41); only the Finishing row shows the
    // frame numbers.
    const auto value = [](Stage stage, const QString& picture, qint64 waitedMs = 0, int secondsLeft = -1) {
        ProgressValue v;
        v.stage = stage;
        v.picture = picture;
        v.waitedMs = waitedMs;
        v.secondsLeft = secondsLeft;
        v.pictures = 40;
        v.framesWritten = 7;
        v.frames = 41;
        return v;
    };
    // A default ProgressValue gives the bar's resting text.
    QTest::newRow("at rest") << ProgressValue{} << "Progress Bar";
    QTest::newRow("headers") << value(Stage::Reading, "/p/a.png") << "Reading: a.png";
    // The '%' signs in the file name come through unchanged in the caption.
    QTest::newRow("a picture, by its own name")
        << value(Stage::Pictures, "/home/u/My Pictures/50%matte %p.png") << "Processing: 50%matte %p.png";
    // The line break is shown as the two characters backslash and n, so the caption stays on one
    // line.
    QTest::newRow("a name that breaks the line") << value(Stage::Pictures, "/p/a\nb.png") << "Processing: a\\nb.png";
    QTest::newRow("time left") << value(Stage::Pictures, "/p/a.png", 0, 40) << "Processing: a.png, about 40 s left";
    // 200 seconds are shown in minutes, as 3; the 40-second row above stays in seconds.
    QTest::newRow("minutes left") << value(Stage::Pictures, "/p/a.png", 0, 200) << "Processing: a.png, about 3 min left";
    // At 4900 ms the wait text is not shown yet.
    QTest::newRow("still short of the wait") << value(Stage::Pictures, "/p/a.png", 4900) << "Processing: a.png";
    // From the fiftieth tenth of a second on one picture the bar counts.
    QTest::newRow("a long wait") << value(Stage::Pictures, "/p/a.png", 5000) << "Processing: a.png, Please wait.. 0";
    QTest::newRow("a longer wait, with the time left")
        << value(Stage::Pictures, "/p/a.png", 6200, 75) << "Processing: a.png, Please wait.. 12, about 1 min left";
    // The Finishing stage names no picture and shows framesWritten of frames instead.
    QTest::newRow("encoder finishing") << value(Stage::Finishing, {}, 0, 12) << "Encoding: frame 7 of 41, about 12 s left";
    // The Checking stage leaves out the time left even though secondsLeft is set.
    QTest::newRow("check") << value(Stage::Checking, {}, 0, 1) << "Checking: output video";
}

void TestAppParts::progressCaptions()
{
    QFETCH(ProgressValue, progress);
    QFETCH(QString, caption);
    QCOMPARE(ProgressCaption::text(progress), caption);
}

void TestAppParts::setHome(const QString& home, const QString& config)
{
    // Both are read afresh by desktopFolder(), which is why they are set before each call to it.
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
}

void TestAppParts::desktopFolderFromUserFolders()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // A desktop whose name is not "Desktop", so only the entry in user-dirs.dirs can lead to it.
    QDir().mkpath(home + QStringLiteral("/Schreibtisch"));
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    // $HOME is resolved against the HOME set below, not the user's real home.
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    dirs.close();
    setHome(home, config);
    // The folder comes back with a trailing slash.
    QCOMPARE(desktopFolder(), home + QStringLiteral("/Schreibtisch/"));
}

void TestAppParts::desktopFolderFallsBackToHome()
{
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    // Home exists but holds no desktop entry and no user-dirs.dirs, so the home folder itself is
    // used.
    QDir().mkpath(home); // no Desktop inside
    setHome(home, dir.filePath(QStringLiteral("config")));
    QCOMPARE(desktopFolder(), home + QLatin1Char('/'));
}

void TestAppParts::desktopFolderFailsWithoutHome()
{
    QTemporaryDir dir;
    // A home that does not exist is an error and is not replaced by another folder.
    setHome(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("config")));
    QVERIFY_THROWS_EXCEPTION(AppError, desktopFolder());
}

void TestAppParts::localFolderReachesTheDesktopWhole_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("space") << "/home/alex/My Apps/Pictoreel/Samples/";
    // Characters that have meaning in a URL must not be cut off or changed on the way to the
    // handler.
    QTest::newRow("hash, percent, question mark") << "/tmp/a #1/50% off?/";
    QTest::newRow("non-ASCII") << "/home/zoë/Bilder/Ölgemälde/";
}

void TestAppParts::localFolderReachesTheDesktopWhole()
{
    QFETCH(QString, folder);
    UrlCatcher catcher;
    // Sends file URLs to the catcher instead of the desktop; the handler is removed before the
    // comparisons, so a failing comparison does not leave it in place.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QtDialogs dialogs;
    QVERIFY(dialogs.openUrl(QUrl::fromLocalFile(folder)));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls.size(), 1);
    // The round trip through a QUrl gives the exact path back, trailing slash included.
    QCOMPARE(catcher.urls.first().toLocalFile(), folder);
}

void TestAppParts::argumentsBecomeAbsolutePaths()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // Relative arguments are resolved against the current folder, which is put back before the
    // comparison.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QStringList paths =
        StartUp::pathsFromArguments({"pictoreel", "b.png", "/abs/a.png", "", "sub dir/", "../up.jpg"});
    QDir::setCurrent(before);
    // The expected paths are canonical, so the temporary folder is made canonical too before they
    // are built.
    const QString here = QDir(dir.path()).canonicalPath();
    QCOMPARE(paths,
             QStringList({here + "/b.png", "/abs/a.png", here + "/sub dir", QFileInfo(here).path() + "/up.jpg"}));
}

// A second launch gives its paths, in order, to the window already open; nothing is lost however many
// arrive. The sender blocks, so it runs on its own thread while this one takes the paths.
void TestAppParts::secondLaunchHandsItsPathsOver()
{
    // The process id in the name keeps test runs that happen at the same time from reaching one
    // another's listener.
    const QString name = QStringLiteral("pictoreel-test-%1").arg(QCoreApplication::applicationPid());
    LaunchHandOver first(name);
    QVERIFY(first.listen());
    QList<QStringList> arrived;
    connect(&first, &LaunchHandOver::pathsArrived, this, [&](const QStringList& paths) { arrived.append(paths); });

    QStringList many;
    // 3000 long names with non-ASCII characters make one hand-over large, so a cut or split
    // message would show up in the comparison.
    for (int i = 0; i < 3000; ++i)
        many.append(QStringLiteral("/pictures/a long folder name/ä %1.png").arg(i));
    // The empty list in the middle still arrives as one arrival of its own, which is why three are
    // expected.
    const QList<QStringList> sent = {{"/p/B.png", "/p/A.png", "/p/folder"}, {}, many};
    std::atomic<int> taken{0};
    // handToRunningWindow blocks until the paths are taken, and taking them needs this thread's
    // event loop, which QTRY_COMPARE keeps running.
    std::thread second([&] {
        for (const QStringList& paths : sent)
            taken += LaunchHandOver(name).handToRunningWindow(paths) ? 1 : 0;
    });
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), 3, 10000);
    second.join();
    // Each of the three hand-overs reported success to its sender.
    QCOMPARE(taken.load(), 3);
    QCOMPARE(arrived, sent);
}

void TestAppParts::noWindowMeansNoHandOver()
{
    const QString name = QStringLiteral("pictoreel-test-none-%1").arg(QCoreApplication::applicationPid());
    // With nobody listening, the hand-over returns false within its limit of 500.
    QVERIFY(!LaunchHandOver(name).handToRunningWindow({"/p/A.png"}, 500));
    {
        // The listener closes at the end of this scope; after that the name must neither answer
        // nor stay taken.
        LaunchHandOver gone(name);
        QVERIFY(gone.listen());
    }
    QVERIFY(!LaunchHandOver(name).handToRunningWindow({"/p/A.png"}, 500));
    LaunchHandOver next(name); // the name is free again for the next window
    QVERIFY(next.listen());
}

namespace {

// Sets environment variables for one test and puts them back as they were.
class ScopedEnvironment
{
public:
    // The earlier value is kept before it is changed.
    void set(const char* name, const QString& value)
    {
        keep(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name)
    {
        keep(name);
        qunsetenv(name);
    }
    // Goes through the names in the order they were kept, setting each one back or removing it if
    // it was not set before.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_before)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    void keep(const char* name)
    {
        // Tells "not set" apart from "set to empty", so a variable that was missing is removed
        // again rather than left empty.
        m_before.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    }
    // Holds the name pointers, not copies of the names; every caller passes a string literal.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_before;
};

// A session without XDG_RUNTIME_DIR whose temporary folder is a sandbox.
void sessionWithoutRuntimeFolder(ScopedEnvironment& environment, const QString& temp)
{
    // The temporary folder is the test's own, so the work folder and the socket folder are both
    // made inside it.
    environment.set("TMPDIR", temp);
    // Without XDG_RUNTIME_DIR the socket falls back to the temporary folder, where the work folder
    // lives too.
    environment.unset("XDG_RUNTIME_DIR");
    // TEMP is removed as well, leaving TMPDIR as the only temporary-folder variable the test sets.
    environment.unset("TEMP");
}

} // namespace

// Without a runtime folder the window's socket and the run's work folder ("pictoreel-<uid>" in the temporary
// folder) each keep their place, whichever comes first: a second launch reaches the window, a run gets its folder.
void TestAppParts::handOverKeepsClearOfTheWorkFolder_data()
{
    // Whether the work folder exists before the window starts listening.
    QTest::addColumn<bool>("workFolderFirst");
    QTest::newRow("work folder there before the window") << true;
    QTest::newRow("window open before the first run") << false;
}

void TestAppParts::handOverKeepsClearOfTheWorkFolder()
{
    QFETCH(bool, workFolderFirst);
    QTemporaryDir temp;
    ScopedEnvironment environment;
    sessionWithoutRuntimeFolder(environment, temp.path());
    const QString workFolder = WorkRoot::privateFolderIn(temp.path());
    if (workFolderFirst)
        QCOMPARE(::mkdir(QFile::encodeName(workFolder).constData(), 0700), 0);

    LaunchHandOver first;
    QVERIFY(first.listen());
    QStringList arrived;
    connect(&first, &LaunchHandOver::pathsArrived, this, [&](const QStringList& paths) { arrived += paths; });
    std::atomic<bool> taken{false};
    // With no name given, the hand-over uses the default name worked out from the environment set
    // above.
    std::thread second([&] { taken = LaunchHandOver().handToRunningWindow({"/p/B.png", "/p/A.png"}); });
    QTRY_COMPARE_WITH_TIMEOUT(arrived, QStringList({"/p/B.png", "/p/A.png"}), 10000);
    second.join();
    QVERIFY(taken);

    // Looked up after the window listens, so a socket folder made first would show up here as a
    // clash.
    const WorkRoot::Location root = WorkRoot::locate();
    QVERIFY2(root.ok(), qPrintable(root.error));
    QCOMPARE(root.path, workFolder); // not a fall-back folder beside it
    // The socket must not lie inside the work folder.
    QVERIFY(!LaunchHandOver::defaultName().startsWith(workFolder + QLatin1Char('/')));
    QFileInfo socketFolder(LaunchHandOver::ownFolder());
    // The socket folder has to be a real folder, not a link.
    QVERIFY(socketFolder.isDir() && !socketFolder.isSymLink());
    // No permission bits are left for the group or for others.
    QCOMPARE(int(socketFolder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                               QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther)),
             0);
}

// Something at the socket folder's name that is not a private folder of this user (a link, an open folder) is
// never listened in nor written to: there is then no hand-over, every launch opens its own window.
void TestAppParts::handOverShunsAFolderNotItsOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a private folder") << "link";
    QTest::newRow("folder others may enter") << "open";
}

void TestAppParts::handOverShunsAFolderNotItsOwn()
{
    QFETCH(QString, kind);
    QTemporaryDir temp;
    ScopedEnvironment environment;
    sessionWithoutRuntimeFolder(environment, temp.path());
    // The path where the socket folder would go; something else is put there first.
    const QString own = LaunchHandOver::ownFolder();
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    QCOMPARE(::mkdir(QFile::encodeName(elsewhere).constData(), 0700), 0);
    if (kind == QLatin1String("link")) {
        // A link to a folder that is private to this user is still refused.
        QVERIFY(QFile::link(elsewhere, own));
    } else {
        QCOMPARE(::mkdir(QFile::encodeName(own).constData(), 0700), 0);
        // Others are given read and enter on an otherwise private folder.
        QVERIFY(QFile::setPermissions(own, QFile::permissions(own) | QFile::ReadOther | QFile::ExeOther));
    }
    // An empty default name means there is no socket to use.
    QCOMPARE(LaunchHandOver::defaultName(), QString());
    LaunchHandOver first;
    QVERIFY(!first.listen());
    QVERIFY(!LaunchHandOver().handToRunningWindow({"/p/A.png"}, 500));
    // Nothing is written through the link.
    QVERIFY(QDir(elsewhere).isEmpty());
    // Nothing is put in the open folder either, hidden entries and sockets included.
    QVERIFY(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
}

TestAppParts::~TestAppParts()
{
    // The service thread stops first, so the fake services stop answering before the bus they use
    // goes away.
    m_serviceThread.quit();
    m_serviceThread.wait();
    if (m_busDaemon.state() != QProcess::NotRunning) {
        m_busDaemon.terminate();
        // Waits at most 5 seconds for the daemon to end.
        m_busDaemon.waitForFinished(5000);
    }
}

// A session bus of the test's own, so no desktop service of the machine is reached; the program's connection
// is made on first use, after this.
bool TestAppParts::startPrivateBus()
{
    // The second bus test reuses the daemon that the first one started.
    if (m_busDaemon.state() == QProcess::Running)
        return true;
    // --print-address writes the bus address as the daemon's first line of output.
    m_busDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    // Waits for that line, so readLine() below does not come back empty.
    if (!m_busDaemon.waitForStarted(5000) || !m_busDaemon.waitForReadyRead(5000))
        return false;
    const QByteArray address = m_busDaemon.readLine().trimmed();
    // Set before the first call to QDBusConnection::sessionBus(), which connects to the address in
    // this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    // The service thread starts only once the bus is known to work.
    m_serviceThread.start();
    return true;
}

void TestAppParts::doneBoxButtonsAnswer_data()
{
    QTest::addColumn<QString>("press"); // a button's caption, or "Escape"
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("Open Video") << "Open Video" << Dialogs::Answer::Open;
    QTest::newRow("Show in Folder") << "Show in Folder" << Dialogs::Answer::Show;
    QTest::newRow("OK") << "OK" << Dialogs::Answer::Ok;
    // Escape gives the same answer as OK.
    QTest::newRow("Escape") << "Escape" << Dialogs::Answer::Ok;
}

// The finished video's box has its three buttons, OK the default, and tells which one was pressed.
void TestAppParts::doneBoxButtonsAnswer()
{
    QFETCH(QString, press);
    QFETCH(Dialogs::Answer, answer);
    QStringList captions;
    QString defaultCaption;
    // A zero-delay timer fires inside the modal box's own event loop, since messageBox() blocks
    // until the box closes.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QPushButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            // The '&' marking the keyboard shortcut is removed so that the captions compare as
            // plain text.
            const QString caption = b->text().remove(QLatin1Char('&'));
            captions << caption;
            if (caption == press)
                target = qobject_cast<QPushButton*>(b);
        }
        // The default button is read before any button is pressed.
        defaultCaption = box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString();
        if (target)
            target->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    QtDialogs dialogs;
    QCOMPARE(dialogs.messageBox(QStringLiteral("Done."), QString(), Dialogs::Buttons::OpenShowOk, Dialogs::Icon::None),
             answer);
    // Sorted so the comparison does not depend on the order in which the buttons are laid out.
    captions.sort();
    QCOMPARE(captions, QStringList({"OK", "Open Video", "Show in Folder"}));
    QCOMPARE(defaultCaption, QStringLiteral("OK"));
}

void TestAppParts::questionButtonsAnswer_data()
{
    QTest::addColumn<Dialogs::Question>("question");
    QTest::addColumn<QString>("press"); // a button's caption, "Enter" or "Escape"
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QStringList>("captions");
    using Q = Dialogs::Question;
    using A = Dialogs::Answer;
    const QStringList replace{"Cancel", "Keep Both", "Replace"};
    QTest::newRow("replace: Replace") << Q::ReplaceVideo << "Replace" << A::Replace << replace;
    QTest::newRow("replace: Keep Both") << Q::ReplaceVideo << "Keep Both" << A::KeepBoth << replace;
    QTest::newRow("replace: Cancel") << Q::ReplaceVideo << "Cancel" << A::Cancel << replace;
    // Enter presses the default button, which here is Keep Both.
    QTest::newRow("replace: Enter keeps both") << Q::ReplaceVideo << "Enter" << A::KeepBoth << replace;
    QTest::newRow("replace: Escape") << Q::ReplaceVideo << "Escape" << A::Cancel << replace;
    const QStringList stop{"Go On", "Stop"};
    QTest::newRow("stop: Stop") << Q::StopRun << "Stop" << A::Stop << stop;
    QTest::newRow("stop: Go On") << Q::StopRun << "Go On" << A::GoOn << stop;
    QTest::newRow("stop: Enter goes on") << Q::StopRun << "Enter" << A::GoOn << stop;
    // For the stop question, Escape answers Go On.
    QTest::newRow("stop: Escape goes on") << Q::StopRun << "Escape" << A::GoOn << stop;
    const QStringList folder{"Cancel", "Make Folder"};
    QTest::newRow("folder: Make Folder") << Q::MakeFolder << "Make Folder" << A::MakeFolder << folder;
    QTest::newRow("folder: Escape") << Q::MakeFolder << "Escape" << A::Cancel << folder;
}

// Each question has its own buttons; Enter takes the default, Escape the harmless answer.
void TestAppParts::questionButtonsAnswer()
{
    QFETCH(Dialogs::Question, question);
    QFETCH(QString, press);
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QStringList, captions);
    const QString asked = question == Dialogs::Question::ReplaceVideo
                              ? QStringLiteral("video.mp4 already exists in /home/ana/Videos.")
                          : question == Dialogs::Question::StopRun
                              ? QStringLiteral("Stop making the video?")
                              : QStringLiteral("Folder does not exist: /home/ana/Videos\n\nMake it?");
    QStringList shown;
    QString text;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // The text is taken while the box is open, to check below that the question is shown
        // unchanged.
        text = box->text();
        // With PICTOREEL_SHOT_DIR set, the replace question is saved there for the README.
        if (const QString folder = qEnvironmentVariable("PICTOREEL_SHOT_DIR");
            !folder.isEmpty() && question == Dialogs::Question::ReplaceVideo && press == QLatin1String("Replace"))
            box->grab().save(folder + QStringLiteral("/replace-question.png"));
        QPushButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            shown << b->text().remove(QLatin1Char('&'));
            if (shown.last() == press)
                target = qobject_cast<QPushButton*>(b);
        }
        if (target)
            target->click();
        else
            QTest::keyClick(box, press == QLatin1String("Enter") ? Qt::Key_Return : Qt::Key_Escape);
    });
    QtDialogs dialogs;
    QCOMPARE(dialogs.ask(question, asked), answer);
    shown.sort();
    QCOMPARE(shown, captions);
    QCOMPARE(text, asked);
}

// The file manager gets the video's URL and selects it; where none answers on the bus, the folder opens instead.
void TestAppParts::showInFolderAsksTheFileManagerFirst()
{
    // Without dbus-daemon the test is skipped rather than failed.
    if (!startPrivateBus())
        QSKIP("no private session bus (dbus-daemon)");
    // A path with '#', '%' and '?' checks that the URL sent over the bus stays whole.
    const QString video = QStringLiteral("/tmp/a #1/50% off?/video.mp4");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QtDialogs dialogs;
    // With no file manager on the bus, the folder is opened through QDesktopServices and lands in
    // the catcher.
    QVERIFY(dialogs.showInFolder(video)); // no file manager yet
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a #1/50% off?"))});

    // A connection of its own, named "fm", owns the service, so the dialogs' call really crosses
    // the bus to it.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fm"));
    FakeFileManager manager;
    manager.moveToThread(&m_serviceThread);
    QStringList shown;
    // The lambda keeps the last list of URIs; QTRY_COMPARE runs the event loop until it arrives.
    connect(&manager, &FakeFileManager::shown, this, [&](const QStringList& uris) { shown = uris; });
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    catcher.urls.clear();
    QVERIFY(dialogs.showInFolder(video));
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(QUrl(shown.first()).toLocalFile(), video);
    // Once the file manager has answered, the folder is not also opened.
    QVERIFY(catcher.urls.isEmpty());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The name is released so that the later tests find no file manager on the bus.
    service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
}

// The body reaches the daemon with its line breaks, and a file name's '<' and '&' as text, not markup.
void TestAppParts::notificationReachesTheDaemon()
{
    if (!startPrivateBus())
        QSKIP("no private session bus (dbus-daemon)");
    QtDialogs dialogs;
    // With no daemon on the bus the call must simply return; nothing further is checked.
    dialogs.notify(QStringLiteral("Nobody listens"), QStringLiteral("and nothing happens"));

    // The notification service gets its own connection, "nd", in the same way as the file manager.
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("nd"));
    FakeNotifications daemon;
    daemon.moveToThread(&m_serviceThread);
    QStringList got;
    connect(&daemon, &FakeNotifications::notified, this,
            [&](const QString& summary, const QString& body) { got << summary << body; });
    QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &daemon,
                                   QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    // '<' and '&' must reach the daemon as text, and the line break must survive.
    dialogs.notify(QStringLiteral("No video was made"), QStringLiteral("<a> & b\nwhy"));
    // The body arrives HTML-escaped, while the line break is kept as it is.
    QTRY_COMPARE(got, QStringList({"No video was made", "&lt;a&gt; &amp; b\nwhy"}));
    service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nd"));
}

int main(int argc, char** argv)
{
    // Unless a platform is already chosen, the offscreen one is used so the message boxes need no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication rather than a QCoreApplication, because the tests create message boxes.
    QApplication app(argc, argv);
    TestAppParts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appparts.moc"
