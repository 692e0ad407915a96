// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

class QItemSelectionModel;

// One row of the list: a picture and what belongs to it alone; every edit, undo step and kept list carries them
// with the row.
struct Picture
{
    QString path;
    // How long the picture stays in a SLOW video, in seconds; 0: the delay every picture has.
    double duration = 0;

    static constexpr double kShortestDuration = 0.1;
    static constexpr double kLongestDuration = 3600;
    // A duration as the list shows it and as it is typed: "2.5"; "" for the delay.
    static QString durationText(double seconds);
    // Typed text to a duration: "" is the delay (0); a number of seconds from 0.1 to 3600 (a decimal point or
    // comma). False for anything else.
    static bool parseDuration(const QString& text, double& seconds);

    bool operator==(const Picture&) const = default;
};

// The ordered list of pictures a video is made from, and which of them are chosen. Rows are counted from 0, allow
// duplicates and are never sorted by the model itself. Both looks of the list (paths, thumbnails) are views over it;
// the run request and the list kept between starts are read from here, never from a widget.
//
// The selection is the model's own QItemSelectionModel, which the list's view shares, so that what the user chooses
// with the mouse and what the list's operations choose are one selection.
class PictureList : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, DurationRole };
    // The paths look shows each picture's duration in a column of its own.
    enum Column { PathColumn, DurationColumn, ColumnCount };

    explicit PictureList(QObject* parent = nullptr);

    // Reading.
    int count() const { return int(m_pictures.size()); }
    bool isEmpty() const { return m_pictures.isEmpty(); }
    const Picture& at(int row) const { return m_pictures.at(row); }
    QString path(int row) const; // empty outside the list
    const QList<Picture>& pictures() const { return m_pictures; }
    QStringList paths() const;
    bool contains(const QString& path) const;

    // Changing: each is one model update.
    void append(const QStringList& paths);
    // Puts pictures in before the row (count(): at the end; clamped into the list).
    void insert(int row, const QStringList& paths);
    void insertPictures(int row, const QList<Picture>& pictures);
    // Takes out the rows given (in any order); whole runs of neighbours go at once.
    void remove(QList<int> rows);
    void clear();
    // Makes the list exactly these pictures. A new order of the same number of rows changes the rows in place, so
    // the view keeps its scroll position.
    void setPictures(const QList<Picture>& pictures);
    void setPaths(const QStringList& paths);
    // Gives the rows the duration (seconds; 0: the delay).
    void setDuration(const QList<int>& rows, double seconds);

    // The selection.
    QItemSelectionModel& selection() const { return *m_selection; }
    QList<int> selectedRows() const; // increasing
    int firstSelected() const;       // -1 when none
    int currentRow() const;          // -1 when none
    // Exactly these rows (any order), the first given the current one; none for an empty list.
    void select(const QList<int>& rows);
    // One row, selected and current.
    void selectOnly(int row);
    void setCurrent(int row); // without changing the selection
    void clearSelection();

    // QAbstractListModel.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QList<Picture> picturesOf(const QStringList& paths);
    static QStringList pathsOf(const QList<Picture>& pictures);

private:
    QList<Picture> m_pictures;
    QItemSelectionModel* m_selection;
};
