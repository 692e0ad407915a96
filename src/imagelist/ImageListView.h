// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

// The list control (objectName "ListView1"): the ordered list of picture paths, one column "PNG File(s)".
// Positions are 1-based.
//
// Several rows can be selected (Shift and Ctrl as usual). Besides the row operations it carries the list's own mouse
// and keyboard behaviour: the in-list drag (press on an entry, move, release: one entry swaps places with whatever
// entry the pointer reaches; several selected entries, pressed on one of them, travel together as a block that
// lands where the pointer is), the acceptance of dropped local files at the place they are dropped, and signals
// for the Delete key, the double-click, pointer movement and the drag's start and end, which the controller
// answers (they depend on the window's busy state and make the undo steps).
class ImageListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ImageListView(QWidget* parent = nullptr);

    // Gives the view its one column; part of the window's start-up.
    void setUpColumn();

    void append(const QString& path);
    // Appends many rows in one go (one model update instead of one per row).
    void appendMany(const QStringList& paths);
    void insertAt(int position, const QString& path);
    // Inserts many rows before the row at position (count() + 1: at the end) in one go.
    void insertMany(int position, const QStringList& paths);
    // Makes the list hold exactly these rows; rows whose text stays are kept as they are.
    void setRows(const QStringList& paths);
    int count() const;
    QString textAt(int position) const;
    QStringList texts() const;
    void replaceTextAt(int position, const QString& path);
    void removeAt(int position);
    // Removes the rows at the given positions (increasing), from the highest to the lowest.
    void removePositions(const QList<int>& positions);
    void clearAll();
    int selectedRow() const;         // the first selected row, 0 when none
    QList<int> selectedRows() const; // increasing
    void selectRow(int position);    // that row alone
    // Exactly these rows (increasing), the first of them the current one.
    void selectRows(const QList<int>& positions);
    void scrollToRow(int position);
    int rowAt(const QPoint& viewportPos) const; // 0 when no row is there
    // Where files dropped at this point go: before the row under it (after it, in the row's lower half); at the
    // end below the last row.
    int dropPosition(const QPoint& viewportPos) const;

    // The pointer shown while an entry is dragged inside the list.
    void setDragCursor(const QCursor& cursor) { m_dragCursor = cursor; }
    // Where the pointer is on the screen; QCursor::pos() unless a test puts something else in.
    void setScreenPointerSource(std::function<QPoint()> source) { m_screenPointer = std::move(source); }
    // Whether files dropped from outside are taken.
    void setDropAcceptance(bool accept);
    bool dropAcceptance() const;
    bool isDragging() const { return m_dragFlag; }

    // The in-list drag, step by step (the mouse events below call these).
    void itemClicked(QTreeWidgetItem* item);
    void dragPressed();
    void dragMoved(const QPoint& viewportPos);
    void dragReleased();

    // Screen rows (from the top of the screen) above which, and below which, an in-list drag scrolls.
    static constexpr int kScrollUpBelowY = 305;
    static constexpr int kScrollDownAboveY = 364;

signals:
    void deleteKeyPressed();
    void listDoubleClicked();
    void pointerMoved();
    // Local paths of a drop, in the order the drag data lists them.
    void pathsDropped(const QStringList& paths, int position);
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
    static QTreeWidgetItem* makeRow(const QString& path);
    static QStringList localPaths(const QMimeData* data);
    bool swapWithTarget(int dragged, int target);
    bool moveBlockTo(int held, int target);
    void showDropLine(int position);

    bool m_dragFlag = false;
    QPersistentModelIndex m_dragged;
    bool m_movedInDrag = false;
    int m_dropLine = 0; // the drop position shown while files are dragged over the list, 0: none
    QCursor m_dragCursor{Qt::ClosedHandCursor};
    std::function<QPoint()> m_screenPointer;
};
