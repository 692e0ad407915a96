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
#include <QTimer>
#include <QToolTip>
#include <QUrl>

ImageListView::ImageListView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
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
    if (paths.isEmpty())
        return;
    QList<QTreeWidgetItem*> items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.append(makeRow(path));
    addTopLevelItems(items);
}

void ImageListView::insertAt(int position, const QString& path)
{
    insertTopLevelItem(position - 1, makeRow(path));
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
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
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
    const int selected = selectedRow();
    m_dragged = selected > 0 ? QPersistentModelIndex(model()->index(selected - 1, 0)) : QPersistentModelIndex();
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
    const QString draggedText = textAt(dragged);
    const QString targetText = textAt(target);
    if (targetText == draggedText)
        return;
    replaceTextAt(dragged, targetText);
    replaceTextAt(target, draggedText);
    selectRow(target);
    m_dragged = QPersistentModelIndex(model()->index(target - 1, 0));
    // The limits are rows of the screen, not of the list, as the users of this list know them.
    const int y = m_screenPointer ? m_screenPointer().y() : QCursor::pos().y();
    if (y < kScrollUpBelowY && target > 1)
        scrollToRow(target - 1);
    else if (y > kScrollDownAboveY && target < count())
        scrollToRow(target + 1);
}

void ImageListView::dragReleased()
{
    m_dragFlag = false;
    viewport()->unsetCursor();
    setDropAcceptance(true);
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
    if (event->button() == Qt::LeftButton && item)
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
    QTreeWidget::mouseReleaseEvent(event);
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
        return;
    }
    event->acceptProposedAction();
}

void ImageListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Handled after the drop has returned, so the program the files came from is not kept waiting while
    // a dropped folder tree is read.
    QTimer::singleShot(0, this, [this, paths] { emit pathsDropped(paths); });
}
