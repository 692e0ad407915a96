// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "imagelist/ListHistory.h"

class Dialogs;
class ErrorReporter;
class ImageListView;
class ListContextMenu;
class ListHost;
class ListPresentation;
class SettingsStore;

// Every way of filling, screening, editing and ordering the image list. The main window's button
// handlers call in here; the view's own events (Delete key, double-click, pointer movement, drops, the in-list
// drag) are wired up by the constructor. The list-editing operations do nothing while a run goes on; the in-list
// drag (inside the view) works regardless. Every change of the list made here, and every in-list drag, is one
// step of the list's undo history (ListHistory): an operation that changes the list opens a ListHistory::Edit.
class ImageListController : public QObject
{
    Q_OBJECT
public:
    ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings, ErrorReporter& errors,
                        ListHost& host, QObject* parent = nullptr);

    void addImageFiles();     // "Add Image Files"
    void addFolder();         // "Add All Image Files In Folder"
    void moveUp();            // "Move Up": the selected rows, one place
    void moveDown();          // "Move Down"
    void clearList();         // "Clear List"
    void loadSampleFiles();   // "Load Sample/Example Files"
    void recordSampleFiles(); // start-up; does nothing once a sample list is recorded

    enum class SelectAfter { Nothing, Next };
    // The Delete key (Next) and the double-click (Nothing): removes the selected rows.
    void removeSelected(SelectAfter after = SelectAfter::Nothing);

    // Replaces the rows with the same pictures in a new order (a sort), as one edit that can be undone; what names
    // it ("Sort by Name"). Nothing happens during a run. The selected pictures stay selected where they went.
    void applyOrder(const QStringList& rows, const QString& what);
    // Ctrl+Z and Ctrl+Shift+Z: take back the last edit of the list, or make it again. Nothing happens during a run.
    void undo();
    void redo();
    ListHistory& history() { return *m_history; }
    // How the rows are shown (paths or thumbnails), and the list's context menu.
    ListPresentation& presentation() { return *m_presentation; }
    ListContextMenu& contextMenu() { return *m_contextMenu; }

    // The list's paths are kept in the settings when the window closes and put back when it opens; pictures gone
    // in between are left out and named in one message.
    void saveList();
    void restoreList();
    static QString missingPicturesMessage(const QStringList& missing);
    // Pictures and folders handed to the program (its command line, a second launch), in their order: a
    // file is listed as it is, a folder as "Add All Image Files In Folder" takes it. During a run they are
    // only appended.
    void openPaths(const QStringList& paths);
    // Dropped files and folders, in the order the drag data lists them, before the row at position (0 or
    // count() + 1: at the end).
    void dropPaths(const QStringList& paths, int position = 0);
    // Removes the rows whose files cannot be found under their listed names, and names them. Paths in
    // seenJustNow were found by a scan of this same operation and are not looked up again.
    void screenUnsupportedNames(const QSet<QString>& seenJustNow = {});
    // True when some row holds exactly this text.
    bool contains(const QString& text) const;

    // How often, at most, a long scan lets the window repaint and handle input (milliseconds; 0: at every
    // chance). Rows found so far are shown at each such moment.
    void setYieldInterval(int milliseconds) { m_yieldInterval = milliseconds; }

    static QString tooManyFilesMessage();
    static QString sampleQuestion();

private:
    bool busy() const;
    // Shows the busy pointer while a scan of the controller's own goes on.
    void setScanning(bool scanning);
    // Appends the files of a folder tree as the scan finds them, keeping the window alive meanwhile.
    // Returns the visible paths it appended (those the screening need not look up again).
    QSet<QString> appendTree(const QString& folder, const QString& pattern);
    QSet<QString> appendPaths(const QStringList& paths, const QString& pattern);
    void yieldIfDue(QElapsedTimer& sinceYield, QStringList& pending);
    void moveSelected(int step);
    // Puts rows in at the insertion place (m_insertAt, 0: at the end) and scrolls the last of them into view.
    void addRows(const QStringList& paths);

    ImageListView& m_view;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    ErrorReporter& m_errors;
    ListHost& m_host;
    ListHistory* m_history;
    ListPresentation* m_presentation;
    ListContextMenu* m_contextMenu;
    std::optional<ListState> m_dragBefore; // the list as the in-list drag going on found it
    int m_insertAt = 0;                    // where an add puts its rows; 0: at the end
    int m_yieldInterval = 10;
    bool m_scanning = false;
};
