#include "ImageListView.h"

#include <QHeaderView>

ImageListView::ImageListView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("ListView1"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right and out "
                              "of window to reveal full names."));
}

void ImageListView::setUpColumn()
{
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("PNG File(s)")});
    header()->setStretchLastSection(false);
    setColumnWidth(0, 433);
}

void ImageListView::append(const QString& path)
{
    auto* item = new QTreeWidgetItem(QStringList{path});
    addTopLevelItem(item);
}

void ImageListView::insertAt(int position, const QString& path)
{
    insertTopLevelItem(position - 1, new QTreeWidgetItem(QStringList{path}));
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

void ImageListView::replaceTextAt(int position, const QString& path)
{
    if (QTreeWidgetItem* item = topLevelItem(position - 1))
        item->setText(0, path);
}

void ImageListView::removeAt(int position)
{
    delete takeTopLevelItem(position - 1);
}

void ImageListView::clearAll()
{
    clear();
}

int ImageListView::selectedRow() const
{
    const QTreeWidgetItem* item = currentItem();
    return item ? indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)) + 1 : 0;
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
