// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The one seam through which the program asks the user anything or hands something to the desktop:
// message boxes, the open-file dialog, the folder picker and opening web addresses or folders.
// The window uses the real implementation; tests answer through a scripted one, so no test ever
// blocks on a modal dialog.
class Dialogs
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Warning };
    enum class Answer { Ok, Yes, No };

    virtual ~Dialogs() = default;

    // Shows a message box and waits for the answer. An empty caption means the application title.
    virtual Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) = 0;

    // Lets the user pick several existing files; returns them in the dialog's order, or an empty list on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter, const QString& startFolder) = 0;

    // Lets the user pick one existing local folder; returns "" on cancel.
    virtual QString pickFolder(const QString& prompt, const QString& startFolder) = 0;

    // Opens a web address or a local folder with the desktop's default program; false when nothing could open it.
    // A local folder comes as QUrl::fromLocalFile, never as text to be parsed, so a space or '#' in it stays.
    virtual bool openUrl(const QUrl& url) = 0;
};
