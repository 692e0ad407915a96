// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

class QMessageBox;

// The dialog seam on the desktop: Qt message boxes and file dialogs, owned by the main window, the desktop's
// default programs for web addresses, folders and videos, its file manager and its notifications.
class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget* owner = nullptr);
    void setOwner(QWidget* owner);

    Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) override;
    Answer ask(Question question, const QString& text) override;
    QStringList openFiles(const QString& title, const QString& filter, const QString& startFolder) override;
    bool askText(const QString& title, const QString& label, QString& text) override;
    QString pickFolder(const QString& prompt, const QString& startFolder) override;
    bool openUrl(const QUrl& url) override;
    bool showInFolder(const QString& path) override;
    void notify(const QString& title, const QString& body) override;

private:
    static void setButtons(QMessageBox& box, Buttons buttons);
    static Answer answerOf(const QMessageBox& box, int result, Buttons buttons);

    QPointer<QWidget> m_owner;
};
