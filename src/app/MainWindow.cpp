// SPDX-License-Identifier: MIT
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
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

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/ApplicationTitle.h"
#include "app/DesktopFolder.h"
#include "app/PictureButton.h"
#include "app/SkinFile.h"
#include "app/TextProgressBar.h"
#include "app/VideoFormatBox.h"
#include "core/ErrorReport.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PointerFile.h"
#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "video/VideoRun.h"

namespace {

const QString kProductName = QStringLiteral("Pictoreel");
const QString kContactPage = QStringLiteral("https://velmora.example/contact");
// The window's designed size; it opens at it and never gets smaller, only the list takes what is added.
constexpr QSize kDesignedSize(536, 683);
// The "Video size" row below the quality, in twips: its frame as high as the quality's, and the gap between frames.
constexpr int kVideoRowTop = 6390;
constexpr int kVideoRowHeight = 795;
constexpr int kVideoRowShift = 870;
constexpr int kDesignedColumnWidth = 433;

// Positions are kept in twips, as the layout was drawn: 15 twips make one pixel at 96 dots per inch.
QRect twips(int left, int top, int width, int height)
{
    return QRect(qRound(left / 15.0), qRound(top / 15.0), qRound(width / 15.0), qRound(height / 15.0));
}

QFont formFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9);
    f.setBold(true);
    return f;
}

QFont buttonFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(11.25);
    f.setBold(true);
    return f;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pictoreel-%1.png").arg(size), QSize(size, size));
    return icon;
}

// An arrow of the Move Up / Move Down buttons, drawn for 100, 200 and 300 %; the icon shows the one that
// fits the screen's scale.
QIcon arrowIcon(const QString& name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/pictures/%1.png").arg(name), QSize(32, 32));
    for (int scale : {2, 3})
        icon.addFile(QStringLiteral(":/pictures/%1@%2x.png").arg(name).arg(scale), QSize(32 * scale, 32 * scale));
    return icon;
}

// Puts a value into an option button the way the form's own option buttons take it: selecting raises the
// button's click; clearing removes the selection without a click and may leave the group with none.
void setOptionValue(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
    } else if (option->isChecked()) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

// The white parts of the design come with their whole light palette: black text on white, light button faces,
// so their captions and the boxes and buttons inside them stay readable under a dark desktop scheme. The
// selection keeps the desktop's colours.
QPalette designPalette(const QPalette& desktop)
{
    QPalette p(QColor(0xf0, 0xf0, 0xf0), Qt::white);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Highlight, desktop.color(group, QPalette::Highlight));
        p.setColor(group, QPalette::HighlightedText, desktop.color(group, QPalette::HighlightedText));
    }
    return p;
}

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setBackgroundRole(QPalette::Window); // buttons, option buttons among them, fill with Button otherwise
    w->setAutoFillBackground(true);
}

const QString kStartCaption = QStringLiteral("&Start Creating MP4 File");
const QString kCancelCaption = QStringLiteral("Cancel");
// A second press of the start button this soon after the first is the end of a double-click, not a cancel.
constexpr qint64 kCancelAfterMs = 1000;

} // namespace

MainWindow::MainWindow(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_settings(settings), m_programFolder(std::move(programFolder)),
      m_endProgram([] {
          std::fflush(nullptr);
          std::_Exit(0);
      })
{
    setObjectName(QStringLiteral("Form1"));
    setFont(formFont());
    setMinimumSize(kDesignedSize);
    resize(kDesignedSize);
    createControls();
    anchorControls();
    addKeys();
    setDesignLook();
    setTabOrderTopToBottom();
    watchPointerEvents();

    m_listController = new ImageListController(*m_listView, m_dialogs, m_settings, *this, *this, this);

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
    // An option button's click is its becoming selected, by the user or by code.
    auto onSelected = [this](QRadioButton* option, void (MainWindow::*handler)()) {
        connect(option, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onSelected(m_slowOption, &MainWindow::saveSlowOption);
    onSelected(m_fastOption, &MainWindow::saveFastOption);
    onSelected(m_chosenFolderOption, &MainWindow::saveChosenFolderOption);
    onSelected(m_firstPictureFolderOption, &MainWindow::saveFirstPictureFolderOption);
    connect(m_secondsEdit, &QLineEdit::textChanged, this, &MainWindow::saveSecondsPerPicture);
    connect(m_picturesPerSecondEdit, &QLineEdit::textChanged, this, &MainWindow::savePicturesPerSecond);
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::saveOutputFolder);
    connect(m_qualitySlider, &QSlider::valueChanged, this, &MainWindow::saveQuality);
}

MainWindow::~MainWindow() = default;

void MainWindow::setEndProgram(std::function<void()> endProgram)
{
    m_endProgram = std::move(endProgram);
}

void MainWindow::setRunEnvironment(const RunEnvironment& environment)
{
    m_runEnvironment = environment;
}

namespace {

// A control of the design: its objectName and its place.
template <class Widget> Widget* placed(Widget* widget, const char* name, QRect geometry)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* b = placed(new QPushButton(caption, parent), name, geometry);
    b->setFont(buttonFont());
    return b;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    return placed(new QGroupBox(caption, parent), name, geometry);
}

QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    return placed(new QRadioButton(caption, parent), name, geometry);
}

QLineEdit* makeTextBox(QWidget* parent, const char* name, QRect geometry)
{
    return placed(new QLineEdit(parent), name, geometry);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* l = placed(new QLabel(caption, parent), name, geometry);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

PictureButton* makePictureButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                                 QRect geometry)
{
    auto* b = placed(new PictureButton(parent), name, geometry);
    b->setText(caption);
    b->setFont(buttonFont());
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    return b;
}

} // namespace

