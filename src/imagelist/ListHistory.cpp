// SPDX-License-Identifier: MIT
#include "imagelist/ListHistory.h"

#include <QUndoCommand>

#include <utility>

namespace {

// Enough to take back a good while of work; each step holds two lists of shared texts.
constexpr int kUndoLimit = 200;

// One recorded edit. It is made after the edit is done, so its first redo has nothing to do.
class ListEditCommand : public QUndoCommand
{
public:
    // Before and after are taken by value and moved in, so the step owns its own copies of the two
    // states.
    ListEditCommand(ListHistory& history, const QString& what, ListState before, ListState after)
        : QUndoCommand(what), m_history(history), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override { m_history.show(m_before); }
    void redo() override
    {
        // QUndoStack::push calls redo at once; the list already shows the after state then, so
        // only later redos put it back.
        if (m_done)
            m_history.show(m_after);
        m_done = true;
    }

private:
    ListHistory& m_history;
    ListState m_before;
    ListState m_after;
    bool m_done = false;
};

} // namespace

ListHistory::ListHistory(PictureList& list, QObject* parent) : QObject(parent), m_list(list)
{
    m_stack.setUndoLimit(kUndoLimit);
}

ListState ListHistory::state() const
{
    return {m_list.pictures(), m_list.selectedRows()};
}

void ListHistory::show(const ListState& state)
{
    const QList<Picture>& now = m_list.pictures();
    // Counts the leading rows equal in both lists: going from [a,b,c] to [a,c] gives 1, the row to
    // scroll to when nothing is selected.
    qsizetype firstChange = 0;
    while (firstChange < now.size() && firstChange < state.rows.size() &&
           now.at(firstChange) == state.rows.at(firstChange))
        ++firstChange;
    // The rows are set before the selection, since the selected numbers refer to the new rows.
    m_list.setPictures(state.rows);
    m_list.select(state.selected);
    if (!state.selected.isEmpty())
        emit shown(state.selected.first());
    else if (firstChange < state.rows.size())
        emit shown(int(firstChange));
}

void ListHistory::record(const QString& what, const ListState& before)
{
    ListState after = state();
    // Only the rows are compared: a change of selection alone adds no step.
    if (after.rows == before.rows)
        return;
    m_stack.push(new ListEditCommand(*this, what, before, std::move(after)));
}

ListHistory::Edit::Edit(ListHistory& history, QString what)
    : m_history(history), m_what(std::move(what)), m_outermost(history.m_openEdits == 0)
{
    if (m_outermost)
        m_before = m_history.state();
    ++m_history.m_openEdits;
}

ListHistory::Edit::~Edit()
{
    // Decremented first, so editing() is already false while the step is recorded.
    --m_history.m_openEdits;
    if (m_outermost)
        m_history.record(m_what, m_before);
}
