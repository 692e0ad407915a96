// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QStringList>

// How the selected rows of the list move, worked out on the rows alone (positions are 1-based, increasing).
namespace ListOrder {

struct Moved
{
    QStringList rows;
    QList<int> selected; // where the moved rows are now
};

// Every selected row goes one place up (step -1) or down (step +1), past the unselected row beside it; a run of
// selected rows that already stands at that end of the list stays, so repeated presses gather the selection there.
Moved stepSelection(const QStringList& rows, const QList<int>& selected, int step);

// The selected rows, taken out and put back together in their order, so that the row at position held lands at
// position target (or as near as the list's ends allow): where several dragged rows are dropped.
Moved dropSelection(const QStringList& rows, const QList<int>& selected, int held, int target);

// The rows without those at the given positions.
QStringList without(const QStringList& rows, const QList<int>& positions);

} // namespace ListOrder