// The controls under their form names, at the designed positions, in five parts from top to bottom.
void MainWindow::createControls()
{
    createListControls();
    createDelayControls();
    createQualityControls();
    createSaveControls();
    createRunControls();
    // The video's size sits with the quality, the other choice about the video itself; what is below moves down.
    m_videoFormatBox = new VideoFormatBox(m_settings, this);
    m_videoFormatBox->setGeometry(twips(120, kVideoRowTop, 7800, kVideoRowHeight));
    for (QWidget* w : std::initializer_list<QWidget*>{m_saveGroup, m_startButton, m_progressBar})
        w->move(w->x(), w->y() + qRound(kVideoRowShift / 15.0));
}

void MainWindow::createListControls()
{
    m_helpButton = makeButton(this, "PushButton4", QStringLiteral("&Help"), twips(120, 120, 7800, 405));

    m_listView = new ImageListView(this);
    m_listView->setGeometry(twips(120, 630, 6840, 2535));
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_moveUpButton = makePictureButton(this, "PushButton3", QStringLiteral("Move &Up"),
                                       arrowIcon(QStringLiteral("move-up")), twips(7065, 630, 855, 1200));
    m_moveDownButton = makePictureButton(this, "PushButton6", QStringLiteral("Move &Down"),
                                         arrowIcon(QStringLiteral("move-down")), twips(7065, 1950, 855, 1200));
    m_addFilesButton = makeButton(this, "PushButton1", QStringLiteral("Add &Image Files"), twips(120, 3250, 3840, 405));
    m_addFolderButton =
        makeButton(this, "PushButton5", QStringLiteral("Add &All Image Files In Folder"), twips(4080, 3250, 3840, 405));
    m_clearButton = makeButton(this, "PushButton7", QStringLiteral("&Clear List"), twips(120, 3760, 3840, 405));
    m_samplesButton =
        makeButton(this, "PushButton8", QStringLiteral("&Load Sample/Example Files"), twips(4080, 3760, 3840, 405));
}

void MainWindow::createDelayControls()
{
    m_delayGroup = makeFrame(this, "Frame2", QStringLiteral("Delay between images"), twips(120, 4215, 7800, 1230));
    m_slowOption =
        makeOption(m_delayGroup, "Option1", QStringLiteral("SLO&W - Pause n seconds between each image file: "),
                   twips(240, 300, 4665, 285));
    m_secondsEdit = makeTextBox(m_delayGroup, "Text1", twips(5160, 270, 1815, 345));
    m_slowHelpButton = makeButton(m_delayGroup, "PushButton9", QStringLiteral("?"), twips(7080, 270, 480, 345));
    m_fastOption = makeOption(m_delayGroup, "Option2", QStringLiteral("&FAST - Show n image files per second:"),
                              twips(240, 750, 4905, 285));
    m_picturesPerSecondEdit = makeTextBox(m_delayGroup, "Text2", twips(5160, 720, 1815, 345));
    m_fastHelpButton = makeButton(m_delayGroup, "PushButton10", QStringLiteral("?"), twips(7080, 720, 480, 345));
}

