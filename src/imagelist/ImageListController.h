// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

#include "folders/PictureOrder.h"
#include "imagelist/ListHistory.h"

class Dialogs;
class ErrorReporter;
class ImageListView;
class ListContextMenu;
class ListHost;
class ListPresentation;
class ListScan;
class PictureList;
class QAction;
class QMenu;
class QThread;
class SettingsStore;

// Every way of filling, screening, editing and ordering the image list. The main window's button
// handlers call in here; the view's own events (Delete key, double-click, pointer movement, drops, the in-list
// drag) are wired up by the constructor. The list-editing operations do nothing while a run or a folder read goes
// on; the in-list drag (inside the view) works regardless. Every change of the list made here, and every in-list
// drag, is one step of the list's undo history (ListHistory): an operation that changes the list opens a
// ListHistory::Edit. Folders are read on a worker (ListScan), one read at a time: the rows join the list as they
// are found, and the read's edit stays open until it ends; a folder or drop that comes meanwhile waits its turn.
class ImageListController : public QObject
{
    Q_OBJECT
public:
    ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings, ErrorReporter& errors,
                        ListHost& host, QObject* parent = nullptr);
    ~ImageListController() override;

    void addImageFiles();     // "Add Image Files"
    void addFolder();         // "Add All Image Files In Folder"
    void moveUp();            // "Move Up": the selected rows, one place
    void moveDown();          // "Move Down"
    void clearList();         // "Clear List"
    void loadSampleFiles();   // "Load Sample/Example Files"
    void recordSampleFiles(); // start-up; does nothing once a sample list is recorded

    enum class SelectAfter { Nothing, Next };
    // The Delete key and the menu's "Remove" (Next) and the double-click (Nothing): removes the selected rows.
    void removeSelected(SelectAfter after = SelectAfter::Nothing);
    // The rows (increasing) an in-list drag let go before the row at gap, held the one the pointer held: one edit.
    // It works during a run too (the run has its own copy of the list).
    void moveRows(const QList<int>& rows, int held, int gap);

    // Replaces the rows with the same pictures in a new order (a sort), as one edit that can be undone; what names
    // it ("Sort by Name"). Nothing happens during a run. The selected pictures stay selected where they went.
    void applyOrder(const QStringList& paths, const QString& what);
    // Ctrl+Z and Ctrl+Shift+Z: take back the last edit of the list, or make it again. Nothing happens during a run.
    void undo();
    void redo();
    ListHistory& history() { return *m_history; }
    // The list itself: its pictures in order and which are chosen. The run and the kept list read it.
    PictureList& list() { return *m_list; }
    const PictureList& list() const { return *m_list; }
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
    // Dropped files and folders, in the order the drag data lists them, before the row given (-1 or the number of
    // rows: at the end).
    void dropPaths(const QStringList& paths, int row = -1);
    // Removes the rows whose files cannot be found under their listed names, and names them. Paths in
    // seenJustNow were found by a scan of this same operation and are not looked up again.
    void screenUnsupportedNames(const QSet<QString>& seenJustNow = {});
    // True when some row holds exactly this text.
    bool contains(const QString& text) const;

    // The sorts' group of the list's context menu: "Sort by Name", "Sort by Date Taken", "Sort by Date Modified".
    void addSortActions(QMenu& menu);
    // The menu's "Remove": the selected rows, as the Delete key takes them.
    void addRemoveAction(QMenu& menu);
    // "Set Duration…" (the menu, and Ctrl+D on the list): asks how long the selected pictures stay, in seconds
    // (empty: the delay), and gives it them as one edit. Only while durations are shown (SLOW) and no run or read
    // goes on.
    void setDurationOfSelected();
    void addDurationAction(QMenu& menu);
    // SLOW shows the durations; FAST ignores them and hides them.
    void showDurations(bool shown);
    bool durationsShown() const { return m_durationsShown; }
    static QString durationPrompt(int pictures);
    static QString durationRangeMessage();
    // Sorts the rows on a worker (the times are read from the files) and puts the new order in as one edit, as
    // applyOrder does; pictures without a time taken are named in a note. Nothing happens during a run or a read.
    void sortList(PictureOrder::Key key);
    static QString sortName(PictureOrder::Key key);

    // True while the list reads folders or pictures (a folder read, waiting ones too, or a sort).
    bool scanning() const { return m_scan != nullptr || m_sortThread != nullptr; }
    // Escape: ends the folder reads (the rows found so far stay, screened, as one edit) or the sort.
    void cancelScans();
    // The window closes: ends the folder reads or the sort and waits for their worker, showing nothing.
    void stopScans();
    // How often, at most, a folder read hands its rows to the list (milliseconds; 0: after each folder).
    void setScanBatchInterval(int milliseconds) { m_batchInterval = milliseconds; }
    // For tests: runs on the read's worker before each folder it reads, told whether the read is cancelled.
    void setScanGate(std::function<void(const std::atomic_bool& cancelled)> gate) { m_scanGate = std::move(gate); }

    static QString tooManyFilesMessage();
    static QString sampleQuestion();

signals:
    // A folder read has ended (or was cancelled) and the list is free again.
    void scanFinished();

private:
    // One read of folders and files for the list.
    struct ScanJob
    {
        QStringList paths;
        QString pattern;
        QString what;      // the edit's name
        int insertAt = -1; // the row the finds go before; -1: at the end
        // The reporting procedure and its line that starts the read; with settles, the line before it shows the busy
        // look, the one after ends it, and the next screens the list (not for a drop, nor for paths that join a list
        // a run is reading).
        QString location;
        int readLine = 0;
        bool settles = false;
    };
    bool busy() const;
    // Shows the busy pointer while a scan of the controller's own goes on.
    void setScanning(bool scanning);
    // Starts the read, or queues it behind the one going on (it then goes to the end of the list).
    void startScan(ScanJob job);
    void beginScan();
    void endScan();
    // The folders without PNG pictures but with others: asked about one by one, the accepted put in their place.
    void offerOtherPictures();
    void closeScan();
    void finishSort(const QStringList& rows, PictureOrder::Key key);
    void stopSort();
    void moveSelected(int step);
    // Puts rows in at the insertion place (m_insertAt, -1: at the end) and scrolls the last of them into view.
    void addRows(const QStringList& paths);
    void makeDurationAction();

    ImageListView& m_view;
    PictureList* m_list;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    ErrorReporter& m_errors;
    ListHost& m_host;
    ListHistory* m_history;
    ListPresentation* m_presentation;
    ListContextMenu* m_contextMenu;
    QAction* m_durationAction = nullptr;
    bool m_durationsShown = true;
    int m_insertAt = -1; // the row an add puts its rows before; -1: at the end
    int m_batchInterval = 30;
    std::function<void(const std::atomic_bool& cancelled)> m_scanGate;
    ScanJob m_job;      // the read going on
    int m_jobStart = 0; // the row its first find went to
    std::unique_ptr<ListScan> m_scan;
    int m_scanRun = 0; // counts the reads, so a stopped one's last signals are known
    std::unique_ptr<ListHistory::Edit> m_scanEdit;
    QList<ScanJob> m_queued;
    QThread* m_sortThread = nullptr;
    std::atomic_bool m_sortCancel = false;
    int m_sortRun = 0;
    PictureOrder::Sorted m_sorted; // the sort's worker's, until it has ended
    bool m_settling = false;       // endScan is asking or screening: the read is no longer to be cancelled
};
