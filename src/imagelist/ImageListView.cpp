// SPDX-License-Identifier: MIT
#include "imagelist/ImageListView.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

#include "imagelist/ListOrder.h"

ImageListView::ImageListView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(false);
    setMouseTracking(true);
    // Paths that differ only in a folder near their end must still look different, so the middle goes.
    setTextElideMode(Qt::ElideMiddle);
    setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                              "of window to reveal full names."));
    QFont listFont(QStringLiteral("Arial"), 9);
    listFont.setBold(true);
    setFont(listFont);
    setDropAcceptance(true);
}

void ImageListView::setUpColumn()
{
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("PNG File(s)")});
    header()->setStretchLastSection(false);
    setColumnWidth(0, 433);
}

QTreeWidgetItem* ImageListView::makeRow(const QString& path)
{
    auto* item = new QTreeWidgetItem(QStringList{path});
    // The row's own tip names the whole path, however narrow the column is.
    item->setToolTip(0, path);
    return item;
}

void ImageListView::append(const QString& path)
{
    addTopLevelItem(makeRow(path));
}

void ImageListView::appendMany(const QStringList& paths)
{
    insertMany(count() + 1, paths);
}

void ImageListView::insertAt(int position, const QString& path)
{
    insertTopLevelItem(position - 1, makeRow(path));
}

void ImageListView::insertMany(int position, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.append(makeRow(path));
    insertTopLevelItems(std::clamp(position, 1, count() + 1) - 1, items);
}

void ImageListView::setRows(const QStringList& paths)
{
    if (paths.size() != count()) {
        clear();
        appendMany(paths);
        return;
    }
    // A reordering: only the texts change, the list keeps its place.
    for (int i = 0; i < paths.size(); ++i) {
        if (topLevelItem(i)->text(0) != paths.at(i))
            replaceTextAt(i + 1, paths.at(i));
    }
}

int ImageListView::count() const
{
    return topLevelItemCount();
}

QString ImageListView::textAt(int position) const
{
    const QTreeWidgetItem* item = topLevelItem(position - 1);
    return item ? item->text(0) : QString();
}

QStringList ImageListView::texts() const
{
    QStringList all;
    const int n = topLevelItemCount();
    all.reserve(n);
    for (int i = 0; i < n; ++i)
        all.append(topLevelItem(i)->text(0));
    return all;
}

void ImageListView::replaceTextAt(int position, const QString& path)
{
    if (QTreeWidgetItem* item = topLevelItem(position - 1)) {
        item->setText(0, path);
        item->setToolTip(0, path);
    }
}

void ImageListView::removeAt(int position)
{
    delete takeTopLevelItem(position - 1);
}

void ImageListView::removePositions(const QList<int>& positions)
{
    // Whole runs of neighbouring rows go in one model update; the runs go from the bottom up.
    qsizetype i = positions.size() - 1;
    while (i >= 0) {
        const int last = positions.at(i);
        int first = last;
        while (i > 0 && positions.at(i - 1) == first - 1) {
            --i;
            first = positions.at(i);
        }
        --i;
        model()->removeRows(first - 1, last - first + 1);
    }
}

void ImageListView::clearAll()
{
    clear();
}

int ImageListView::selectedRow() const
{
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? 0 : rows.first();
}

QList<int> ImageListView::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row() + 1);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ImageListView::selectRows(const QList<int>& positions)
{
    QItemSelection selection;
    qsizetype i = 0;
    while (i < positions.size()) {
        // Neighbouring rows go in as one range.
        qsizetype last = i;
        while (last + 1 < positions.size() && positions.at(last + 1) == positions.at(last) + 1)
            ++last;
        const QModelIndex top = model()->index(positions.at(i) - 1, 0);
        const QModelIndex bottom = model()->index(positions.at(last) - 1, 0);
        if (top.isValid() && bottom.isValid())
            selection.select(top, bottom);
        i = last + 1;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!positions.isEmpty())
        selectionModel()->setCurrentIndex(model()->index(positions.first() - 1, 0), QItemSelectionModel::NoUpdate);
}

void ImageListView::selectRow(int position)
{
    if (QTreeWidgetItem* item = topLevelItem(position - 1))
        setCurrentItem(item);
}

void ImageListView::scrollToRow(int position)
{
    if (QTreeWidgetItem* item = topLevelItem(position - 1))
        scrollToItem(item);
}

int ImageListView::rowAt(const QPoint& viewportPos) const
{
    QTreeWidgetItem* item = itemAt(viewportPos);
    return item ? indexOfTopLevelItem(item) + 1 : 0;
}

int ImageListView::dropPosition(const QPoint& viewportPos) const
{
    QTreeWidgetItem* item = itemAt(viewportPos);
    if (!item)
        return viewportPos.y() < 0 ? 1 : count() + 1;
    const int row = indexOfTopLevelItem(item) + 1;
    return viewportPos.y() < visualItemRect(item).center().y() ? row : row + 1;
}

void ImageListView::setDropAcceptance(bool accept)
{
    setAcceptDrops(accept);
    viewport()->setAcceptDrops(accept);
}

bool ImageListView::dropAcceptance() const
{
    return viewport()->acceptDrops();
}

