// SPDX-License-Identifier: MIT
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QUrl>

#include <utility>

#include "app/ApplicationTitle.h"
#include "app/DesktopFolder.h"
#include "app/ListTimes.h"
#include "app/PictureButton.h"
#include "app/RunController.h"
#include "app/RunQuestions.h"
#include "app/SkinFile.h"
#include "app/TextProgressBar.h"
#include "app/VideoFormatBox.h"
#include "app/WindowDesign.h"
#include "app/WindowPlacement.h"
#include "app/WindowSettings.h"
#include "core/ErrorReport.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PointerFile.h"
#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "video/RunWorkspace.h"

using namespace WindowDesign;

namespace {

const QString kProductName = QStringLiteral("Pictoreel");
const QString kContactPage = QStringLiteral("https://velmora.example/contact");
// A second press of the start button this soon after the first is the end of a double-click, not a cancel.
constexpr qint64 kCancelAfterMs = 1000;

} // namespace

MainWindow::MainWindow(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_settings(settings), m_programFolder(std::move(programFolder)),
      m_run(new RunController(this))
{
    setObjectName(QStringLiteral("Form1"));
    setFont(formFont());
    setMinimumSize(kSmallestSize);
    resize(kDesignedSize);
    createControls();
    recordDesign();
    anchorControls();
    followDesktopFont();
    addKeys();
    setDesignLook();
    setTabOrderTopToBottom();
    watchPointerEvents();

    m_listController = new ImageListController(*m_listView, m_dialogs, m_settings, *this, *this, this);
    new ListTimes(*m_listController, *m_listTotal, *m_slowOption, *m_secondsEdit, *m_picturesPerSecondEdit, this);

    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addImageFiles);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startVideo);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &MainWindow::cancelRun);
    connect(m_moveUpButton, &QPushButton::clicked, this, &MainWindow::moveUp);
    connect(m_helpButton, &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(m_addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolder);
    connect(m_moveDownButton, &QPushButton::clicked, this, &MainWindow::moveDown);
    connect(m_clearButton, &QPushButton::clicked, this, &MainWindow::clearList);
    connect(m_samplesButton, &QPushButton::clicked, this, &MainWindow::loadSampleFiles);
    connect(m_slowHelpButton, &QPushButton::clicked, this, &MainWindow::showSlowHelp);
    connect(m_fastHelpButton, &QPushButton::clicked, this, &MainWindow::showFastHelp);
    connect(m_browseButton, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
    for (QRadioButton* option : {m_slowOption, m_fastOption})
        connect(option, &QRadioButton::toggled, this, &MainWindow::enableDelayFields);
    enableDelayFields();
    m_windowSettings = new WindowSettings(m_settings,
                                          {m_secondsEdit, m_picturesPerSecondEdit, m_slowOption, m_fastOption,
                                           m_chosenFolderOption, m_firstPictureFolderOption, m_outputFolderEdit,
                                           m_qualitySlider, m_qualityGroup, m_folderGroup},
                                          this);
    connectRun();
}

// What the run reports arrives here on the window's thread, queued; its messages are shown as they always were,
// the run waiting for the answer.
void MainWindow::connectRun()
{
    connect(m_run, &RunController::progressChanged, this, [this](int value, const QString& text) {
        setProgressValue(value);
        setProgressText(text);
    });
    connect(m_run, &RunController::busyChanged, this, &MainWindow::setBusy);
    connect(m_run, &RunController::messageRequested, this, &MainWindow::showMessage);
    connect(m_run, &RunController::errorReported, this, &MainWindow::reportError);
    // The run has let go; the controls are back before its last word is shown.
    connect(m_run, &RunController::finished, this, [this] {
        setBusy(false);
        setProgressValue(0);
        setProgressText(QStringLiteral("Progress Bar"));
    });
    connect(m_run, &RunController::outcomeReported, this, &MainWindow::showOutcome);
}

// The list's controller, and the look and menu it owns, hold on to the list: they go before it.
MainWindow::~MainWindow()
{
    delete m_listController;
}

void MainWindow::setRunEnvironment(const RunEnvironment& environment)
{
    m_runEnvironment = environment;
}

void MainWindow::removeKilledRuns() const
{
    RunWorkspace::removeKilledRuns(m_runEnvironment.workRoot);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// Keys beside the underlined letters of the captions: Ctrl or Alt with Up/Down move the selected entries
// wherever the focus is; Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) take back and make again the list's edits, except in a
// text box, which has its own.
void MainWindow::addKeys()
{
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this), &QShortcut::activated, this,
            [this] { m_listController->undo(); });
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { m_listController->redo(); });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Up), QKeySequence(Qt::ALT | Qt::Key_Up)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::moveUp);
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Down), QKeySequence(Qt::ALT | Qt::Key_Down)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &MainWindow::moveDown);
}

