// SPDX-License-Identifier: MIT
// The main window's layout: its controls in Qt's layouts, each asking for its designed size (DesignedItem) with the
// designed gaps between them, so that at the design font the window looks as drawn. The list alone takes what the
// window gains; below the designed size every row gives up room down to its compact height, the list keeping room
// for two rows of thumbnails as far as the screen holds that. Also the window's fonts, its look and its tab order.
// The rest of the window is in MainWindow.cpp.
#include "app/MainWindow.h"
#include "app/WindowDesign.h"
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpacerItem>

#include "app/DesignedItem.h"
#include "app/PictureButton.h"
#include "app/TextProgressBar.h"
#include "app/VideoFormatBox.h"
#include "imagelist/ImageListView.h"
#include "imagelist/ThumbnailDelegate.h"

namespace WindowDesign {

QString startCaption()
{
    return QStringLiteral("&Start Creating MP4 File");
}

QString cancelCaption()
{
    return QStringLiteral("Cancel");
}

qreal fontScale(qreal desktopPointSize)
{
    return qMax(1.0, desktopPointSize / kUsualDesktopPointSize);
}

QFont formFont(qreal scale)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(kFormPoints * scale);
    f.setBold(true);
    return f;
}

QFont buttonFont(qreal scale)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(kButtonPoints * scale);
    f.setBold(true);
    return f;
}

QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pictoreel-%1.png").arg(size), QSize(size, size));
    return icon;
}

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setBackgroundRole(QPalette::Window); // buttons, option buttons among them, fill with Button otherwise
    w->setAutoFillBackground(true);
}

} // namespace WindowDesign

using namespace WindowDesign;

namespace {

// The list's column as designed, in a list of the designed width.
constexpr int kDesignedColumnWidth = 433;
constexpr QSize kDesignedListSize(456, 169);
// Every gap of the window gives up all but this much on a small screen.
constexpr int kLeastGap = 1;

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

template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Buttons and bars may be made lower than designed, never taller; the width is the row's.
void mayShrink(QWidget* w)
{
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = named(new QPushButton(caption, parent), name);
    b->setFont(buttonFont());
    mayShrink(b);
    return b;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption)
{
    auto* g = named(new QGroupBox(caption, parent), name);
    mayShrink(g);
    return g;
}

QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QRadioButton(caption, parent), name);
}

