#pragma once

#include <QObject>

class Dialogs;
class ErrorReporter;
class ImageListView;
class ListHost;
class SettingsStore;

// Every way of filling, screening, editing and ordering the image list. The main window's button
// handlers call in here; the view's own events (keys, double-click, in-list drag, drops) are wired up
// by the constructor.
class ImageListController : public QObject
{
    Q_OBJECT
public:
    ImageListController(ImageListView& view, Dialogs& dialogs, SettingsStore& settings, ErrorReporter& errors,
                        ListHost& host, QObject* parent = nullptr);

    void addImageFiles();   // "Add Image Files"
    void addFolder();       // "Add All Image Files In Folder"
    void moveUp();          // "Move Up"
    void moveDown();        // "Move Down"
    void clearList();       // "Clear List"
    void loadSampleFiles(); // "Load Sample/Example Files"
    void recordSampleFiles(); // start-up, while no sample list is recorded

private:
    ImageListView& m_view;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    ErrorReporter& m_errors;
    ListHost& m_host;
};