// Enter or Return on a focused button presses it, as Space does.
bool MainWindow::activateByEnter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}

void MainWindow::watchPointerEvents()
{
    setMouseTracking(true);
    const QList<QWidget*> watched = {m_addFilesButton,  m_startButton,         m_moveUpButton, m_helpButton,
                                     m_addFolderButton, m_moveDownButton,      m_clearButton,  m_samplesButton,
                                     m_slowHelpButton,  m_fastHelpButton,      m_browseButton, m_saveGroup,
                                     m_delayGroup,      m_qualityGroup,        m_folderGroup,  m_secondsEdit,
                                     m_listView,        m_listView->viewport()};
    for (QWidget* w : watched) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->testAttribute(Qt::WA_SetCursor))
            m_ownCursors.insert(w, w->cursor());
    }
}

// A movement that a control ignores travels on to its parent; only a movement over the surface itself, not
// over one of its controls, resets the pointer.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (activateByEnter(watched, event))
        return true;
    if (event->type() == QEvent::MouseMove) {
        auto* w = static_cast<QWidget*>(watched);
        if (qobject_cast<QPushButton*>(w))
            pointerOverButton();
        else if (!w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            pointerOverSurface();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!childAt(event->position().toPoint()))
        pointerOverSurface();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::pointerOverButton()
{
    if (m_pointer != MousePointer::Busy)
        setPointer(MousePointer::Hand);
}

void MainWindow::pointerOverSurface()
{
    if (m_pointer != MousePointer::Busy)
        setPointer(MousePointer::Normal);
}

void MainWindow::setPointer(MousePointer pointer)
{
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    applyPointer();
}

// A run shows the busy pointer from the moment it holds the work folder until it lets go.
void MainWindow::setBusy(bool busy)
{
    enableRunInputs(!busy);
    setPointer(busy ? MousePointer::Busy : MousePointer::Normal);
    m_startButton->setText(busy ? cancelCaption() : startCaption());
    // The busy pointer covers the button too; as Cancel it is the one control that acts during a run. It takes a
    // click but no key: the Enter or Space that started the run, or a stray one, must not end it (startVideo).
    if (busy)
        m_startButton->setCursor(Qt::ArrowCursor);
    m_startButton->setFocusPolicy(busy ? Qt::NoFocus : Qt::StrongFocus);
}

// The run reads the list and the options when it needs them and the list buttons wait for it: during a run they
// are shown disabled rather than ignoring a click. Help stays at hand, and the start button is Cancel.
void MainWindow::enableRunInputs(bool enabled)
{
    const QList<QWidget*> inputs = {m_addFilesButton,     m_addFolderButton,
                                    m_moveUpButton,       m_moveDownButton,
                                    m_clearButton,        m_samplesButton,
                                    m_slowOption,         m_fastOption,
                                    m_secondsEdit,        m_picturesPerSecondEdit,
                                    m_qualitySlider,      m_videoFormatBox,
                                    m_chosenFolderOption, m_firstPictureFolderOption,
                                    m_outputFolderEdit,   m_browseButton};
    for (QWidget* w : inputs)
        w->setEnabled(enabled);
    m_inputsEnabled = enabled;
    enableDelayFields();
}

// Only the field of the chosen delay option is read: the other one is greyed out.
void MainWindow::enableDelayFields()
{
    m_secondsEdit->setEnabled(m_inputsEnabled && m_slowOption->isChecked());
    m_picturesPerSecondEdit->setEnabled(m_inputsEnabled && m_fastOption->isChecked());
}

// The window's pointer covers the whole window, its controls included; `default` gives every control back
// its own pointer.
void MainWindow::applyPointer()
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    if (m_pointer == MousePointer::Normal) {
        unsetCursor();
        for (QWidget* w : children) {
            if (w->window() != this)
                continue;
            const auto own = m_ownCursors.constFind(w);
            if (own != m_ownCursors.cend())
                w->setCursor(*own);
            else
                w->unsetCursor();
        }
        return;
    }
    const QCursor cursor = m_pointer == MousePointer::Busy ? QCursor(Qt::WaitCursor) : m_handCursor;
    setCursor(cursor);
    for (QWidget* w : children) {
        if (w->window() == this)
            w->setCursor(cursor);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run is cancelled and waited for: it ends its tools and removes its files within moments. The window then
    // closes as any other, and the program ends through its event loop.
    if (m_run->isRunning() && !RunQuestions::mayStop(m_dialogs, m_runClock.elapsed(), m_askToStopAfterMs)) {
        event->ignore();
        return;
    }
    if (m_run->isRunning()) {
        const qint64 ms = m_run->stop();
        qInfo("closing: the run stopped and cleaned up in %lld ms", ms);
        setBusy(false);
        setProgressValue(0);
        setProgressText(QStringLiteral("Progress Bar"));
    }
    // A folder read still going on is ended and its worker joined; the rows it found so far are kept.
    m_listController->stopScans();
    m_listController->saveList();
    WindowPlacement::save(*this, m_settings);
    event->accept();
}

// ---- start-up ----

void MainWindow::restoreState()
{
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("Form_Load")));
    trap.line(100, [&] { applySkin(); });
    trap.line(102, [&] {
        const QString cursorFile = m_programFolder + QStringLiteral("/HAND-M.CUR");
        if (QFileInfo(cursorFile).isFile()) {
            if (const std::optional<QCursor> hand = loadPointerFile(cursorFile, qApp->devicePixelRatio()))
                m_handCursor = *hand;
        }
    });
    trap.line(104, [&] {
        if (m_settings.value(QStringLiteral("Snapshot"), QString()).isEmpty())
            m_listController->recordSampleFiles();
    });
    trap.line(106, [&] { setWindowTitle(kProductName); });
    trap.line(108, [&] { setWindowIcon(programIcon()); });
    trap.line(110, [&] { setApplicationTitle(); });
    trap.line(112, [&] {
        m_listView->setUpColumn();
        placeControls(); // the column's width for the window's size and scale
    });
    m_windowSettings->restore(trap);
    trap.line(134, [&] { m_videoFormatBox->restore(); });
    trap.line(136, [&] { m_listController->restoreList(); });
}

