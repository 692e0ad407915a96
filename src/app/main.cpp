#include <QApplication>
#include <QScreen>

#include "Form1.h"
#include "QtDialogs.h"
#include "SettingsStore.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmora.Pictoreel"));
    QtDialogs dialogs;
    SettingsStore settings;
    Form1 form(dialogs, settings, QCoreApplication::applicationDirPath());
    dialogs.setOwner(&form);
    form.Form_Load();
    if (QScreen* screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return app.exec();
}