QLineEdit* makeTextBox(QWidget* parent, const char* name)
{
    auto* box = named(new QLineEdit(parent), name);
    box->setMinimumWidth(60); // room for a delay or a short name, however narrow the window
    return box;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = named(new QLabel(caption, parent), name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

PictureButton* makePictureButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon)
{
    auto* b = named(new PictureButton(parent), name);
    b->setText(caption);
    b->setFont(buttonFont());
    b->setIcon(icon);
    b->setIconSize(QSize(32, 32));
    mayShrink(b);
    return b;
}

// A button's compact height: its caption and a few pixels, at the design font.
constexpr int kCompactButton = 20;

DesignedItem* button(QWidget* w, QSize designed)
{
    return new DesignedItem(w, designed, kButtonPoints, kCompactButton);
}

DesignedItem* control(QWidget* w, QSize designed, int compactHeight = 0)
{
    return new DesignedItem(w, designed, kFormPoints, compactHeight);
}

// The inside of a frame: its controls from the top, below the frame's caption.
QVBoxLayout* frameLayout(QGroupBox* frame, int spacing)
{
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 2, 8, 3);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The controls under their form names, from top to bottom, in the window's one column.
void MainWindow::createControls()
{
    createListControls();
    createDelayControls();
    createQualityControls();
    // The video's size sits with the quality, the other choice about the video itself.
    m_videoFormatBox = new VideoFormatBox(m_settings, m_dialogs, this);
    mayShrink(m_videoFormatBox);
    createSaveControls();
    createRunControls();
    layOutControls();
}

void MainWindow::createListControls()
{
    m_helpButton = makeButton(this, "PushButton4", QStringLiteral("&Help"));
    m_listView = new ImageListView(this);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_moveUpButton =
        makePictureButton(this, "PushButton3", QStringLiteral("Move &Up"), arrowIcon(QStringLiteral("move-up")));
    m_moveDownButton =
        makePictureButton(this, "PushButton6", QStringLiteral("Move &Down"), arrowIcon(QStringLiteral("move-down")));
    m_addFilesButton = makeButton(this, "PushButton1", QStringLiteral("Add &Image Files"));
    m_addFolderButton = makeButton(this, "PushButton5", QStringLiteral("Add &All Image Files In Folder"));
    m_clearButton = makeButton(this, "PushButton7", QStringLiteral("&Clear List"));
    m_samplesButton = makeButton(this, "PushButton8", QStringLiteral("&Load Sample/Example Files"));
}

void MainWindow::createDelayControls()
{
    m_delayGroup = makeFrame(this, "Frame2", QStringLiteral("Delay between images"));
    m_slowOption =
        makeOption(m_delayGroup, "Option1", QStringLiteral("SLO&W - Pause n seconds between each image file: "));
    m_secondsEdit = makeTextBox(m_delayGroup, "Text1");
    m_slowHelpButton = makeButton(m_delayGroup, "PushButton9", QStringLiteral("?"));
    m_fastOption = makeOption(m_delayGroup, "Option2", QStringLiteral("&FAST - Show n image files per second:"));
    m_picturesPerSecondEdit = makeTextBox(m_delayGroup, "Text2");
    m_fastHelpButton = makeButton(m_delayGroup, "PushButton10", QStringLiteral("?"));

    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(7);
    rows->setVerticalSpacing(4);
    rows->setColumnStretch(0, 1);
    rows->addWidget(m_slowOption, 0, 0);
    rows->addItem(control(m_secondsEdit, {121, 23}), 0, 1);
    rows->addItem(button(m_slowHelpButton, {32, 23}), 0, 2);
    rows->addWidget(m_fastOption, 1, 0);
    rows->addItem(control(m_picturesPerSecondEdit, {121, 23}), 1, 1);
    rows->addItem(button(m_fastHelpButton, {32, 23}), 1, 2);
    auto* inside = frameLayout(m_delayGroup, 0);
    inside->addLayout(rows);
    inside->addStretch(1);
}

void MainWindow::createQualityControls()
{
    m_qualityGroup = makeFrame(this, "Frame3", QStringLiteral("Output Quality"));
    m_minLabel = makeLabel(m_qualityGroup, "Label2", QStringLiteral("Min."));
    m_qualitySlider = named(new QSlider(Qt::Horizontal, m_qualityGroup), "Slider1");
    m_qualitySlider->setRange(0, 100);
    m_qualitySlider->setSingleStep(1);
    m_qualitySlider->setPageStep(5);
    m_qualitySlider->setValue(75);
    m_maxLabel = makeLabel(m_qualityGroup, "Label3", QStringLiteral("Max."));

    auto* row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(m_minLabel, 0, Qt::AlignTop);
    row->addWidget(m_qualitySlider, 1);
    row->addWidget(m_maxLabel, 0, Qt::AlignTop);
    auto* inside = frameLayout(m_qualityGroup, 0);
    inside->addLayout(row);
    inside->addStretch(1);
}

void MainWindow::createSaveControls()
{
    m_saveGroup = makeFrame(this, "Frame1", QStringLiteral("Save Option"));
    m_chosenFolderOption = makeOption(m_saveGroup, "Option3", QStringLiteral("Save &results to this folder:"));
    m_chosenFolderOption->setChecked(true);
    m_folderGroup = makeFrame(m_saveGroup, "Frame4", QString());
    m_outputFolderEdit = makeTextBox(m_folderGroup, "Text3");
    m_browseButton = makeButton(m_folderGroup, "PushButton11", QStringLiteral("..."));
    m_firstPictureFolderOption =
        makeOption(m_saveGroup, "Option4", QStringLiteral("Save results in folder of &original file"));
    m_videoNameLabel = named(new QLabel(QStringLiteral("Video &name:"), m_saveGroup), "VideoNameLabel");
    m_videoNameEdit = makeTextBox(m_saveGroup, "VideoName");
    m_videoNameEdit->setToolTip(QStringLiteral("The video's file name in the folder chosen below or beside the first "
                                               "picture; .mp4 is added when it has no such ending."));
    m_videoNameLabel->setBuddy(m_videoNameEdit);

    auto* folderRow = new QHBoxLayout(m_folderGroup);
    folderRow->setContentsMargins(8, 1, 8, 1);
    folderRow->setSpacing(6);
    folderRow->addItem(control(m_outputFolderEdit, {378, 23}));
    folderRow->addItem(button(m_browseButton, {40, 23}));

    auto* indented = new QHBoxLayout;
    indented->addSpacing(16);
    indented->addItem(control(m_folderGroup, {456, 54}));
    // The video's name shares the first row: it applies to both places.
    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(6);
    firstRow->addWidget(m_chosenFolderOption);
    firstRow->addStretch(1);
    firstRow->addWidget(m_videoNameLabel);
    firstRow->addItem(control(m_videoNameEdit, {140, 0}));
    auto* inside = frameLayout(m_saveGroup, 2);
    inside->addLayout(firstRow);
    inside->addLayout(indented);
    inside->addWidget(m_firstPictureFolderOption);
    inside->addStretch(1);
}

void MainWindow::createRunControls()
{
    m_startButton = makeButton(this, "PushButton2", startCaption());
    m_progressBar = named(new TextProgressBar(this), "ProgressBar1");
    mayShrink(m_progressBar);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
}

// The window's column, with the gaps of the design between its rows.
void MainWindow::layOutControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 3, 8, 3);
    column->setSpacing(kLeastGap);
    auto gap = [&](int designed) {
        auto* spacer = new QSpacerItem(0, designed - kLeastGap, QSizePolicy::Minimum, QSizePolicy::Maximum);
        m_gaps.append({spacer, designed - kLeastGap});
        column->addSpacerItem(spacer);
    };
    gap(5 + kLeastGap); // 8 above Help
    column->addItem(button(m_helpButton, {520, 27}));
    gap(7);

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(8);
    arrows->addItem(button(m_moveUpButton, {57, 80}));
    arrows->addItem(button(m_moveDownButton, {57, 80}));
    arrows->addStretch(1); // they keep to the top of a taller list
    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(7);
    listRow->addItem(control(m_listView, kDesignedListSize));
    listRow->addLayout(arrows);
    column->addLayout(listRow, 1);
    gap(6);

    for (auto [left, right] : {std::pair{m_addFilesButton, m_addFolderButton}, {m_clearButton, m_samplesButton}}) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(8);
        pair->addItem(button(left, {256, 27}));
        pair->addItem(button(right, {256, 27}));
        column->addLayout(pair);
        if (left == m_addFilesButton)
            gap(7);
    }
    gap(3);
    column->addItem(control(m_delayGroup, {520, 82}));
    gap(5);
    column->addItem(control(m_qualityGroup, {520, 53}));
    gap(5);
    column->addItem(control(m_videoFormatBox, {520, 53}));
    gap(5);
    column->addItem(control(m_saveGroup, {520, 121}));
    gap(9);
    column->addItem(button(m_startButton, {520, 27}));
    gap(8);
    column->addItem(control(m_progressBar, {520, 27}, 16));
    gap(4 + kLeastGap); // 7 below the bar
}