void MainWindow::applySkin()
{
    const QString skinFile = m_programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo::exists(skinFile))
        return;
    const QColor buttonFace = palette().color(QPalette::Button);
    setBackground(this, buttonFace);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->window() == this && (w->inherits("QRadioButton") || w->inherits("QCheckBox") ||
                                    w->inherits("QGroupBox") || w->inherits("QLabel")))
            setBackground(w, buttonFace);
    }
    m_skinned = true;
    SkinFile::apply(*this, SkinFile::read(skinFile));
}

void MainWindow::setApplicationTitle()
{
    ApplicationTitle::set(ApplicationTitle::fromProductName(kProductName));
}

// ---- buttons ----

void MainWindow::addImageFiles()
{
    m_listController->addImageFiles();
}

void MainWindow::openPaths(const QStringList& paths)
{
    m_listController->openPaths(paths);
}

void MainWindow::startVideo()
{
    if (m_run->isRunning()) {
        if (m_runClock.isValid() && m_runClock.elapsed() >= kCancelAfterMs)
            cancelRun();
        return;
    }
    RunRequest request = runRequest();
    if (!RunQuestions::settlePlace(m_dialogs, request))
        return;
    m_runClock.start();
    m_run->start(std::move(request), m_runEnvironment);
    // From this press on the button is Cancel: the key that pressed it must not press it again (setBusy(false) gives
    // the button its keys back).
    if (m_startButton->hasFocus())
        m_listView->setFocus(Qt::OtherFocusReason);
    m_startButton->setFocusPolicy(Qt::NoFocus);
}

