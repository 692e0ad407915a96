// SPDX-License-Identifier: MIT
#include "imagelist/ListOrder.h"

#include <algorithm>
#include <utility>

namespace ListOrder {

namespace {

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
        const qsizetype i = step < 0 ? k : n - 1 - k;
        const qsizetype j = i + (step < 0 ? -1 : 1);
        if (!marked.at(i) || j < 0 || j >= n || marked.at(j))
            continue;
        moved.rows.swapItemsAt(i, j);
        marked.swapItemsAt(i, j);
    }
    moved.selected = markedRows(marked);
    return moved;
}

Moved dropSelection(const QList<Picture>& rows, const QList<int>& selected, int held, int target)
{
    const QList<bool> marked = marks(rows.size(), selected);
    QList<Picture> block;
    QList<Picture> rest;
    int heldIndex = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!marked.at(i)) {
            rest.append(rows.at(i));
            continue;
        }
        if (i == held)
            heldIndex = int(block.size());
        block.append(rows.at(i));
    }
    if (block.isEmpty())
        return {rows, {}};
    const int first = std::clamp(target - heldIndex, 0, int(rest.size()));
    Moved moved;
    moved.rows = rest.mid(0, first) + block + rest.mid(first);
    for (qsizetype k = 0; k < block.size(); ++k)
        moved.selected.append(first + int(k));
    return moved;
}

} // namespace ListOrder