void MainWindow::createQualityControls()
{
    m_qualityGroup = makeFrame(this, "Frame3", QStringLiteral("Output Quality"), twips(120, 5520, 7800, 795));
    m_minLabel = makeLabel(m_qualityGroup, "Label2", QStringLiteral("Min."), twips(240, 300, 375, 195));
    m_qualitySlider = new QSlider(Qt::Horizontal, m_qualityGroup);
    m_qualitySlider->setObjectName(QStringLiteral("Slider1"));
    m_qualitySlider->setGeometry(twips(570, 300, 6555, 315));
    m_qualitySlider->setRange(0, 100);
    m_qualitySlider->setSingleStep(1);
    m_qualitySlider->setPageStep(5);
    m_qualitySlider->setValue(75);
    m_maxLabel = makeLabel(m_qualityGroup, "Label3", QStringLiteral("Max."), twips(7170, 300, 405, 225));
}

void MainWindow::createSaveControls()
{
    m_saveGroup = makeFrame(this, "Frame1", QStringLiteral("Save Option"), twips(120, 6390, 7800, 1815));
    m_chosenFolderOption =
        makeOption(m_saveGroup, "Option3", QStringLiteral("Save &results to this folder:"), twips(240, 300, 3615, 255));
    m_chosenFolderOption->setChecked(true);
    m_folderGroup = makeFrame(m_saveGroup, "Frame4", QString(), twips(480, 510, 6840, 810));
    m_outputFolderEdit = makeTextBox(m_folderGroup, "Text3", twips(240, 300, 5670, 345));
    m_browseButton = makeButton(m_folderGroup, "PushButton11", QStringLiteral("..."), twips(6000, 300, 600, 345));
    m_firstPictureFolderOption =
        makeOption(m_saveGroup, "Option4", QStringLiteral("Save results in folder of &original file"),
                   twips(240, 1410, 3615, 255));
}

void MainWindow::createRunControls()
{
    m_startButton = makeButton(this, "PushButton2", kStartCaption, twips(120, 8340, 7800, 405));

    m_progressBar = new TextProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(twips(120, 8865, 7800, 405));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setBarText(QStringLiteral("Progress Bar"));
}

// At the designed size every control sits where the layout puts it. Growing, the list takes the extra width
// and height; the arrows stay at its right, the rest below it keeps to the bottom and spans the width, the two
// columns of buttons sharing it.
void MainWindow::anchorControls()
{
    anchor(m_helpButton, 0, 0, 1, 0);
    anchor(m_listView, 0, 0, 1, 1);
    for (QWidget* w : {m_moveUpButton, m_moveDownButton})
        anchor(w, 1, 0, 1, 0);
    for (QWidget* w : {m_addFilesButton, m_clearButton})
        anchor(w, 0, 1, 0.5, 1);
    for (QWidget* w : {m_addFolderButton, m_samplesButton})
        anchor(w, 0.5, 1, 1, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_delayGroup, m_qualityGroup, m_videoFormatBox, m_saveGroup,
                                                      m_startButton, m_progressBar})
        anchor(w, 0, 1, 1, 1);
    // Inside the frames: captions and text boxes stay at the left, help and browse buttons and "Max." at the
    // right; the slider and the folder box span the width.
    for (QWidget* w : std::initializer_list<QWidget*>{m_slowHelpButton, m_fastHelpButton, m_maxLabel})
        anchor(w, 1, 0, 1, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{m_qualitySlider, m_folderGroup, m_outputFolderEdit})
        anchor(w, 0, 0, 1, 0);
    anchor(m_browseButton, 1, 0, 1, 0);
}

void MainWindow::anchor(QWidget* w, qreal left, qreal top, qreal right, qreal bottom)
{
    m_anchors.append({w, w->geometry(), left, top, right, bottom});
}

QSize MainWindow::designedSize(const QWidget* w) const
{
    if (w == this)
        return kDesignedSize;
    for (const Anchor& a : m_anchors) {
        if (a.widget == w)
            return a.designed.size();
    }
    return w->size(); // not anchored: it does not grow
}

