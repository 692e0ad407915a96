// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/Dialogs.h"

// A scripted stand-in for the dialog seam. Every call is recorded in order with what it was given; the
// answers come from per-kind queues. When a queue is empty a message box answers OK (or No for Yes/No
// boxes), a question as Escape would, the text, file and folder dialogs answer "cancelled" and opening a URL or showing
// a file succeeds.
class FakeDialogs : public Dialogs
{
public:
    enum class Kind { MessageBox, Question, AskText, OpenFiles, PickFolder, OpenUrl, ShowInFolder, Notify };

    struct Call
    {
        Kind kind = Kind::MessageBox;
        QString text;    // message text, dialog title, folder prompt, URL, file shown or notification body
        QString field;   // askText: the label and the text the field held, "label|text"
        QUrl url;        // openUrl
        QString caption; // message box caption as given ("" = application title), notification title
        Buttons buttons = Buttons::Ok;
        Question question = Question::ReplaceVideo; // ask
        Icon icon = Icon::None;
        QString filter;      // openFiles
        QString startFolder; // openFiles, pickFolder
    };

    QList<Call> calls;
    QList<Answer> answers; // taken from the front
    QList<QStringList> fileAnswers;
    QList<QString> folderAnswers;
    QList<QString> textAnswers; // askText; empty: cancelled
    bool openUrlResult = true;
    bool showInFolderResult = true;

    // Runs inside every call after it is recorded, as a user would act while the dialog is open.
    std::function<void(const Call&)> onCall;

    Answer messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon) override
    {
        Call c;
        c.kind = Kind::MessageBox;
        c.text = text;
        c.caption = caption;
        c.buttons = buttons;
        c.icon = icon;
        record(c);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
    }

    // A question answers from the same queue; when it is empty, as Escape would: Cancel, or Go On for the stop.
    Answer ask(Question question, const QString& text) override
    {
        Call c;
        c.kind = Kind::Question;
        c.text = text;
        c.question = question;
        record(c);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return question == Question::StopRun ? Answer::GoOn : Answer::Cancel;
    }

    bool askText(const QString& title, const QString& label, QString& text) override
    {
        Call c;
        c.kind = Kind::AskText;
        c.text = title;
        c.field = label + QLatin1Char('|') + text;
        record(c);
        if (textAnswers.isEmpty())
            return false;
        text = textAnswers.takeFirst();
        return true;
    }

    QStringList openFiles(const QString& title, const QString& filter, const QString& startFolder) override
    {
        Call c;
        c.kind = Kind::OpenFiles;
        c.text = title;
        c.filter = filter;
        c.startFolder = startFolder;
        record(c);
        return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
    }

    QString pickFolder(const QString& prompt, const QString& startFolder) override
    {
        Call c;
        c.kind = Kind::PickFolder;
        c.text = prompt;
        c.startFolder = startFolder;
        record(c);
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }

    bool openUrl(const QUrl& url) override
    {
        Call c;
        c.kind = Kind::OpenUrl;
        c.text = url.toString();
        c.url = url;
        record(c);
        return openUrlResult;
    }

    bool showInFolder(const QString& path) override
    {
        Call c;
        c.kind = Kind::ShowInFolder;
        c.text = path;
        record(c);
        return showInFolderResult;
    }

    void notify(const QString& title, const QString& body) override
    {
        Call c;
        c.kind = Kind::Notify;
        c.caption = title;
        c.text = body;
        record(c);
    }

    // The calls of one kind, in order.
    QList<Call> callsOf(Kind kind) const
    {
        QList<Call> out;
        for (const Call& c : calls) {
            if (c.kind == kind)
                out.append(c);
        }
        return out;
    }

    // The texts of all message boxes shown so far, in order.
    QStringList messageTexts() const
    {
        QStringList out;
        for (const Call& c : callsOf(Kind::MessageBox))
            out.append(c.text);
        return out;
    }

    void reset()
    {
        calls.clear();
        answers.clear();
        fileAnswers.clear();
        folderAnswers.clear();
        textAnswers.clear();
        openUrlResult = true;
        showInFolderResult = true;
        onCall = nullptr;
    }

private:
    void record(const Call& c)
    {
        calls.append(c);
        if (onCall)
            onCall(c);
    }
};