// At the start and whenever the desktop's font changes: the window's fonts follow it (nothing changes at the usual
// font), its layouts grow the controls around them, and a window made larger or smaller by the user keeps that
// difference.
void MainWindow::followDesktopFont()
{
    const qreal scale = fontScale(QFontInfo(QApplication::font()).pointSizeF());
    if (scale == m_fontScale && m_gapsScaled)
        return;
    const QSize userGrowth = isVisible() ? size() - sizeHint() : QSize();
    m_fontScale = scale;
    m_gapsScaled = true;
    setFont(formFont(scale));
    m_listView->setFont(formFont(scale));
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->window() == this)
            b->setFont(buttonFont(scale));
    }
    for (QPushButton* arrow : {m_moveUpButton, m_moveDownButton})
        arrow->setIconSize(QSize(qRound(32 * scale), qRound(32 * scale)));
    for (const auto& [spacer, designed] : std::as_const(m_gaps))
        spacer->changeSize(0, qRound(designed * scale), QSizePolicy::Minimum, QSizePolicy::Maximum);
    layout()->invalidate();
    fitListToScreen();
    resize(sizeHint() + userGrowth);
}

// The list keeps room for two rows of thumbnails (five and more of paths) where the screen's free area holds that
// with every other control at its compact height; on a lower screen it gives up what the others need.
void MainWindow::fitListToScreen()
{
    const QFontMetrics rows(m_listView->font());
    const int frame = 2 * m_listView->frameWidth() + m_listView->header()->sizeHint().height();
    const int roomy =
        frame + qMax(5 * (rows.height() + 4), 2 * (ThumbnailDelegate::kEdge + 2 * ThumbnailDelegate::kMargin));
    const int least = frame + 2 * (rows.height() + 4);
    // activate() works the nested layouts out afresh; invalidate() alone would leave their sizes as they were.
    // From the least, so the window's minimum never passes the room on the way.
    m_listView->setMinimumHeight(least);
    layout()->activate();
    const QScreen* screen = this->screen();
    const int room = screen ? screen->availableGeometry().height() - WindowPlacement::titleBarAllowance() : 0;
    const int spare = room - layout()->totalMinimumSize().height();
    m_listView->setMinimumHeight(least + qBound(0, spare, roomy - least));
    layout()->activate();
}

