// SPDX-License-Identifier: MIT
#include "imagelist/ImageListView.h"

#include <QApplication>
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
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

#include "imagelist/PictureList.h"

namespace {

// How often a row held at the list's edge scrolls it one step (milliseconds).
constexpr int kEdgeScrollInterval = 50;

} // namespace

ImageListView::ImageListView(QWidget* parent) : QTreeView(parent), m_edgeScroll(new QTimer(this))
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
    // While a dragged row is held at the list's top or bottom edge the list scrolls on, a row at a time.
    m_edgeScroll->setInterval(kEdgeScrollInterval);
    connect(m_edgeScroll, &QTimer::timeout, this, &ImageListView::scrollAtEdge);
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
    setColumnWidth(PictureList::DurationColumn, fontMetrics().horizontalAdvance(QStringLiteral("Seconds")) + 16);
    setColumnWidth(PictureList::PathColumn, 433 - durationColumnWidth());
}

void ImageListView::setDurationsShown(bool shown)
{
    m_durationsShown = shown;
    showDurationColumn(m_durationsShown && !m_thumbnailLook);
}

void ImageListView::setThumbnailLook(bool thumbnails)
{
    m_thumbnailLook = thumbnails;
    showDurationColumn(m_durationsShown && !m_thumbnailLook);
}

// The two columns keep their width together: the durations' is taken from the paths' and given back.
void ImageListView::showDurationColumn(bool show)
{
    if (isColumnHidden(PictureList::DurationColumn) != show)
        return;
    const int width = columnWidth(PictureList::DurationColumn);
    setColumnHidden(PictureList::DurationColumn, !show);
    setColumnWidth(PictureList::PathColumn, qMax(1, columnWidth(PictureList::PathColumn) + (show ? -width : width)));
}

int ImageListView::durationColumnWidth() const
{
    return isColumnHidden(PictureList::DurationColumn) ? 0 : columnWidth(PictureList::DurationColumn);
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
    // Only the height counts: a point beside the column, or beyond the list's edge, is taken at the column's
    // nearest place.
    const QPoint at(qMax(0, columnViewportPosition(0)),
                    std::clamp(viewportPos.y(), 0, qMax(0, viewport()->height() - 1)));
    const int row = rowAt(at);
    if (row < 0)
        return m_list ? m_list->count() : 0;
    return at.y() < rowRect(row).center().y() ? row : row + 1;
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

// A press on an entry may begin a drag of it, or of all the chosen rows when it is one of them.
void ImageListView::startRowDrag(const QModelIndex& pressed)
{
    m_rowPress = true;
    m_moving = false;
    m_held = QPersistentModelIndex(pressed);
    m_dragged.clear();
    for (int row : m_list->selectedRows())
        m_dragged.append(QPersistentModelIndex(m_list->index(row)));
    viewport()->setCursor(m_dragCursor);
    // While an entry is dragged the list takes no drops from outside; the release gives that back.
    setDropAcceptance(false);
}

// The rows stay where they are until the release; the line shows where they would go.
void ImageListView::followPointer(const QPoint& viewportPos)
{
    m_pointer = viewportPos;
    showDropLine(dropPosition(viewportPos));
    const int margin = autoScrollMargin();
    const bool atEdge = viewportPos.y() < margin || viewportPos.y() >= viewport()->height() - margin;
    if (atEdge && !m_edgeScroll->isActive())
        m_edgeScroll->start();
    else if (!atEdge)
        m_edgeScroll->stop();
}

void ImageListView::scrollAtEdge()
{
    QScrollBar* bar = verticalScrollBar();
    const bool up = m_pointer.y() < autoScrollMargin();
    const int before = bar->value();
    bar->setValue(before + (up ? -1 : 1) * bar->singleStep());
    if (bar->value() == before) {
        m_edgeScroll->stop();
        return;
    }
    showDropLine(dropPosition(m_pointer));
}

void ImageListView::endRowDrag()
{
    m_rowPress = false;
    m_moving = false;
    m_held = QPersistentModelIndex();
    m_dragged.clear();
    m_edgeScroll->stop();
    showDropLine(-1);
    viewport()->unsetCursor();
    setDropAcceptance(true);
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
    // The menu keys of every desktop: the list's menu opens at its current row.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        event->accept();
        emit menuKeyPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void ImageListView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex pressed = indexAt(event->position().toPoint());
    // Shift and Ctrl presses choose rows; they drag nothing, nor does another button.
    const bool choosing = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const bool rowPress = event->button() == Qt::LeftButton && pressed.isValid() && !choosing;
    // A press on one of the chosen rows keeps the choice: it may begin a drag of them all. Without a drag, the
    // release chooses that row alone.
    m_pressedChosen = rowPress && selectionModel()->isSelected(pressed);
    const QList<int> chosen = m_pressedChosen ? m_list->selectedRows() : QList<int>();
    QTreeView::mousePressEvent(event); // chooses the entry under the pointer
    if (m_pressedChosen) {
        m_list->select(chosen);
        m_list->setCurrent(pressed.row());
    }
    m_pressPos = event->position().toPoint();
    if (rowPress)
        startRowDrag(pressed);
}

void ImageListView::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved();
    if (!m_rowPress || !(event->buttons() & Qt::LeftButton)) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // The list's own handling (selection by dragging) would fight the drag.
    event->accept();
    const QPoint at = event->position().toPoint();
    if (!m_moving && (at - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return; // a shaky click, not a drag yet
    m_moving = true;
    followPointer(at);
}

void ImageListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_rowPress || event->button() != Qt::LeftButton) {
        QTreeView::mouseReleaseEvent(event);
        return;
    }
    const bool dropped = m_moving;
    const int gap = dropPosition(event->position().toPoint());
    const int held = m_held.row();
    QList<int> rows;
    for (const QPersistentModelIndex& row : std::as_const(m_dragged)) {
        if (row.isValid())
            rows.append(row.row());
    }
    std::sort(rows.begin(), rows.end());
    const QModelIndex current = currentIndex();
    const QList<int> chosen = m_list->selectedRows();
    QTreeView::mouseReleaseEvent(event);
    endRowDrag();
    if (dropped) {
        // The rows that travel stay chosen until the controller puts them in their place.
        m_list->select(chosen);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        if (!rows.isEmpty())
            emit rowsDragged(rows, held, gap);
    } else if (m_pressedChosen && held >= 0) {
        m_list->selectOnly(held);
    }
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
