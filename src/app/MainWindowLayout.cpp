// SPDX-License-Identifier: MIT
// The main window's layout: its controls as designed, how they follow the window's size and the desktop's font, its
// place on the screen, its look and its tab order. The rest of the window is in MainWindow.cpp.
#include "app/MainWindow.h"
#include "app/WindowDesign.h"
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>

#include "app/PictureButton.h"
#include "app/TextProgressBar.h"
#include "app/VideoFormatBox.h"
#include "imagelist/ImageListView.h"

namespace WindowDesign {

QString startCaption()
{
    return QStringLiteral("&Start Creating MP4 File");
}

QString cancelCaption()
{
    return QStringLiteral("Cancel");
}

qreal layoutScale(qreal desktopPointSize, int roomHeight)
{
    const qreal byFont = desktopPointSize / kUsualDesktopPointSize;
    const qreal byScreen = qreal(roomHeight) / kSmallestSize.height();
    return qMax(1.0, qMin(byFont, byScreen));
}

QSize scaled(QSize size, qreal scale)
{
    return QSize(qRound(size.width() * scale), qRound(size.height() * scale));
}

QRect scaled(const QRect& rect, qreal scale)
{
    const int left = qRound(rect.left() * scale);
    const int top = qRound(rect.top() * scale);
    return QRect(left, top, qRound((rect.left() + rect.width()) * scale) - left,
                 qRound((rect.top() + rect.height()) * scale) - top);
}

QFont formFont(qreal scale)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9 * scale);
    f.setBold(true);
    return f;
}

QFont buttonFont(qreal scale)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(11.25 * scale);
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

constexpr int kDesignedColumnWidth = 433;
// The "Video size" row below the quality, in the layout's units: its frame as high as the quality's, and the gap
// between frames.
constexpr int kVideoRowTop = 6390;
constexpr int kVideoRowHeight = 795;
constexpr int kVideoRowShift = 870;
// The layout was drawn in units of which 15 make one pixel at 96 dots per inch; positions keep them, so they can be
// compared with the drawing.
constexpr double kDesignUnitsPerPixel = 15.0;

QRect designRect(int left, int top, int width, int height)
{
    return QRect(qRound(left / kDesignUnitsPerPixel), qRound(top / kDesignUnitsPerPixel),
                 qRound(width / kDesignUnitsPerPixel), qRound(height / kDesignUnitsPerPixel));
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

} // namespace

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
    m_videoFormatBox->setGeometry(designRect(120, kVideoRowTop, 7800, kVideoRowHeight));
    for (QWidget* w : std::initializer_list<QWidget*>{m_saveGroup, m_startButton, m_progressBar})
        w->move(w->x(), w->y() + qRound(kVideoRowShift / kDesignUnitsPerPixel));
}

void MainWindow::createListControls()
{
    m_helpButton = makeButton(this, "PushButton4", QStringLiteral("&Help"), designRect(120, 120, 7800, 405));

    m_listView = new ImageListView(this);
    m_listView->setGeometry(designRect(120, 630, 6840, 2295));
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_listTotal = makeLabel(this, "listTotal", QString(), designRect(120, 2940, 6840, 225));

    m_moveUpButton = makePictureButton(this, "PushButton3", QStringLiteral("Move &Up"),
                                       arrowIcon(QStringLiteral("move-up")), designRect(7065, 630, 855, 1200));
    m_moveDownButton = makePictureButton(this, "PushButton6", QStringLiteral("Move &Down"),
                                         arrowIcon(QStringLiteral("move-down")), designRect(7065, 1950, 855, 1200));
    m_addFilesButton =
        makeButton(this, "PushButton1", QStringLiteral("Add &Image Files"), designRect(120, 3250, 3840, 405));
    m_addFolderButton = makeButton(this, "PushButton5", QStringLiteral("Add &All Image Files In Folder"),
                                   designRect(4080, 3250, 3840, 405));
    m_clearButton = makeButton(this, "PushButton7", QStringLiteral("&Clear List"), designRect(120, 3760, 3840, 405));
    m_samplesButton = makeButton(this, "PushButton8", QStringLiteral("&Load Sample/Example Files"),
                                 designRect(4080, 3760, 3840, 405));
}

