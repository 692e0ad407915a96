// SPDX-License-Identifier: MIT
#include "imagelist/ListOrder.h"

#include <algorithm>
#include <utility>

namespace ListOrder {

namespace {

QList<bool> marks(qsizetype count, const QList<int>& positions)
{
    QList<bool> marked(count, false);
    for (int position : positions) {
        if (position >= 1 && position <= count)
            marked[position - 1] = true;
    }
    return marked;
}

QList<int> markedPositions(const QList<bool>& marked)
{
    QList<int> positions;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked.at(i))
            positions.append(int(i) + 1);
    }
    return positions;
}

} // namespace

Moved stepSelection(const QStringList& rows, const QList<int>& selected, int step)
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
    moved.selected = markedPositions(marked);
    return moved;
}

Moved dropSelection(const QStringList& rows, const QList<int>& selected, int held, int target)
{
    const QList<bool> marked = marks(rows.size(), selected);
    QStringList block;
    QStringList rest;
    int heldIndex = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!marked.at(i)) {
            rest.append(rows.at(i));
            continue;
        }
        if (i + 1 == held)
            heldIndex = int(block.size());
        block.append(rows.at(i));
    }
    if (block.isEmpty())
        return {rows, {}};
    const int first = std::clamp(target - heldIndex, 1, int(rest.size()) + 1);
    Moved moved;
    moved.rows = rest.mid(0, first - 1) + block + rest.mid(first - 1);
    for (qsizetype k = 0; k < block.size(); ++k)
        moved.selected.append(first + int(k));
    return moved;
}

QStringList without(const QStringList& rows, const QList<int>& positions)
{
    const QList<bool> marked = marks(rows.size(), positions);
    QStringList kept;
    kept.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!marked.at(i))
            kept.append(rows.at(i));
    }
    return kept;
}

} // namespace ListOrder
