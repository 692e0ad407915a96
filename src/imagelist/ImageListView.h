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
// Besides the row operations it carries the list's own mouse and keyboard behaviour: the in-list drag
// (press on an entry, move, release: the entry swaps places with whatever entry the pointer reaches), the
// acceptance of dropped local files, and signals for the Delete key, the double-click and pointer
// movement, which the controller answers (they depend on the window's busy state).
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
    int count() const;
    QString textAt(int position) const;
    QStringList texts() const;
    void replaceTextAt(int position, const QString& path);
    void removeAt(int position);
    // Removes the rows at the given positions (increasing), from the highest to the lowest.
    void removePositions(const QList<int>& positions);
    void clearAll();
    int selectedRow() const; // 0 when none
    void selectRow(int position);
    void scrollToRow(int position);
    int rowAt(const QPoint& viewportPos) const; // 0 when no row is there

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
    void pathsDropped(const QStringList& paths);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    static QTreeWidgetItem* makeRow(const QString& path);
    static QStringList localPaths(const QMimeData* data);

    bool m_dragFlag = false;
    QPersistentModelIndex m_dragged;
    QCursor m_dragCursor{Qt::ClosedHandCursor};
    std::function<QPoint()> m_screenPointer;
};