void ImageListView::itemClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    viewport()->setCursor(m_dragCursor);
    // While an entry is dragged the list takes no drops from outside; the release gives that back.
    setDropAcceptance(false);
    // The entry pressed is the one that follows the pointer; when a Ctrl press took it out of the selection,
    // nothing is dragged.
    const QModelIndex pressed = indexFromItem(item);
    m_dragged = selectionModel()->isSelected(pressed) ? QPersistentModelIndex(pressed) : QPersistentModelIndex();
    m_movedInDrag = false;
    if (m_dragged.isValid())
        emit rowDragStarted();
}

void ImageListView::dragPressed()
{
    m_dragFlag = true;
}

void ImageListView::dragMoved(const QPoint& viewportPos)
{
    if (!m_dragFlag)
        return;
    const int target = rowAt(viewportPos);
    if (target == 0 || !m_dragged.isValid())
        return;
    const int dragged = m_dragged.row() + 1;
    const bool moved = selectedRows().size() > 1 ? moveBlockTo(dragged, target) : swapWithTarget(dragged, target);
    if (!moved || m_dragged.row() + 1 != target)
        return;
    // The limits are rows of the screen, not of the list, as the users of this list know them.
    const int y = m_screenPointer ? m_screenPointer().y() : QCursor::pos().y();
    if (y < kScrollUpBelowY && target > 1)
        scrollToRow(target - 1);
    else if (y > kScrollDownAboveY && target < count())
        scrollToRow(target + 1);
}

// One entry: it exchanges places with the entry the pointer reached, so a slow drag moves it one place at a time.
bool ImageListView::swapWithTarget(int dragged, int target)
{
    const QString draggedText = textAt(dragged);
    const QString targetText = textAt(target);
    if (targetText == draggedText)
        return false;
    replaceTextAt(dragged, targetText);
    replaceTextAt(target, draggedText);
    selectRow(target);
    m_dragged = QPersistentModelIndex(model()->index(target - 1, 0));
    m_movedInDrag = true;
    return true;
}

// Several entries: they travel together, in their order, the one held landing under the pointer.
bool ImageListView::moveBlockTo(int held, int target)
{
    if (held == target)
        return false;
    const QList<int> selected = selectedRows();
    const ListOrder::Moved moved = ListOrder::dropSelection(texts(), selected, held, target);
    if (moved.selected == selected)
        return false;
    setRows(moved.rows);
    const int heldIndex = int(selected.indexOf(held));
    selectRows(moved.selected);
    const int landed = moved.selected.at(heldIndex);
    selectionModel()->setCurrentIndex(model()->index(landed - 1, 0), QItemSelectionModel::NoUpdate);
    m_dragged = QPersistentModelIndex(model()->index(landed - 1, 0));
    m_movedInDrag = true;
    return true;
}

void ImageListView::dragReleased()
{
    const bool wasDragging = m_dragged.isValid();
    m_dragFlag = false;
    m_dragged = QPersistentModelIndex();
    viewport()->unsetCursor();
    setDropAcceptance(true);
    if (wasDragging)
        emit rowDragFinished();
}

// Over a row its own tip (the whole path) shows; elsewhere the list's general tip, wrapped to a few lines
// instead of one line wider than the window.
bool ImageListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (!itemAt(help->pos()) && !toolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), QStringLiteral("<p>%1</p>").arg(toolTip().toHtmlEscaped()),
                               viewport());
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

void ImageListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        emit deleteKeyPressed();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void ImageListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event); // selects the entry under the pointer
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    // Shift and Ctrl presses choose rows; they drag nothing.
    const bool choosing = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && item && !choosing)
        itemClicked(item);
    else
        m_dragged = QPersistentModelIndex(); // a press beside the entries must not move an earlier one
    dragPressed();
}

void ImageListView::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved();
    if (m_dragFlag) {
        // The list's own handling (rubber bands, selection by dragging) would fight the exchange.
        event->accept();
        dragMoved(event->position().toPoint());
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void ImageListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release over one of several rows that were pressed without being moved leaves that row alone selected;
    // after a drag the rows that travelled stay selected.
    const QList<int> moved = m_movedInDrag ? selectedRows() : QList<int>();
    const QModelIndex current = currentIndex();
    QTreeWidget::mouseReleaseEvent(event);
    if (m_movedInDrag) {
        selectRows(moved);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_movedInDrag = false;
    }
    dragReleased();
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    emit listDoubleClicked();
}

QStringList ImageListView::localPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void ImageListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ImageListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (localPaths(event->mimeData()).isEmpty()) {
        event->ignore();
        showDropLine(0);
        return;
    }
    event->acceptProposedAction();
    showDropLine(dropPosition(event->position().toPoint()));
}

void ImageListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropLine(0);
    QTreeWidget::dragLeaveEvent(event);
}

void ImageListView::showDropLine(int position)
{
    if (position == m_dropLine)
        return;
    m_dropLine = position;
    viewport()->update();
}

// A line between the rows where dropped files will go.
void ImageListView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (m_dropLine == 0)
        return;
    int y = 0;
    if (count() > 0) {
        const bool after = m_dropLine > count();
        const QRect row = visualItemRect(topLevelItem(after ? count() - 1 : m_dropLine - 1));
        y = after ? row.bottom() : row.top();
    }
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

void ImageListView::dropEvent(QDropEvent* event)
{
    showDropLine(0);
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const int position = dropPosition(event->position().toPoint());
    // Handled after the drop has returned, so the program the files came from is not kept waiting while
    // a dropped folder tree is read.
    QTimer::singleShot(0, this, [this, paths, position] { emit pathsDropped(paths, position); });
}
