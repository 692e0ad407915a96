#pragma once

#include <QString>
#include <QTreeWidget>

// ListView1: the ordered list of picture paths, one column "PNG File(s)". Positions are 1-based.
class ImageListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ImageListView(QWidget* parent = nullptr);

    // Gives the view its one column; part of the window's start-up.
    void setUpColumn();

    void append(const QString& path);
    void insertAt(int position, const QString& path);
    int count() const;
    QString textAt(int position) const;
    void replaceTextAt(int position, const QString& path);
    void removeAt(int position);
    void clearAll();
    int selectedRow() const; // 0 when none
    void selectRow(int position);
    void scrollToRow(int position);
};
