// SPDX-License-Identifier: MIT
#include "imagelist/ListOrder.h"

#include <algorithm>
#include <utility>

namespace ListOrder {

namespace {

// Rows out of range are ignored, and a row listed twice is marked once.
QList<bool> marks(qsizetype count, const QList<int>& rows)
{
    QList<bool> marked(count, false);
    for (int row : rows) {
        if (row >= 0 && row < count)
            marked[row] = true;
    }
    return marked;
}

QList<int> markedRows(const QList<bool>& marked)
{
    QList<int> rows;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked.at(i))
            rows.append(int(i));
    }
    return rows;
}

} // namespace

Moved stepSelection(const QList<Picture>& rows, const QList<int>& selected, int step)
{
    Moved moved{rows, {}};
    QList<bool> marked = marks(rows.size(), selected);
    const qsizetype n = rows.size();
    // Going up the rows are taken from the top, going down from the bottom, so each one passes an unselected
    // neighbour at most once and a selected one never.
    for (qsizetype k = 0; k < n; ++k) {
        // Example, step -1, rows [a,b,c,d], selected {1,2}: i=1 swaps with 0 giving [b,a,c,d],
        // then i=2 swaps with 1 giving [b,c,a,d], selected {0,1}.
        const qsizetype i = step < 0 ? k : n - 1 - k;
        const qsizetype j = i + (step < 0 ? -1 : 1);
        // The marks are swapped with the rows, so a row just moved is seen in its new place.
        if (!marked.at(i) || j < 0 || j >= n || marked.at(j))
            continue;
        moved.rows.swapItemsAt(i, j);
        marked.swapItemsAt(i, j);
    }
    moved.selected = markedRows(marked);
    return moved;
}

Moved moveSelectionTo(const QList<Picture>& rows, const QList<int>& selected, int gap)
{
    const QList<bool> marked = marks(rows.size(), selected);
    QList<Picture> before;
    QList<Picture> block;
    QList<Picture> after;
    // A gap outside 0 to the number of rows counts as the nearest end.
    const int at = std::clamp(gap, 0, int(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Gap counts in the old rows: [a,b,c,d,e] with {0,1} and gap 4 gives [c,d,a,b,e], selected
        // {2,3}.
        if (marked.at(i))
            block.append(rows.at(i));
        else
            (i < at ? before : after).append(rows.at(i));
    }
    // With nothing selected the rows come back unchanged and the selection empty.
    if (block.isEmpty())
        return {rows, {}};
    Moved moved;
    moved.rows = before + block + after;
    for (qsizetype k = 0; k < block.size(); ++k)
        moved.selected.append(int(before.size() + k));
    return moved;
}

} // namespace ListOrder
