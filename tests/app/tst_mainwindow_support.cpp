// SPDX-License-Identifier: MIT
// The helpers the main window's test files share, and the test's main().
#include "tst_mainwindow.h"

// Shared helpers for the main window's tests, and the entry point that either runs the test suite
// or plays a child process. main gives the process its own home and desktop folders, stores the
// desktop path in g_desktop, then chooses a mode from its arguments. prepareShortRun sets up a
// short two-picture run that runToEnd then starts and waits out.
QString g_desktop;

QString loc(const char* procedure)
{
    return QStringLiteral("in Reelcast2021/08/31.Form1.%1 ").arg(QLatin1String(procedure));
}

void moveOver(QWidget* w, QPointF at)
{
    // A negative x means no point was given, so the move goes to the widget's centre: a 200 by 100
    // widget gets (100, 50).
    if (at.x() < 0)
        at = QPointF(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

bool runToEnd(Session& s)
{
    QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
    // Gives up after two minutes and returns false if the window is still busy then.
    return QTest::qWaitFor([&] { return !s.form->busy(); }, 120000);
}

void writeTwoPictures(const QString& folder)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    picture.save(folder + QStringLiteral("/a.png"));
    picture.save(folder + QStringLiteral("/b.png"));
}

QString prepareShortRun(Session& s, const QString& encoder)
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    // An empty result tells the caller the converter is not built, so the test can skip.
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        return {};
    MainWindow& form = *s.form;
    const QString out = s.path(QStringLiteral("out"));
    QDir().mkpath(out);
    RunEnvironment env;
    env.programFolder = binDir;
    env.workRoot = s.path(QStringLiteral("work"));
    env.encoder = encoder;
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);
    const QString pictures = s.path(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    writeTwoPictures(pictures);
    form.listController().list().append({pictures + QStringLiteral("/a.png")});
    form.listController().list().append({pictures + QStringLiteral("/b.png")});
    s.control<QLineEdit>("Text3")->setText(out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("25"));
    return out + QStringLiteral("/video.mp4");
}

int main(int argc, char** argv)
{
    // Falls back to offscreen only when the caller chose no platform, so the tests need no
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop folder comes from HOME and the XDG user folders; give the test its own.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("Desktop")));
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    g_desktop = home.filePath(QStringLiteral("Desktop")) + QLatin1Char('/');

    QApplication app(argc, argv);
    // The child modes match on the exact argument count and first argument, so the processes
    // started by closingDuringARunEndsTheProgramAtOnce and killedWindowLeavesNothingRunning run
    // the real window; any other arguments go to QTest.
    if (argc == 2 && qstrcmp(argv[1], kCloseDuringRun) == 0)
        return closeDuringRun(app);
    if (argc == 3 && qstrcmp(argv[1], kKilledDuringRun) == 0)
        return runUntilKilled(app, QString::fromLocal8Bit(argv[2]));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