void MainWindow::createDelayControls()
{
    m_delayGroup = makeFrame(this, "Frame2", QStringLiteral("Delay between images"), designRect(120, 4215, 7800, 1230));
    m_slowOption =
        makeOption(m_delayGroup, "Option1", QStringLiteral("SLO&W - Pause n seconds between each image file: "),
                   designRect(240, 300, 4665, 285));
    m_secondsEdit = makeTextBox(m_delayGroup, "Text1", designRect(5160, 270, 1815, 345));
    m_slowHelpButton = makeButton(m_delayGroup, "PushButton9", QStringLiteral("?"), designRect(7080, 270, 480, 345));
    m_fastOption = makeOption(m_delayGroup, "Option2", QStringLiteral("&FAST - Show n image files per second:"),
                              designRect(240, 750, 4905, 285));
    m_picturesPerSecondEdit = makeTextBox(m_delayGroup, "Text2", designRect(5160, 720, 1815, 345));
    m_fastHelpButton = makeButton(m_delayGroup, "PushButton10", QStringLiteral("?"), designRect(7080, 720, 480, 345));
}

void MainWindow::createQualityControls()
{
    m_qualityGroup = makeFrame(this, "Frame3", QStringLiteral("Output Quality"), designRect(120, 5520, 7800, 795));
    m_minLabel = makeLabel(m_qualityGroup, "Label2", QStringLiteral("Min."), designRect(240, 300, 375, 195));
    m_qualitySlider = new QSlider(Qt::Horizontal, m_qualityGroup);
    m_qualitySlider->setObjectName(QStringLiteral("Slider1"));
    m_qualitySlider->setGeometry(designRect(570, 300, 6555, 315));
    m_qualitySlider->setRange(0, 100);
    m_qualitySlider->setSingleStep(1);
    m_qualitySlider->setPageStep(5);
    m_qualitySlider->setValue(75);
    m_maxLabel = makeLabel(m_qualityGroup, "Label3", QStringLiteral("Max."), designRect(7170, 300, 405, 225));
}

void MainWindow::createSaveControls()
{
    m_saveGroup = makeFrame(this, "Frame1", QStringLiteral("Save Option"), designRect(120, 6390, 7800, 1815));
    m_chosenFolderOption = makeOption(m_saveGroup, "Option3", QStringLiteral("Save &results to this folder:"),
                                      designRect(240, 300, 3615, 255));
    m_chosenFolderOption->setChecked(true);
    m_folderGroup = makeFrame(m_saveGroup, "Frame4", QString(), designRect(480, 510, 6840, 810));
    m_outputFolderEdit = makeTextBox(m_folderGroup, "Text3", designRect(240, 300, 5670, 345));
    m_browseButton = makeButton(m_folderGroup, "PushButton11", QStringLiteral("..."), designRect(6000, 300, 600, 345));
    m_firstPictureFolderOption =
        makeOption(m_saveGroup, "Option4", QStringLiteral("Save results in folder of &original file"),
                   designRect(240, 1410, 3615, 255));
}

void MainWindow::createRunControls()
{
    m_startButton = makeButton(this, "PushButton2", startCaption(), designRect(120, 8340, 7800, 405));

    m_progressBar = new TextProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setGeometry(designRect(120, 8865, 7800, 405));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setBarText(QStringLiteral("Progress Bar"));
}

// The places above are those of the usual desktop font; a larger one scales them (followDesktopFont). The video
// size row lays its lists out itself.
void MainWindow::recordDesign()
{
    for (QWidget* w : findChildren<QWidget*>()) {
        QWidget* container = w->parentWidget();
        if (!w->objectName().isEmpty() && !w->isWindow() && container != m_videoFormatBox &&
            (container == this || qobject_cast<QGroupBox*>(container)))
            m_design.insert(w, w->geometry());
    }
}

