// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QScreen>

#include "app/MainWindow.h"
#include "platform/ProgramFolder.h"
#include "app/QtDialogs.h"
#include "platform/SettingsStore.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Pictoreel"));
    QtDialogs dialogs;
    SettingsStore settings;
    // Beside the executable in a build, in the private library folder once installed.
    MainWindow form(dialogs, settings, ProgramFolder::path());
    dialogs.setOwner(&form);
    form.restoreState();
    if (QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