bool MainWindow::busy() const
{
    return m_run->isRunning();
}

// Escape: the run, or else a folder read of the list.
void MainWindow::cancelRun()
{
    if (!m_run->isRunning()) {
        m_listController->cancelScans();
        return;
    }
    // "Go On" leaves everything going, a folder read too; the run may have ended by itself while the question was open.
    if (RunQuestions::mayStop(m_dialogs, m_runClock.elapsed(), m_askToStopAfterMs) && m_run->isRunning())
        m_run->cancel();
}

void MainWindow::moveUp()
{
    m_listController->moveUp();
}

void MainWindow::showHelp()
{
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton4_Click")));
    const QString twoBreaks = QStringLiteral("\n\n");
    trap.line(100, [&] {
        m_dialogs.messageBox(QStringLiteral("The video looks much better if the pictures have the same or similar "
                                            "dimensions (height and width).") +
                                 twoBreaks + QStringLiteral("Questions? Please contact Team Velmora at ") +
                                 kContactPage,
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
    trap.line(102, [&] {
        m_dialogs.messageBox(
            QStringLiteral("The videos play their full length in mpv and in players built on GStreamer (such as "
                           "GNOME Videos).") +
                twoBreaks +
                QStringLiteral("Web browsers such as Chromium play them too and seek them to the exact picture."),
            QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
    trap.line(104, [&] { m_dialogs.messageBox(keysHelp(), QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None); });
}

QString MainWindow::keysHelp()
{
    return QStringLiteral(
        "Keys:\n\n"
        "Alt + an underlined letter: presses that button or picks that option\n"
        "Shift or Ctrl + click, Shift + Up/Down, Ctrl+A: select several pictures\n"
        "Ctrl+Up / Ctrl+Down (or Alt+Up / Alt+Down): move the selected pictures\n"
        "Delete: remove the selected pictures (a double-click removes one)\n"
        "Ctrl+Z: undo the last change of the list\n"
        "Ctrl+Shift+Z or Ctrl+Y: redo it\n"
        "Ctrl+T: show the list as thumbnails or as paths\n"
        "Space in the list: preview the picture (arrows: the next ones; Escape or Space: close)\n"
        "Enter or Space: press the button that has the focus\n"
        "Tab / Shift+Tab: go through the window\n"
        "Escape: cancel the video being made (after ten seconds of work, it asks first), or the folder being read");
}

void MainWindow::addFolder()
{
    m_listController->addFolder();
}

void MainWindow::moveDown()
{
    m_listController->moveDown();
}

void MainWindow::clearList()
{
    m_listController->clearList();
}

void MainWindow::loadSampleFiles()
{
    m_listController->loadSampleFiles();
}

void MainWindow::showSlowHelp()
{
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton9_Click")));
    trap.line(100, [&] {
        m_dialogs.messageBox(QStringLiteral("It is recommended that you start with a higher number like 3 (rather "
                                            "than 1) so there is time to view the images in video player."),
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

void MainWindow::showFastHelp()
{
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton10_Click")));
    trap.line(100, [&] {
        m_dialogs.messageBox(
            QStringLiteral("Because images are displayed quickly, some video players may not display all the images. "
                           "You may need to add some extra images to the file list to get the desired result."),
            QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

void MainWindow::chooseOutputFolder()
{
    ErrorTrap trap(*this, ErrorReport::windowLocation(QStringLiteral("PushButton11_Click")));
    QString startFolder;
    QString picked;
    trap.line(100, [&] { startFolder = m_settings.value(QStringLiteral("LastFolderDot"), QString()); });
    trap.line(102, [&] { picked = m_dialogs.pickFolder(QStringLiteral("Please select folder:"), startFolder); });
    if (picked.isEmpty()) // line 104
        return;
    trap.line(106, [&] { m_settings.save(QStringLiteral("LastFolderDot"), picked); });
    trap.line(108, [&] {
        m_outputFolderEdit->setText(picked.endsWith(QLatin1Char('/')) ? picked : picked + QLatin1Char('/'));
    });
}

// ---- what the run reads and how it reports ----

// Everything the run reads, as the controls show it now: the run works from this copy alone.
RunRequest MainWindow::runRequest() const
{
    RunRequest request;
    ListTimes::fillRequest(request, m_listController->list());
    request.slow = m_slowOption->isChecked();
    request.secondsPerPicture = m_secondsEdit->text();
    request.picturesPerSecond = m_picturesPerSecondEdit->text();
    request.quality = m_qualitySlider->value();
    request.qualityMaximum = m_qualitySlider->maximum();
    request.saveToChosenFolder = m_chosenFolderOption->isChecked();
    request.saveBesideFirstPicture = m_firstPictureFolderOption->isChecked();
    request.outputFolder = m_outputFolderEdit->text();
    m_videoFormatBox->fillRequest(request);
    return request;
}

void MainWindow::setProgressValue(int value)
{
    m_progressBar->setValue(value);
}

int MainWindow::progressValue() const
{
    return m_progressBar->value();
}

void MainWindow::setProgressText(const QString& text)
{
    m_progressBar->setBarText(text);
}

QString MainWindow::progressText() const
{
    return m_progressBar->barText();
}

void MainWindow::showMessage(const QString& text)
{
    m_dialogs.messageBox(text, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

// The run has let go of the work folder and the controls are back. A finished video is offered at once: to
// open in the desktop's player or to show in the file manager.
void MainWindow::showOutcome(const RunOutcome& outcome)
{
    if (m_runClock.isValid() && m_runClock.elapsed() >= m_notifyAfterMs && !isActiveWindow())
        notifyOutcome(outcome);
    if (outcome.succeeded())
        offerVideo(outcome);
    else
        showMessage(outcome.message);
}

void MainWindow::notifyOutcome(const RunOutcome& outcome)
{
    if (outcome.status == RunOutcome::Status::Cancelled) // the user stopped it and knows
        return;
    if (outcome.succeeded())
        m_dialogs.notify(QStringLiteral("The video is ready"), outcome.videoPath);
    else
        m_dialogs.notify(QStringLiteral("No video was made"), outcome.message);
}

void MainWindow::offerVideo(const RunOutcome& outcome)
{
    const QString& video = outcome.videoPath;
    switch (m_dialogs.messageBox(outcome.message, QString(), Dialogs::Buttons::OpenShowOk, Dialogs::Icon::None)) {
    case Dialogs::Answer::Open:
        if (!m_dialogs.openUrl(QUrl::fromLocalFile(video)))
            showMessage(QStringLiteral("No program could open %1.").arg(video));
        break;
    case Dialogs::Answer::Show:
        if (!m_dialogs.showInFolder(video))
            showMessage(QStringLiteral("The folder of %1 could not be opened.").arg(video));
        break;
    default:
        break;
    }
}

void MainWindow::reportError(const QString& description, const QString& location, int line)
{
    ErrorReport::show(m_dialogs, description, location, line);
}
