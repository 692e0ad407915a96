// SPDX-License-Identifier: MIT
#include "app/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/ApplicationTitle.h"
#include "app/DesktopBus.h"

// m_owner is the parent of every dialog opened here; setOwner changes it for the dialogs that come
// after.
QtDialogs::QtDialogs(QWidget* owner) : m_owner(owner) {}

void QtDialogs::setOwner(QWidget* owner)
{
    m_owner = owner;
}

Dialogs::Answer QtDialogs::messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon)
{
    QMessageBox box(m_owner);
    // An empty caption falls back to the application title.
    box.setWindowTitle(caption.isEmpty() ? ApplicationTitle::get() : caption);
    box.setTextFormat(Qt::PlainText); // file names may hold '<' and '&'
    box.setText(text);
    // Only Warning maps to an icon; any other Icon shows none.
    box.setIcon(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    setButtons(box, buttons);
    const int result = box.exec();
    return answerOf(box, result, buttons);
}

void QtDialogs::setButtons(QMessageBox& box, Buttons buttons)
{
    switch (buttons) {
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes and Escape answers No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case Buttons::OpenShowOk:
        // The answer is told by the button's name, so the captions may change freely.
        box.addButton(QStringLiteral("&Open Video"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("open"));
        box.addButton(QStringLiteral("&Show in Folder"), QMessageBox::ActionRole)
            ->setObjectName(QStringLiteral("show"));
        // Ok is added after the two named buttons and is both default and escape, so Enter, Escape
        // and closing all lead to Answer::Ok.
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
}

Dialogs::Answer QtDialogs::answerOf(const QMessageBox& box, int result, Buttons buttons)
{
    // Yes/No is read from exec's standard-button result; anything but Yes, Escape included, counts
    // as No.
    if (buttons == Buttons::YesNo)
        return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
    // With no clicked button, or with Ok, the answer falls through to Ok.
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked->objectName() == QLatin1String("open"))
        return Answer::Open;
    if (clicked && clicked->objectName() == QLatin1String("show"))
        return Answer::Show;
    return Answer::Ok;
}

Dialogs::Answer QtDialogs::ask(Question question, const QString& text)
{
    struct Choice
    {
        const char* caption;
        Answer answer;
    };
    QList<Choice> choices;
    // Cancel stays the escape answer unless a question changes it; only StopRun changes it, to
    // GoOn.
    Answer escape = Answer::Cancel;
    Answer preferred = Answer::Cancel;
    switch (question) {
    case Question::ReplaceVideo:
        choices = {{"&Replace", Answer::Replace}, {"&Keep Both", Answer::KeepBoth}, {"Cancel", Answer::Cancel}};
        preferred = Answer::KeepBoth;
        break;
    case Question::StopRun:
        // A run worked on for a while is not lost to a stray Enter: it goes on.
        choices = {{"&Stop", Answer::Stop}, {"&Go On", Answer::GoOn}};
        preferred = escape = Answer::GoOn;
        break;
    case Question::MakeFolder:
        choices = {{"&Make Folder", Answer::MakeFolder}, {"Cancel", Answer::Cancel}};
        preferred = Answer::MakeFolder;
        break;
    }
    QMessageBox box(m_owner);
    box.setWindowTitle(ApplicationTitle::get());
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QHash<QAbstractButton*, Answer> answers;
    for (const Choice& choice : choices) {
        // The choice whose answer equals escape gets RejectRole and is made the escape button; all
        // the others get AcceptRole.
        const bool rejects = choice.answer == escape;
        QPushButton* button = box.addButton(QString::fromLatin1(choice.caption),
                                            rejects ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        // Each button is mapped to its answer, so the reply depends on which button was clicked,
        // not on its caption.
        answers.insert(button, choice.answer);
        if (choice.answer == preferred)
            box.setDefaultButton(button);
        if (rejects)
            box.setEscapeButton(button);
    }
    box.exec();
    // A box closed without a known button gives the escape answer: StopRun closed this way goes
    // on.
    return answers.value(box.clickedButton(), escape);
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter, const QString& startFolder)
{
    return QFileDialog::getOpenFileNames(m_owner, title, startFolder, filter);
}

bool QtDialogs::askText(const QString& title, const QString& label, QString& text)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, title, label, QLineEdit::Normal, text, &accepted);
    // On cancel the caller's text is left as it was.
    if (accepted)
        text = answer;
    return accepted;
}

QString QtDialogs::pickFolder(const QString& prompt, const QString& startFolder)
{
    // The static dialog offers only local folders; a desktop's own folder picker is used where there is one.
    return QFileDialog::getExistingDirectory(m_owner, prompt, startFolder, QFileDialog::ShowDirsOnly);
}

bool QtDialogs::openUrl(const QUrl& url)
{
    // An invalid URL returns false without reaching QDesktopServices.
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtDialogs::showInFolder(const QString& path)
{
    // If the desktop bus cannot show the item, the containing folder is opened instead, without
    // selecting the file: /a/b/c.mp4 opens /a/b.
    if (DesktopBus::showItem(path))
        return true;
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void QtDialogs::notify(const QString& title, const QString& body)
{
    // The application title goes along with the given title and body.
    DesktopBus::notify(ApplicationTitle::get(), title, body);
}
