// SPDX-License-Identifier: MIT
#include "app/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "app/ApplicationTitle.h"

QtDialogs::QtDialogs(QWidget* owner) : m_owner(owner) {}

void QtDialogs::setOwner(QWidget* owner)
{
    m_owner = owner;
}

QString QtDialogs::displayText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

Dialogs::Answer QtDialogs::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle::get() : caption);
    box.setTextFormat(Qt::PlainText); // file names may hold '<' and '&'
    box.setText(displayText(text));
    box.setIcon(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (buttons == Buttons::YesNo)
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    return Answer::Ok;
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter, const QString& startFolder)
{
    return QFileDialog::getOpenFileNames(m_owner, title, startFolder, filter);
}

QString QtDialogs::pickFolder(const QString& prompt, const QString& startFolder)
{
    // The static dialog offers only local folders; a desktop's own folder picker is used where there is one.
    return QFileDialog::getExistingDirectory(m_owner, prompt, startFolder, QFileDialog::ShowDirsOnly);
}

bool QtDialogs::openUrl(const QUrl& url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}
