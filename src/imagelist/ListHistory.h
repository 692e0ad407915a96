// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUndoStack>

#include "imagelist/PictureList.h"

// The list's rows, each picture with its own attributes, and which of them are selected, at one moment.
struct ListState
{
    QList<Picture> rows;
    QList<int> selected; // rows, increasing
};

// The undo history of the image list. Each edit is kept as the list before it and after it, so an edit that is
// made step by step (a folder appended batch by batch, rows that follow the pointer during a drag, an add and
// the screening after it) is one step to undo and redo, whatever it did on the way.
class ListHistory : public QObject
{
    Q_OBJECT
public:
    explicit ListHistory(PictureList& list, QObject* parent = nullptr);

    ListState state() const;
    // Puts the rows and the selection back, and asks for the first selected row (or the first changed one) to be
    // shown.
    void show(const ListState& state);

    // Keeps the edit that led from before to the list as it is now, under a name for menus; nothing is kept when
    // the rows did not change. The list is not touched.
    void record(const QString& what, const ListState& before);

    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    void undo() { m_stack.undo(); }
    void redo() { m_stack.redo(); }
    QUndoStack& stack() { return m_stack; }

signals:
    // An undo or redo put rows back: this one is to be scrolled into view.
    void shown(int row);

public:
    // An edit in the making: the list is read when it opens and the change recorded when it closes. Edits opened
    // inside an open one belong to it.
    class Edit
    {
    public:
        Edit(ListHistory& history, QString what);
        ~Edit();
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

    private:
        ListHistory& m_history;
        QString m_what;
        ListState m_before;
        bool m_outermost;
    };
    // True while an edit is open.
    bool editing() const { return m_openEdits > 0; }

private:
    PictureList& m_list;
    QUndoStack m_stack;
    int m_openEdits = 0;
};