// At the start and whenever the desktop's font changes: every control's place, font and picture follow the scale
// of the layout for that font (nothing changes at the usual font). A window made larger or smaller by the user
// keeps that difference.
void MainWindow::followDesktopFont()
{
    const QScreen* screen = this->screen();
    const int roomHeight =
        screen ? screen->availableGeometry().height() - WindowPlacement::titleBarAllowance() : QWIDGETSIZE_MAX;
    const qreal scale = layoutScale(QFontInfo(QApplication::font()).pointSizeF(), roomHeight);
    if (scale == m_scale)
        return;
    const QSize userGrowth = size() - sizeHint();
    m_scale = scale;
    setFont(formFont(m_scale));
    for (auto it = m_design.cbegin(); it != m_design.cend(); ++it) {
        it.key()->setGeometry(scaled(it.value(), m_scale));
        if (auto* button = qobject_cast<QPushButton*>(it.key()))
            button->setFont(buttonFont(m_scale));
        if (auto* pictureButton = qobject_cast<PictureButton*>(it.key()))
            pictureButton->setIconSize(scaled(QSize(32, 32), m_scale));
    }
    m_videoFormatBox->setScale(m_scale);
    setMinimumSize(scaled(kSmallestSize, m_scale));
    resize(sizeHint() + userGrowth);
    placeControls();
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
    anchor(m_listTotal, 0, 1, 1, 1);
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
    m_anchors.append({w, left, top, right, bottom});
}

// Where the control sits at the designed size of the window, for the desktop's font.
QRect MainWindow::designedGeometry(const QWidget* w) const
{
    return scaled(m_design.value(const_cast<QWidget*>(w)), m_scale);
}

QSize MainWindow::designedSize(const QWidget* w) const
{
    if (w == this)
        return sizeHint();
    if (m_design.contains(const_cast<QWidget*>(w)))
        return designedGeometry(w).size();
    return w->size();
}

// Containers come before their controls in m_anchors, so each control reads its container's new size.
void MainWindow::placeControls()
{
    for (const Anchor& a : std::as_const(m_anchors)) {
        QWidget* container = a.widget->parentWidget();
        const QSize growth = container->size() - designedSize(container);
        const QRect d = designedGeometry(a.widget);
        const int left = d.left() + qRound(a.left * growth.width());
        const int right = d.left() + d.width() + qRound(a.right * growth.width());
        const int top = d.top() + qRound(a.top * growth.height());
        const int bottom = d.top() + d.height() + qRound(a.bottom * growth.height());
        a.widget->setGeometry(left, top, right - left, bottom - top);
    }
    fitArrowsBesideTheList();
    // Under half its designed height the list gives up its header line too, which keeps three rows in view.
    m_listView->setHeaderHidden(2 * m_listView->height() < designedSize(m_listView).height());
    // The column keeps its designed width plus what the list gained, so the list shows no more empty room
    // than it did.
    const int listGrowth = m_listView->width() - designedSize(m_listView).width();
    m_listView->setColumnWidth(0, qRound(kDesignedColumnWidth * m_scale) + qMax(0, listGrowth) -
                                      m_listView->durationColumnWidth());
}

// Below its designed height the list is shorter than the two arrows beside it: they share its height, keeping
// the gap between them, and show their pictures alone once their captions no longer fit.
void MainWindow::fitArrowsBesideTheList()
{
    // The line below the list belongs to it here: the arrows keep their height beside both.
    const QRect list = m_listView->geometry().united(m_listTotal->geometry());
    const QRect up = m_moveUpButton->geometry();
    const QRect down = m_moveDownButton->geometry();
    if (list.top() + list.height() >= down.top() + down.height())
        return;
    const int gap = down.top() - (up.top() + up.height());
    const int upHeight = (list.height() - gap) / 2;
    m_moveUpButton->setGeometry(up.left(), list.top(), up.width(), upHeight);
    m_moveDownButton->setGeometry(down.left(), list.top() + upHeight + gap, down.width(),
                                  list.height() - upHeight - gap);
}

QSize MainWindow::sizeHint() const
{
    return scaled(kDesignedSize, m_scale);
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
    for (QWidget* w : std::initializer_list<QWidget*>{m_saveGroup, m_delayGroup, m_qualityGroup, m_videoFormatBox,
                                                      m_folderGroup, m_slowOption, m_fastOption, m_chosenFolderOption,
                                                      m_firstPictureFolderOption, m_minLabel, m_maxLabel}) {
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
