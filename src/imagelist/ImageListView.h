// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <functional>

class PictureList;

// The list control (objectName "ListView1"): a view over the PictureList the list's controller owns, one column
// "PNG File(s)". Rows are counted from 0, as the model counts them; the view holds no rows of its own.
//
// Several rows can be selected (Shift and Ctrl as usual). Besides showing the rows it carries the list's own mouse
// and keyboard behaviour: the in-list drag (press on an entry, move, release: one entry swaps places with whatever
// entry the pointer reaches; several selected entries, pressed on one of them, travel together as a block that
// lands where the pointer is), the acceptance of dropped local files at the place they are dropped, and signals
// for the Delete key, the double-click, pointer movement and the drag's start and end, which the controller
// answers (they depend on the window's busy state and make the undo steps).
class ImageListView : public QTreeView
{
    Q_OBJECT
public:
    explicit ImageListView(QWidget* parent = nullptr);

    // Shows this list and shares its selection.
    void setList(PictureList& list);
    PictureList* list() const { return m_list; }

    // Gives the view its one column its width; part of the window's start-up.
    void setUpColumn();

    void scrollToRow(int row);
    int rowAt(const QPoint& viewportPos) const; // -1 when no row is there
    QRect rowRect(int row) const;               // in the viewport
    // Where files dropped at this point go: before the row under it (after it, in the row's lower half); at the
    // end below the last row. From 0 to the number of rows.
    int dropPosition(const QPoint& viewportPos) const;

    // The pointer shown while an entry is dragged inside the list.
    void setDragCursor(const QCursor& cursor) { m_dragCursor = cursor; }
    // Where the pointer is on the screen; QCursor::pos() unless a test puts something else in.
    void setScreenPointerSource(std::function<QPoint()> source) { m_screenPointer = std::move(source); }
    // Whether files dropped from outside are taken.
    void setDropAcceptance(bool accept);
    bool dropAcceptance() const;
    bool isDragging() const { return m_dragFlag; }

    // Screen rows (from the top of the screen) above which, and below which, an in-list drag scrolls.
    static constexpr int kScrollUpBelowY = 305;
    static constexpr int kScrollDownAboveY = 364;

signals:
    void deleteKeyPressed();
    void listDoubleClicked();
    void pointerMoved();
    // Local paths of a drop, in the order the drag data lists them, and the row they go before.
    void pathsDropped(const QStringList& paths, int row);
    // An in-list drag took an entry, and let it go: the rows may have moved in between.
    void rowDragStarted();
    void rowDragFinished();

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
    void itemPressed(const QModelIndex& pressed);
    void dragMoved(const QPoint& viewportPos);
    void dragReleased();
    bool swapWithTarget(int dragged, int target);
    bool moveBlockTo(int held, int target);
    void showDropLine(int gap);

    PictureList* m_list = nullptr;
    bool m_dragFlag = false;
    QPersistentModelIndex m_dragged;
    bool m_movedInDrag = false;
    int m_dropLine = -1; // the drop position shown while files are dragged over the list, -1: none
    QCursor m_dragCursor{Qt::ClosedHandCursor};
    std::function<QPoint()> m_screenPointer;
};
