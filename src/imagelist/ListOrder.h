// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include "imagelist/PictureList.h"

// How the selected rows of the list move, worked out on the rows alone (rows counted from 0, selections increasing).
namespace ListOrder {

struct Moved
{
    QList<Picture> rows;
    QList<int> selected; // where the moved rows are now
};

// Every selected row goes one place up (step -1) or down (step +1), past the unselected row beside it; a run of
// selected rows that already stands at that end of the list stays, so repeated presses gather the selection there.
Moved stepSelection(const QList<Picture>& rows, const QList<int>& selected, int step);

// The selected rows, taken out and put back together in their order, before the row that stood at gap (the number
// of rows: at the end); every other row keeps its order. Where dragged rows are let go.
Moved moveSelectionTo(const QList<Picture>& rows, const QList<int>& selected, int gap);

} // namespace ListOrder
