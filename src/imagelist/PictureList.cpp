// SPDX-License-Identifier: MIT
#include "imagelist/PictureList.h"

#include <QItemSelectionModel>

#include <QLocale>

#include <algorithm>
#include <cmath>

// The selection model belongs to this object, as its parent, and views share it.
PictureList::PictureList(QObject* parent) : QAbstractListModel(parent), m_selection(new QItemSelectionModel(this, this))
{
}

QString Picture::durationText(double seconds)
{
    // The C locale always writes a dot, with up to 10 significant digits. 2.5 gives "2.5", while 0
    // or less gives "".
    return seconds > 0 ? QLocale::c().toString(seconds, 'g', 10) : QString();
}

bool Picture::parseDuration(const QString& text, double& seconds)
{
    // " 2,5 " becomes "2.5" and parses as 2.5.
    const QString typed = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (typed.isEmpty()) {
        seconds = 0;
        return true;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(typed, &ok);
    // NaN, infinity and values outside 0.1 to 3600 are refused, for example 0.05. On refusal,
    // seconds keeps its old value.
    if (!ok || !std::isfinite(value) || value < kShortestDuration || value > kLongestDuration)
        return false;
    seconds = value;
    return true;
}

QString PictureList::path(int row) const
{
    return row >= 0 && row < count() ? m_pictures.at(row).path : QString();
}

QStringList PictureList::paths() const
{
    return pathsOf(m_pictures);
}

bool PictureList::contains(const QString& path) const
{
    return std::any_of(m_pictures.cbegin(), m_pictures.cend(), [&](const Picture& p) { return p.path == path; });
}

QList<Picture> PictureList::picturesOf(const QStringList& paths)
{
    QList<Picture> pictures;
    pictures.reserve(paths.size());
    for (const QString& path : paths)
        pictures.append({path});
    return pictures;
}

QStringList PictureList::pathsOf(const QList<Picture>& pictures)
{
    QStringList paths;
    paths.reserve(pictures.size());
    for (const Picture& picture : pictures)
        paths.append(picture.path);
    return paths;
}

void PictureList::append(const QStringList& paths)
{
    insert(count(), paths);
}

void PictureList::insert(int row, const QStringList& paths)
{
    insertPictures(row, picturesOf(paths));
}

void PictureList::insertPictures(int row, const QList<Picture>& pictures)
{
    if (pictures.isEmpty())
        return;
    // Example: row -5 inserts at 0, and a row past the end appends.
    const int at = std::clamp(row, 0, count());
    beginInsertRows({}, at, at + int(pictures.size()) - 1);
    // Default rows are inserted first and then overwritten, so the change stays one contiguous
    // insertion inside a single begin/end pair.
    m_pictures.insert(at, pictures.size(), Picture());
    std::copy(pictures.cbegin(), pictures.cend(), m_pictures.begin() + at);
    endInsertRows();
}

void PictureList::remove(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    // Duplicate rows are removed only once.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so each run's rows are still where they were.
    qsizetype i = rows.size() - 1;
    while (i >= 0) {
        const int last = rows.at(i);
        int first = last;
        // Example: {2,3,4,7}. The first pass removes 7 alone, and the next pass walks down from 4
        // to 2 and removes 2..4. Working bottom-up keeps lower indices valid.
        while (i > 0 && rows.at(i - 1) == first - 1) {
            --i;
            first = rows.at(i);
        }
        --i;
        // A run that reaches outside the list is skipped as a whole.
        if (first < 0 || last >= count())
            continue;
        beginRemoveRows({}, first, last);
        m_pictures.remove(first, last - first + 1);
        endRemoveRows();
    }
}

void PictureList::clear()
{
    // An empty list emits no reset.
    if (m_pictures.isEmpty())
        return;
    beginResetModel();
    m_pictures.clear();
    endResetModel();
}

void PictureList::setPictures(const QList<Picture>& pictures)
{
    // A different count resets the model. With the same count, only rows that differ get a
    // dataChanged across both columns, which keeps scroll position and selection.
    if (pictures.size() != m_pictures.size()) {
        beginResetModel();
        m_pictures = pictures;
        endResetModel();
        return;
    }
    for (int i = 0; i < count(); ++i) {
        if (m_pictures.at(i) == pictures.at(i))
            continue;
        m_pictures[i] = pictures.at(i);
        emit dataChanged(index(i), index(i, DurationColumn));
    }
}

void PictureList::setPaths(const QStringList& paths)
{
    setPictures(picturesOf(paths));
}

void PictureList::setDuration(const QList<int>& rows, double seconds)
{
    for (const int row : rows) {
        // Rows out of range and unchanged values emit nothing. The values are compared as exact
        // doubles.
        if (row < 0 || row >= count() || m_pictures.at(row).duration == seconds)
            continue;
        m_pictures[row].duration = seconds;
        emit dataChanged(index(row, DurationColumn), index(row, DurationColumn));
    }
}

QList<int> PictureList::selectedRows() const
{
    QList<int> rows;
    // The rows counted are those whose whole row is selected, which select() and selectOnly()
    // always produce.
    for (const QModelIndex& index : m_selection->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int PictureList::firstSelected() const
{
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

int PictureList::currentRow() const
{
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void PictureList::select(const QList<int>& rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    QItemSelection chosen;
    qsizetype i = 0;
    while (i < sorted.size()) {
        // Neighbouring rows go in as one range.
        qsizetype last = i;
        // The <= check also absorbs duplicates. Example: {3,3,4,6} gives the ranges 3..4 and 6..6.
        while (last + 1 < sorted.size() && sorted.at(last + 1) <= sorted.at(last) + 1)
            ++last;
        const QModelIndex top = index(sorted.at(i));
        const QModelIndex bottom = index(sorted.at(last));
        // A range whose ends lie outside the list is dropped.
        if (top.isValid() && bottom.isValid())
            chosen.select(top, bottom);
        i = last + 1;
    }
    // This replaces the whole old selection and covers every column. An empty range list clears
    // it.
    m_selection->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        setCurrent(rows.first());
}

void PictureList::selectOnly(int row)
{
    if (row < 0 || row >= count())
        return;
    // One call both moves the current row and makes it the only selected row.
    m_selection->setCurrentIndex(index(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void PictureList::setCurrent(int row)
{
    const QModelIndex at = index(row);
    if (at.isValid())
        m_selection->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
}

void PictureList::clearSelection()
{
    m_selection->clearSelection();
}

int PictureList::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

int PictureList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PictureList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Picture& picture = m_pictures.at(index.row());
    // DurationRole gives the raw seconds in either column, including 0 for the delay.
    if (role == DurationRole)
        return picture.duration;
    if (index.column() == DurationColumn) {
        if (role == Qt::DisplayRole)
            return Picture::durationText(picture.duration);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // The duration cell's tooltip also shows the path.
        return role == Qt::ToolTipRole ? picture.path : QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the row's own tip names the whole path, however narrow the column is
    case PathRole:
        return m_pictures.at(index.row()).path;
    default:
        return {};
    }
}

QVariant PictureList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("PNG File(s)");
    if (section == DurationColumn && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Seconds");
    return QAbstractListModel::headerData(section, orientation, role);
}

Qt::ItemFlags PictureList::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows are never editable in a view. Durations change only through setDuration.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
