// SPDX-License-Identifier: MIT
#pragma once

// The main window's test, spread over files by topic: tst_mainwindow_layout.cpp (layout, keys, colours),
// tst_mainwindow_options.cpp (start-up, the stored options, help, output folder), tst_mainwindow_look.cpp (pointer
// and skin), tst_mainwindow_run.cpp (the run and what it offers) and tst_mainwindow_stop.cpp (stopping and closing).
// The helpers they share are in tst_mainwindow_support.cpp.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>

#include "FakeDialogs.h"
#include "app/ApplicationTitle.h"
#include "app/MainWindow.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "platform/SettingsStore.h"

#include "CancelSandbox.h"
#include "VideoProbe.h"

extern QString g_desktop; // the test's own desktop folder, made before the application starts

QString loc(const char* procedure);

// Sends a plain pointer movement to a control, as the desktop does while the mouse passes over it.
void moveOver(QWidget* w, QPointF at = QPointF(-1, -1));

// A fresh program folder and settings file per test; open() starts the window as the program does, and
// calling it again is a restart on the same store.
class Session
{
public:
    Session()
    {
        programFolder = m_dir.filePath(QStringLiteral("program"));
        QDir().mkpath(programFolder);
        iniPath = m_dir.filePath(QStringLiteral("settings.ini"));
    }

    MainWindow& open()
    {
        form.reset();
        store = std::make_unique<SettingsStore>(iniPath);
        form = std::make_unique<MainWindow>(dialogs, *store, programFolder);
        form->restoreState();
        return *form;
    }

    void preset(const QString& key, const QString& value)
    {
        SettingsStore s(iniPath);
        s.save(key, value);
    }

    QString stored(const QString& key) const
    {
        SettingsStore s(iniPath);
        return s.value(key, QStringLiteral("<absent>"));
    }

    template <class T> T* control(const char* name) const
    {
        T* w = form->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString programFolder;
    QString iniPath;
    FakeDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir m_dir;
};

// Presses Start and waits until the run has ended and its last message was shown (the run has its own thread).
bool runToEnd(Session& s);

// Writes a.png and b.png, two small plain pictures, into folder.
void writeTwoPictures(const QString& folder);

// Sets the window up for a short run: two small pictures, FAST at 2 per second, into out/ with the built converter
// and the given encoder (the system's ffmpeg by default). Returns the video's path, or "" when the converter is not
// built.
QString prepareShortRun(Session& s, const QString& encoder = QStringLiteral("ffmpeg"));

// The test starts itself again with one of these to run the real window in the program's own event loop.
inline constexpr char kCloseDuringRun[] = "--close-during-run";
inline constexpr char kKilledDuringRun[] = "--killed-during-run";
int closeDuringRun(QApplication& app);
int runUntilKilled(QApplication& app, const QString& root);

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { ApplicationTitle::set(QStringLiteral("(not set)")); }

    void controlsKeepTheirNamesAndCaptions_data();
    void controlsKeepTheirNamesAndCaptions();
    void controlsStayInsideTheirContainersWithoutOverlapping_data();
    void controlsStayInsideTheirContainersWithoutOverlapping();
    void growingGivesTheListTheRoom();
    void underlinedLettersPressTheirButtons_data();
    void underlinedLettersPressTheirButtons();
    void enterPressesTheFocusedButton();
    void darkSchemeIsOneScheme();
    void tabOrderFollowsTheLayoutTable();
    void windowLooksAsDesigned();

    void firstStartShowsDefaultsAndStoresThem();
    void restoresSaveInFolderOfOriginalFile();
    void restoresFastMode();
    void qualityIsReadAsWholeNumber_data();
    void qualityIsReadAsWholeNumber();
    void unreadableBooleanIsReportedAndControlKeepsDesignState();
    void typingStoresEveryKeystroke();
    void onlyTheChosenDelayFieldIsOpen();
    void emptiedOutputFolderStaysEmptyAfterRestart();
    void optionClicksStoreAndSwitchFolderBox();
    void sliderStoresAndCaptions();

    void slowHelpText();
    void fastHelpText();
    void helpGivesAdviceAndTheKeys();

    void outputFolderButton();
    void outputFolderButtonCancelled();

    void pointerRules();
    void handCursorFileIsUsed();
    void withoutSkinFileDesignColoursStay();
    void skinFileIsAppliedAsStyleSheet();
    void brokenSkinIsReportedAndWindowStillOpens();

    void progressBarShowsPercentSignsLiterally();
    void runValidationMessages_data();
    void runValidationMessages();
    void runFromButtonWritesVideoAndIgnoresSecondClick();
    void closingEndsTheProgram();
    void closingDuringARunEndsTheProgramAtOnce();
    void killedWindowLeavesNothingRunning();
    void runStopsFromTheWindow_data();
    void runStopsFromTheWindow();
    void finishedVideoIsOffered_data();
    void finishedVideoIsOffered();
    void missingFolderIsOfferedToBeMade_data();
    void missingFolderIsOfferedToBeMade();
    void existingVideoIsReplacedOnlyWhenAsked_data();
    void existingVideoIsReplacedOnlyWhenAsked();
    void inputsAreCheckedBeforeTheOutputQuestions_data();
    void inputsAreCheckedBeforeTheOutputQuestions();
    void idleBarTellsTheListsTotal();
    void largestPictureIsNamedLive();
    void longRunAsksBeforeItStops_data();
    void longRunAsksBeforeItStops();
    void runEndIsNotifiedWhenAway_data();
    void runEndIsNotifiedWhenAway();
    void runDisablesTheInputsItReads();
    void videoSizeIsShownRememberedAndMade();
    void videoShowsTheListAsItWasAtStart_data();
    void videoShowsTheListAsItWasAtStart();
};
