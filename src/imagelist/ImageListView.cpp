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
#include "imagelist/PictureList.h"

ImageListView::ImageListView(QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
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

void ImageListView::setList(PictureList& list)
{
    m_list = &list;
    setModel(&list);
    // The view made a selection model of its own with the model; the list's own one replaces it, so the
    // controller and the view choose rows in one selection.
    QItemSelectionModel* made = selectionModel();
    setSelectionModel(&list.selection());
    if (made != &list.selection())
        made->deleteLater();
}

void ImageListView::setUpColumn()
{
    header()->setStretchLastSection(false);
    setColumnWidth(0, 433);
}

void ImageListView::scrollToRow(int row)
{
    if (m_list && row >= 0 && row < m_list->count())
        scrollTo(m_list->index(row));
}

int ImageListView::rowAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

QRect ImageListView::rowRect(int row) const
{
    return m_list ? visualRect(m_list->index(row)) : QRect();
}

int ImageListView::dropPosition(const QPoint& viewportPos) const
{
    const int count = m_list ? m_list->count() : 0;
    const int row = rowAt(viewportPos);
    if (row < 0)
        return viewportPos.y() < 0 ? 0 : count;
    return viewportPos.y() < rowRect(row).center().y() ? row : row + 1;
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

void ImageListView::itemPressed(const QModelIndex& pressed)
{
    viewport()->setCursor(m_dragCursor);
    // While an entry is dragged the list takes no drops from outside; the release gives that back.
    setDropAcceptance(false);
    // The entry pressed is the one that follows the pointer; when a Ctrl press took it out of the selection,
    // nothing is dragged.
    m_dragged = selectionModel()->isSelected(pressed) ? QPersistentModelIndex(pressed) : QPersistentModelIndex();
    m_movedInDrag = false;
    if (m_dragged.isValid())
        emit rowDragStarted();
}

void ImageListView::dragMoved(const QPoint& viewportPos)
{
    const int target = rowAt(viewportPos);
    if (target < 0 || !m_dragged.isValid())
        return;
    const int dragged = m_dragged.row();
    const bool moved =
        m_list->selectedRows().size() > 1 ? moveBlockTo(dragged, target) : swapWithTarget(dragged, target);
    if (!moved || m_dragged.row() != target)
        return;
    // The limits are rows of the screen, not of the list, as the users of this list know them.
    const int y = m_screenPointer ? m_screenPointer().y() : QCursor::pos().y();
    if (y < kScrollUpBelowY && target > 0)
        scrollToRow(target - 1);
    else if (y > kScrollDownAboveY && target < m_list->count() - 1)
        scrollToRow(target + 1);
}

// One entry: it exchanges places with the entry the pointer reached, so a slow drag moves it one place at a time.
bool ImageListView::swapWithTarget(int dragged, int target)
{
    if (m_list->path(target) == m_list->path(dragged))
        return false;
    QList<Picture> rows = m_list->pictures();
    rows.swapItemsAt(dragged, target);
    m_list->setPictures(rows);
    m_list->selectOnly(target);
    m_dragged = QPersistentModelIndex(m_list->index(target));
    m_movedInDrag = true;
    return true;
}

// Several entries: they travel together, in their order, the one held landing under the pointer.
bool ImageListView::moveBlockTo(int held, int target)
{
    if (held == target)
        return false;
    const QList<int> selected = m_list->selectedRows();
    const ListOrder::Moved moved = ListOrder::dropSelection(m_list->pictures(), selected, held, target);
    if (moved.selected == selected)
        return false;
    m_list->setPictures(moved.rows);
    const int landed = moved.selected.at(selected.indexOf(held));
    m_list->select(moved.selected);
    m_list->setCurrent(landed);
    m_dragged = QPersistentModelIndex(m_list->index(landed));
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
        if (!indexAt(help->pos()).isValid() && !toolTip().isEmpty()) {
            QToolTip::showText(help->globalPos(), QStringLiteral("<p>%1</p>").arg(toolTip().toHtmlEscaped()),
                               viewport());
            return true;
        }
    }
    return QTreeView::viewportEvent(event);
}

void ImageListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        emit deleteKeyPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ImageListView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event); // selects the entry under the pointer
    const QModelIndex pressed = indexAt(event->position().toPoint());
    // Shift and Ctrl presses choose rows; they drag nothing.
    const bool choosing = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (event->button() == Qt::LeftButton && pressed.isValid() && !choosing)
        itemPressed(pressed);
    else
        m_dragged = QPersistentModelIndex(); // a press beside the entries must not move an earlier one
    m_dragFlag = true;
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
    QTreeView::mouseMoveEvent(event);
}

void ImageListView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release over one of several rows that were pressed without being moved leaves that row alone selected;
    // after a drag the rows that travelled stay selected.
    const QList<int> moved = m_movedInDrag ? m_list->selectedRows() : QList<int>();
    const QModelIndex current = currentIndex();
    QTreeView::mouseReleaseEvent(event);
    if (m_movedInDrag) {
        m_list->select(moved);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_movedInDrag = false;
    }
    dragReleased();
}

void ImageListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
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
        showDropLine(-1);
        return;
    }
    event->acceptProposedAction();
    showDropLine(dropPosition(event->position().toPoint()));
}

void ImageListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    showDropLine(-1);
    QTreeView::dragLeaveEvent(event);
}

void ImageListView::showDropLine(int gap)
{
    if (gap == m_dropLine)
        return;
    m_dropLine = gap;
    viewport()->update();
}

// A line between the rows where dropped files will go.
void ImageListView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    if (m_dropLine < 0)
        return;
    int y = 0;
    const int count = m_list ? m_list->count() : 0;
    if (count > 0) {
        const bool after = m_dropLine >= count;
        const QRect row = rowRect(after ? count - 1 : m_dropLine);
        y = after ? row.bottom() : row.top();
    }
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

void ImageListView::dropEvent(QDropEvent* event)
{
    showDropLine(-1);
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