// Containers come before their controls in m_anchors, so each control reads its container's new size.
void MainWindow::placeControls()
{
    for (const Anchor& a : std::as_const(m_anchors)) {
        QWidget* container = a.widget->parentWidget();
        const QSize growth = container->size() - designedSize(container);
        const QRect& d = a.designed;
        const int left = d.left() + qRound(a.left * growth.width());
        const int right = d.left() + d.width() + qRound(a.right * growth.width());
        const int top = d.top() + qRound(a.top * growth.height());
        const int bottom = d.top() + d.height() + qRound(a.bottom * growth.height());
        a.widget->setGeometry(left, top, right - left, bottom - top);
    }
    // The column keeps its designed width plus what the list gained, so the list shows no more empty room
    // than it did.
    const int listGrowth = m_listView->width() - designedSize(m_listView).width();
    m_listView->setColumnWidth(0, kDesignedColumnWidth + qMax(0, listGrowth));
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

// Keys beside the underlined letters of the captions: Ctrl or Alt with Up/Down move the selected entry
// wherever the focus is.
void MainWindow::addKeys()
{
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

// The form as designed: a button-face window with white frames, labels and option buttons.
void MainWindow::setDesignLook()
{
    setBackground(this, palette().color(QPalette::Button));
    const QPalette light = designPalette(palette());
    for (QWidget* w : std::initializer_list<QWidget*>{m_saveGroup, m_delayGroup, m_qualityGroup, m_videoFormatBox,
                                                      m_folderGroup, m_slowOption, m_fastOption, m_chosenFolderOption,
                                                      m_firstPictureFolderOption, m_minLabel, m_maxLabel}) {
        w->setPalette(light);
        setBackground(w, Qt::white);
    }
}

// Tab goes through the window as it reads: from the top down, left to right within a row.
void MainWindow::setTabOrderTopToBottom()
{
    const QWidget* order[] = {
        m_helpButton,
        m_listView,
        m_moveUpButton,
        m_moveDownButton,
        m_addFilesButton,
        m_addFolderButton,
        m_clearButton,
        m_samplesButton,
        m_slowOption,
        m_secondsEdit,
        m_slowHelpButton,
        m_fastOption,
        m_picturesPerSecondEdit,
        m_fastHelpButton,
        m_qualitySlider,
        m_videoFormatBox->sizeChoice(),
        m_videoFormatBox->scalingChoice(),
        m_videoFormatBox->backgroundChoice(),
        m_chosenFolderOption,
        m_outputFolderEdit,
        m_browseButton,
        m_firstPictureFolderOption,
        m_startButton,
    };
    QWidget* previous = nullptr;
    for (const QWidget* w : order) {
        auto* next = const_cast<QWidget*>(w);
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }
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
    if (m_pointer != WindowPointer::Busy)
        setPointer(WindowPointer::Hand);
}

void MainWindow::pointerOverSurface()
{
    if (m_pointer != WindowPointer::Busy)
        setPointer(WindowPointer::Default);
}

void MainWindow::setPointer(WindowPointer pointer)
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
    setPointer(busy ? WindowPointer::Busy : WindowPointer::Default);
    m_startButton->setText(busy ? kCancelCaption : kStartCaption);
    // The busy pointer covers the button too; as Cancel it is the one control that acts during a run.
    if (busy)
        m_startButton->setCursor(Qt::ArrowCursor);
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
}

// The window's pointer covers the whole window, its controls included; `default` gives every control back
// its own pointer.
void MainWindow::applyPointer()
{
    const QList<QWidget*> children = findChildren<QWidget*>();
    if (m_pointer == WindowPointer::Default) {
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
    const QCursor cursor = m_pointer == WindowPointer::Busy ? QCursor(Qt::WaitCursor) : m_handCursor;
    setCursor(cursor);
    for (QWidget* w : children) {
        if (w->window() == this)
            w->setCursor(cursor);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_busy) {
        // The run is waiting in a nested event loop below: cancelled, it ends its tools and removes its files
        // within moments, and startVideo ends the program after it. The user sees the window go at once.
        event->ignore();
        m_closing = true;
        m_cancel.cancel();
        hide();
        return;
    }
    event->accept();
    if (m_endProgram)
        m_endProgram();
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
    trap.line(112, [&] { m_listView->setUpColumn(); });
    trap.line(114, [&] { m_secondsEdit->setText(m_settings.value(QStringLiteral("Text1"), QStringLiteral("3"))); });
    trap.line(
        116, [&] { m_picturesPerSecondEdit->setText(m_settings.value(QStringLiteral("Text2"), QStringLiteral("1"))); });
    trap.line(118, [&] { restoreBoolean(m_slowOption, QStringLiteral("Option1"), QStringLiteral("1")); });
    trap.line(120, [&] { restoreBoolean(m_fastOption, QStringLiteral("Option2"), QStringLiteral("0")); });
    trap.line(122, [&] {
        // The desktop is looked for only when no folder was ever stored, so a stored folder is never lost
        // to a missing desktop.
        const QString key = QStringLiteral("Local Folder");
        m_outputFolderEdit->setText(m_settings.contains(key) ? m_settings.value(key, QString()) : desktopFolder());
    });
    trap.line(124, [&] {
        const int quality =
            SettingValue::toWholeNumber(m_settings.value(QStringLiteral("Quality"), QStringLiteral("75")));
        if (quality < m_qualitySlider->minimum() || quality > m_qualitySlider->maximum())
            throw AppError(QStringLiteral("Invalid property value"), 380);
        m_qualitySlider->setValue(quality);
    });
    trap.line(126, [&] {
        m_qualityGroup->setTitle(QStringLiteral("Output Quality = ") + QString::number(m_qualitySlider->value()));
    });
    trap.line(128, [&] { restoreBoolean(m_chosenFolderOption, QStringLiteral("Option3"), QStringLiteral("1")); });
    trap.line(130, [&] { restoreBoolean(m_firstPictureFolderOption, QStringLiteral("Option4"), QStringLiteral("0")); });
    trap.line(132, [&] { m_folderGroup->setEnabled(m_chosenFolderOption->isChecked()); });
    trap.line(134, [&] { m_videoFormatBox->restore(); });
}

void MainWindow::restoreBoolean(QRadioButton* option, const QString& key, const QString& defaultValue)
{
    const std::optional<bool> value = SettingValue::toBoolean(m_settings.value(key, defaultValue));
    if (!value)
        throw AppError(QStringLiteral("Type mismatch"), 13);
    setOptionValue(option, *value);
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
    // The run sets and clears the busy flag itself.
    if (m_busy) {
        if (m_runClock.isValid() && m_runClock.elapsed() >= kCancelAfterMs)
            cancelRun();
        return;
    }
    m_cancel.reset();
    m_runClock.start();
    RunEnvironment environment = m_runEnvironment;
    environment.cancel = &m_cancel;
    VideoRun(runRequest(), *this, environment).run(m_busy);
    if (!m_closing)
        return;
    m_closing = false;
    if (m_endProgram)
        m_endProgram();
}

void MainWindow::cancelRun()
{
    if (m_busy)
        m_cancel.cancel();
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

// ---- option controls ----

void MainWindow::saveSlowOption()
{
    m_settings.save(QStringLiteral("Option1"), boolText(m_slowOption->isChecked()));
    m_settings.save(QStringLiteral("Option2"), boolText(m_fastOption->isChecked()));
}

void MainWindow::saveFastOption()
{
    saveSlowOption();
}

void MainWindow::saveChosenFolderOption()
{
    m_settings.save(QStringLiteral("Option3"), boolText(m_chosenFolderOption->isChecked()));
    m_settings.save(QStringLiteral("Option4"), boolText(m_firstPictureFolderOption->isChecked()));
    m_folderGroup->setEnabled(m_chosenFolderOption->isChecked());
}

void MainWindow::saveFirstPictureFolderOption()
{
    saveChosenFolderOption();
}

void MainWindow::saveSecondsPerPicture()
{
    m_settings.save(QStringLiteral("Text1"), m_secondsEdit->text());
}

void MainWindow::savePicturesPerSecond()
{
    m_settings.save(QStringLiteral("Text2"), m_picturesPerSecondEdit->text());
}

void MainWindow::saveOutputFolder()
{
    m_settings.save(QStringLiteral("Local Folder"), m_outputFolderEdit->text());
}

void MainWindow::saveQuality()
{
    m_qualityGroup->setTitle(QStringLiteral("Output Quality = ") + QString::number(m_qualitySlider->value()));
    m_settings.save(QStringLiteral("Quality"), QString::number(m_qualitySlider->value()));
}

// ---- what the run reads and how it reports ----

// Everything the run reads, as the controls show it now: the run works from this copy alone.
RunRequest MainWindow::runRequest() const
{
    RunRequest request;
    request.pictures = m_listView->texts();
    request.slow = m_slowOption->isChecked();
    request.secondsPerPicture = m_secondsEdit->text();
    request.picturesPerSecond = m_picturesPerSecondEdit->text();
    request.quality = m_qualitySlider->value();
    request.qualityMaximum = m_qualitySlider->maximum();
    request.saveToChosenFolder = m_chosenFolderOption->isChecked();
    request.saveBesideFirstPicture = m_firstPictureFolderOption->isChecked();
    request.outputFolder = m_outputFolderEdit->text();
    request.format = m_videoFormatBox->format();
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
    // Nobody is left to read it once the window was closed.
    if (m_closing)
        return;
    m_dialogs.messageBox(text, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

// The run has let go of the work folder and the controls are back. A finished video is offered at once: to
// open in the desktop's player or to show in the file manager.
void MainWindow::showOutcome(const RunOutcome& outcome)
{
    if (m_closing)
        return;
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

void MainWindow::yield()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainWindow::reportError(const QString& description, const QString& location, int line)
{
    if (m_closing)
        return;
    ErrorReport::show(m_dialogs, description, location, line);
}
