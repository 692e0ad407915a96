// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The one seam through which the program asks the user anything or hands something to the desktop:
// message boxes, a line of text asked for, the open-file dialog, the folder picker, opening web addresses, folders and
// videos, showing a file in the file manager and desktop notifications. The window uses the real implementation; tests
// answer through a scripted one, so no test ever blocks on a modal dialog.
class Dialogs
{
public:
    // OpenShowOk: the finished video's box, "Open Video", "Show in Folder" and "OK".
    enum class Buttons { Ok, YesNo, OpenShowOk };
    enum class Icon { None, Warning };
    enum class Answer { Ok, Yes, No, Open, Show, Replace, KeepBoth, Cancel, Stop, GoOn, MakeFolder };
    // The program's questions, each with buttons of its own:
    //   ReplaceVideo: "Replace", "Keep Both", "Cancel" (Escape and closing the box: Cancel);
    //   StopRun: "Stop", "Go On", Go On the default (Enter, Escape and closing the box: Go On);
    //   MakeFolder: "Make Folder", "Cancel" (Escape and closing the box: Cancel).
    enum class Question { ReplaceVideo, StopRun, MakeFolder };

    virtual ~Dialogs() = default;

    // Shows a message box and waits for the answer. An empty caption means the application title.
    virtual Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) = 0;

    // Asks one of the program's questions and waits for the answer.
    virtual Answer ask(Question question, const QString& text) = 0;

    // Lets the user pick several existing files; returns them in the dialog's order, or an empty list on cancel.
    virtual QStringList openFiles(const QString& title, const QString& filter, const QString& startFolder) = 0;

    // Asks for one line of text, the field holding `text` at first; returns false on cancel (text then unchanged).
    virtual bool askText(const QString& title, const QString& label, QString& text) = 0;

    // Lets the user pick one existing local folder; returns "" on cancel.
    virtual QString pickFolder(const QString& prompt, const QString& startFolder) = 0;

    // Opens a web address or a local folder with the desktop's default program; false when nothing could open it.
    // A local folder comes as QUrl::fromLocalFile, never as text to be parsed, so a space or '#' in it stays.
    virtual bool openUrl(const QUrl& url) = 0;

    // Shows the file manager with the file selected, or opens its folder where no file manager takes the request;
    // false when neither worked.
    virtual bool showInFolder(const QString& path) = 0;

    // A desktop notification, for a user who is busy elsewhere; nothing happens where the desktop shows none.
    virtual void notify(const QString& title, const QString& body) = 0;
};
