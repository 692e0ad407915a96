// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QElapsedTimer>
#include <QHash>
#include <QWidget>

#include <functional>

#include "app/RunQuestions.h"
#include "imagelist/ListHost.h"
#include "video/RunInterfaces.h"
#include "video/RunRequest.h"
#include "video/VideoRun.h"

class Dialogs;
class ImageListController;
class ImageListView;
class RunController;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class SettingsStore;
class TextProgressBar;
class VideoFormatBox;
class WindowSettings;

// The program's one window. It holds every control under its form name (laid out in MainWindowLayout.cpp), and
// has two helpers: WindowSettings restores the user's options while it loads and stores them as they change, and
// RunController runs the video on its own thread. Start hands the run a copy of the list and the options
// (RunRequest); what the run reports comes back as queued signals. The list operations reach the window through
// ListHost: whether a run is going on, the pointer.
class MainWindow : public QWidget, public ErrorReporter, public ListHost
{
    Q_OBJECT
public:
    // programFolder is the folder that holds the executable and the files read beside it.
    MainWindow(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the run finds its tools and work folder; the defaults suit the installed program.
    void setRunEnvironment(const RunEnvironment& environment);
    // Clears away what a run of an earlier start left when the program was killed: its folders in the work root
    // and its partial video beside the video (RunWorkspace::removeKilledRuns).
    void removeKilledRuns() const;
    // A run that lasts this long or longer and ends while the user is in another window ends with a desktop
    // notification too. Tests shorten it.
    void setNotifyAfter(qint64 ms) { m_notifyAfterMs = ms; }
    // A stop asked for after the run has worked this long is asked about first (RunQuestions::mayStop).
    void setAskToStopAfter(qint64 ms) { m_askToStopAfterMs = ms; }

    // The start-up sequence; the window is shown after it.
    void restoreState();
    void applySkin();
    void setApplicationTitle();
    // Where and how large the window was when it last closed, brought inside this screen; the first time, its
    // designed size centred. Called before the window is shown.
    void restorePlace();

    // True while a run is going on (RunController owns that state).
    bool busy() const;
    // Pictures and folders handed over from outside (the command line, a second launch): files join the list
    // in the given order, folders as the folder button takes them.
    void openPaths(const QStringList& paths);
    ImageListView& listView() { return *m_listView; }
    ImageListController& listController() { return *m_listController; }
    QCursor handCursor() const { return m_handCursor; }

    // The keys the window knows, as Help lists them.
    static QString keysHelp();

    // The designed size, grown for a large desktop font.
    QSize sizeHint() const override;

    // What a run started now would read.
    RunRequest runRequest() const;

    // The bar, as the run last set it.
    int progressValue() const;
    QString progressText() const;
    // How the run's reports look in the window.
    void setProgressValue(int value);
    void setProgressText(const QString& text);
    void setBusy(bool busy);
    void showMessage(const QString& text);
    void showOutcome(const RunOutcome& outcome);

    // ErrorReporter and ListHost
    MousePointer pointer() const override { return m_pointer; }
    void setPointer(MousePointer pointer) override;
    bool runInProgress() const override { return busy(); }
    void reportError(const QString& description, const QString& location, int line) override;
    QString programFolder() const override { return m_programFolder; }

public slots:
    void addImageFiles();
    // Starts a run; during a run (after its first second, so that a double-click does not) it cancels it.
    void startVideo();
    // Stops the run in progress, if any: the start button as Cancel, and Escape.
    void cancelRun();
    void moveUp();
    void showHelp();
    void addFolder();
    void moveDown();
    void clearList();
    void loadSampleFiles();
    void showSlowHelp();
    void showFastHelp();
    void chooseOutputFolder();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // How a control follows its container's growth: each edge moves by that share of it (0 stays with the
    // left or top edge, 1 goes with the right or bottom edge).
    struct Anchor
    {
        QWidget* widget;
        qreal left, top, right, bottom;
    };

    void createControls();
    void createListControls();
    void createDelayControls();
    void createQualityControls();
    void createSaveControls();
    void createRunControls();
    void recordDesign();
    void followDesktopFont();
    QRect designedGeometry(const QWidget* w) const;
    void anchorControls();
    void anchor(QWidget* w, qreal left, qreal top, qreal right, qreal bottom);
    void placeControls();
    void fitArrowsBesideTheList();
    void addKeys();
    bool activateByEnter(QObject* watched, QEvent* event);
    void setDesignLook();
    void setTabOrderTopToBottom();
    QSize designedSize(const QWidget* w) const;
    void watchPointerEvents();
    void pointerOverButton();
    void pointerOverSurface();
    void applyPointer();
    void enableRunInputs(bool enabled);
    void enableDelayFields();
    void connectRun();
    void notifyOutcome(const RunOutcome& outcome);
    void offerVideo(const RunOutcome& outcome);

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    QString m_programFolder;
    RunEnvironment m_runEnvironment;

    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_moveUpButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_moveDownButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_samplesButton = nullptr;
    QPushButton* m_slowHelpButton = nullptr;
    QPushButton* m_fastHelpButton = nullptr;
    QPushButton* m_browseButton = nullptr;
    ImageListView* m_listView = nullptr;
    QGroupBox* m_saveGroup = nullptr;
    QGroupBox* m_delayGroup = nullptr;
    QGroupBox* m_qualityGroup = nullptr;
    VideoFormatBox* m_videoFormatBox = nullptr;
    QGroupBox* m_folderGroup = nullptr;
    QRadioButton* m_slowOption = nullptr;
    QRadioButton* m_fastOption = nullptr;
    QRadioButton* m_chosenFolderOption = nullptr;
    QRadioButton* m_firstPictureFolderOption = nullptr;
    QLineEdit* m_secondsEdit = nullptr;
    QLineEdit* m_picturesPerSecondEdit = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    QSlider* m_qualitySlider = nullptr;
    QLabel* m_minLabel = nullptr;
    QLabel* m_maxLabel = nullptr;
    QLabel* m_listTotal = nullptr; // below the list: its pictures and the video's length
    TextProgressBar* m_progressBar = nullptr;
    ImageListController* m_listController = nullptr;
    WindowSettings* m_windowSettings = nullptr; // restores and stores the options

    QList<Anchor> m_anchors;
    QHash<QWidget*, QRect> m_design; // each control's place as designed, at the usual desktop font
    qreal m_scale = 1.0;             // of the layout, for the desktop's font (WindowDesign::layoutScale)

    RunController* m_run = nullptr;
    QElapsedTimer m_runClock; // since the start of the current run
    qint64 m_notifyAfterMs = 10000;
    qint64 m_askToStopAfterMs = RunQuestions::kAskToStopAfterMs;
    MousePointer m_pointer = MousePointer::Normal;
    bool m_inputsEnabled = true; // false while a run reads them
    bool m_skinned = false;      // a skin file was applied, and is again after the desktop's scheme changes
    QCursor m_handCursor{Qt::PointingHandCursor};
    // Controls that bring a pointer of their own (the text boxes' I-beam); it comes back with `default`.
    QHash<QWidget*, QCursor> m_ownCursors;
};