// The column keeps its designed width plus what the list gained, so the list shows no more empty room than it did.
// Lower than two rows of thumbnails with its header, the list gives up the header line.
void MainWindow::fitColumn()
{
    const int twoThumbnailRows = 2 * (ThumbnailDelegate::kEdge + 2 * ThumbnailDelegate::kMargin);
    m_listView->setHeaderHidden(m_listView->height() - 2 * m_listView->frameWidth() <
                                twoThumbnailRows + m_listView->header()->sizeHint().height());
    const int designedWidth = qRound(kDesignedListSize.width() * m_fontScale);
    m_listView->setColumnWidth(0, qRound(kDesignedColumnWidth * m_fontScale) +
                                      qMax(0, m_listView->width() - designedWidth));
}

// The desktop changed its font, or switched its scheme (light to dark or back): the layout and the design's panels
// follow.
bool MainWindow::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ApplicationFontChange)
        followDesktopFont();
    if (event->type() == QEvent::ApplicationPaletteChange) {
        setDesignLook();
        if (m_skinned)
            applySkin();
    }
    return handled;
}

void MainWindow::restorePlace()
{
    fitListToScreen();
    resize(sizeHint());
    WindowPlacement::restore(*this, m_settings);
}

// The form as designed: a button-face window with white frames, labels and option buttons. Under a dark desktop
// scheme the parts the design paints white take the scheme's base colour (that of its lists and text boxes) and
// keep its text colours, so the window reads as one scheme.
void MainWindow::setDesignLook()
{
    const QPalette desktop = QApplication::palette(this);
    setBackground(this, desktop.color(QPalette::Button));
    const bool dark = desktop.color(QPalette::Window).lightness() < desktop.color(QPalette::WindowText).lightness();
    const QPalette panels = dark ? QPalette() : designPalette(desktop); // an empty palette: the desktop's
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_saveGroup, m_delayGroup, m_qualityGroup, m_videoFormatBox, m_folderGroup, m_slowOption, m_fastOption,
             m_chosenFolderOption, m_firstPictureFolderOption, m_minLabel, m_maxLabel, m_videoNameLabel}) {
        w->setPalette(panels);
        setBackground(w, dark ? desktop.color(QPalette::Base) : QColor(Qt::white));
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
        m_videoFormatBox->rateChoice(),
        m_chosenFolderOption,
        m_videoNameEdit,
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
