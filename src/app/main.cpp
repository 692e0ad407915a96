// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QTimer>

#include "app/LaunchHandOver.h"
#include "app/MainWindow.h"
#include "app/QtDialogs.h"
#include "app/StartUp.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "thumbnails/ThumbnailProvider.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Pictoreel"));
    const QStringList paths = StartUp::pathsFromArguments(QCoreApplication::arguments());
    LaunchHandOver handOver;
    if (handOver.handToRunningWindow(paths))
        return 0;
    handOver.listen(); // without it every launch opens its own window, as before

    QtDialogs dialogs;
    SettingsStore settings;
    // Beside the executable in a build, in the private library folder once installed.
    MainWindow form(dialogs, settings, ProgramFolder::path());
    dialogs.setOwner(&form);
    form.restoreState();
    form.restorePlace();
    form.show();
    StartUp::takeHandedPaths(handOver, form);
    // A run of an earlier start that was killed left its partial video (maybe hundreds of MB) and its frames; the
    // window its thumbnails' converter folder.
    QTimer::singleShot(0, &form, [&form] {
        form.removeKilledRuns();
        ThumbnailProvider::removeKilledScratch();
    });
    // After the window is up, so a long folder is read in a window the user can already see.
    if (!paths.isEmpty())
        QTimer::singleShot(0, &form, [&form, paths] { form.openPaths(paths); });
    return app.exec();
}
