// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

class PictureList;
class QTimer;

// The list control (objectName "ListView1"): a view over the PictureList the list's controller owns, one column
// "PNG File(s)". Rows are counted from 0, as the model counts them; the view holds no rows of its own.
//
// Several rows can be selected (Shift and Ctrl as usual). Besides showing the rows it carries the list's own mouse
// and keyboard behaviour: the in-list drag (press on an entry, or on one of several selected entries, move, release:
// a line between the rows shows where they will go, the list scrolls while the pointer is held at its top or bottom
// edge, and the release hands the rows and the place to the controller, which moves them there), the acceptance of
// dropped local files at the place they are dropped, and signals for the Delete key, the menu keys, the
// double-click and pointer movement, which the controller answers (they depend on the window's busy state and make
// the undo steps).
class ImageListView : public QTreeView
{
    Q_OBJECT
public:
    explicit ImageListView(QWidget* parent = nullptr);

    // Shows this list and shares its selection.
    void setList(PictureList& list);
    PictureList* list() const { return m_list; }

    // Gives the view its columns their widths; part of the window's start-up.
    void setUpColumn();
    // The pictures' durations show in a column of their own in SLOW, in the paths look only.
    void setDurationsShown(bool shown);
    void setThumbnailLook(bool thumbnails);
    // The width the duration column takes from the paths' one (0 while it is hidden).
    int durationColumnWidth() const;

    void scrollToRow(int row);
    int rowAt(const QPoint& viewportPos) const; // -1 when no row is there
    QRect rowRect(int row) const;               // in the viewport
    // Where files or rows let go at this point go: before the row under it (after it, in the row's lower half); at
    // the end below the last row. From 0 to the number of rows. A point above or below the list counts as its top
    // or bottom edge.
    int dropPosition(const QPoint& viewportPos) const;
    // The place the drop line shows now (as dropPosition counts); -1 when none is shown.
    int dropLine() const { return m_dropLine; }

    // The pointer shown while an entry is dragged inside the list.
    void setDragCursor(const QCursor& cursor) { m_dragCursor = cursor; }
    // Whether files dropped from outside are taken.
    void setDropAcceptance(bool accept);
    bool dropAcceptance() const;
    // True from a press on an entry until the release.
    bool isDragging() const { return m_rowPress; }

signals:
    void deleteKeyPressed();
    // Shift+F10 or the Menu key.
    void menuKeyPressed();
    void listDoubleClicked();
    void pointerMoved();
    // Local paths of a drop, in the order the drag data lists them, and the row they go before.
    void pathsDropped(const QStringList& paths, int row);
    // An in-list drag let these rows (increasing) go before the row at gap (the number of rows: at the end); held is
    // the one of them the pointer pressed.
    void rowsDragged(const QList<int>& rows, int held, int gap);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QStringList localPaths(const QMimeData* data);
    void startRowDrag(const QModelIndex& pressed);
    void followPointer(const QPoint& viewportPos);
    void scrollAtEdge();
    void endRowDrag();
    void showDropLine(int gap);

    PictureList* m_list = nullptr;
    // The in-list drag: a left press on an entry, the rows it takes and whether the pointer has gone far enough
    // from the press to make it a drag rather than a click.
    bool m_rowPress = false;
    QPersistentModelIndex m_held;
    QList<QPersistentModelIndex> m_dragged;
    bool m_pressedChosen = false; // the press was on one of the chosen rows
    QPoint m_pressPos;
    QPoint m_pointer; // where the pointer was last seen during the drag
    bool m_moving = false;
    QTimer* m_edgeScroll;
    void showDurationColumn(bool show);

    bool m_durationsShown = true;
    bool m_thumbnailLook = false;
    int m_dropLine = -1; // the place shown while files or rows are dragged over the list, -1: none
    QCursor m_dragCursor{Qt::ClosedHandCursor};
};
