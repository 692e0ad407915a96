/*
 * Builds the main window from fixed positions in twips: the constructor creates the controls,
 * paints the design look, chains the tab order, starts watching pointer movement, then makes the
 * list controller and connects every control to its handler. Most handlers either save the
 * control's value through SettingsStore or hand the work to ImageListController, Dialogs or a
 * fresh VideoRun. Form_Load, which the constructor does not call, applies an optional skin and
 * hand cursor and restores the controls from settings, each step under an ErrorTrap. The window
 * also serves the run: it answers the run's questions about the options and list, and shows its
 * progress, messages and errors. m_pointer holds the window-wide pointer (Default, Hand or Busy);
 * while it is Busy, hovering never changes it.
 */
#include "Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ApplicationTitle.h"
#include "DesktopFolder.h"
#include "Dialogs.h"
#include "ErrorReport.h"
#include "HandCursor.h"
#include "ImageListController.h"
#include "ImageListView.h"
#include "PictureButton.h"
#include "SettingsStore.h"
#include "SkinFile.h"
#include "TextProgressBar.h"
#include "VideoRun.h"

namespace {

const QString kProductName = QStringLiteral("Pictoreel");
// Appended to the first help message.
const QString kContactPage = QStringLiteral("https://velmora.example/contact");
// Opened in the browser only when the second help message is answered Yes.
const QString kPlayerSearch =
    QStringLiteral("https://duckduckgo.com/?q=MPC-HC+Media+Player+Classic+Home+Cinema+download");

// Positions are kept in twips, as the layout was drawn: 15 twips make one pixel at 96 dots per inch.
QRect twips(int left, int top, int width, int height)
{
    // Each value is divided by 15 and rounded. twips(120, 630, 6840, 2535) gives 8, 42, 456, 169
    // pixels, and a top of 3250 gives 216.67, rounded to 217.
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
    // Buttons get a larger font than the form's 9 points. Each button sets it itself, so it
    // replaces the form font that children would otherwise inherit.
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(11.25);
    f.setBold(true);
    return f;
}

QString boolText(bool value)
{
    // Options are saved as the words True and False, but Form_Load's defaults are "1" and "0", so
    // SettingValue::toBoolean is handed both forms.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QIcon programIcon()
{
    QIcon icon;
    // Each size comes from its own file in the Qt resources, so the window system can pick the
    // closest size instead of scaling one picture.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/pictoreel-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Puts a value into an option button the way the form's own option buttons take it: selecting raises the
// button's click; clearing removes the selection without a click and may leave the group with none.
void setOptionValue(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
    } else if (option->isChecked()) {
        // While auto-exclusivity is on, Qt will not uncheck a checked radio button directly.
        // Turning it off for this one call lets the selection be cleared. Only toggled(false) is
        // emitted, which the click wiring ignores.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setBackgroundRole(QPalette::Window); // buttons, option buttons among them, fill with Button otherwise
    // Without auto-fill, the palette's Window colour would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

} // namespace

Form1::Form1(Dialogs& dialogs, SettingsStore& settings, QString programFolder, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_settings(settings), m_programFolder(std::move(programFolder)),
      m_endProgram([] {
          std::fflush(nullptr);
          std::_Exit(0);
      })
{
    setObjectName(QStringLiteral("Form1"));
    setFont(formFont());
    setFixedSize(536, 625);
    // createControls must come first, because every later step uses the control pointers it fills
    // in. watchPointerEvents must come after it, so it can record the cursors the controls already
    // have.
    createControls();
    setDesignLook();
    setTabOrderFromTable();
    watchPointerEvents();

    // Made after the controls, because it takes the list view by reference; the window itself is
    // handed over twice.
    m_listController = new ImageListController(*m_listView1, m_dialogs, m_settings, *this, *this, this);

    // Each button's click goes to the handler with the same number.
    connect(m_pushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_pushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_pushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_pushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_pushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_pushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_pushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(m_pushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(m_pushButton9, &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(m_pushButton10, &QPushButton::clicked, this, &Form1::PushButton10_Click);
    connect(m_pushButton11, &QPushButton::clicked, this, &Form1::PushButton11_Click);
    // An option button's click is its becoming selected, by the user or by code.
    auto onSelected = [this](QRadioButton* option, void (Form1::*handler)()) {
        // toggled fires both when a button becomes selected and when another in its group is
        // cleared. Only the true edge runs the handler, so selecting Option2 runs Option2_Click
        // once and never Option1_Click.
        connect(option, &QRadioButton::toggled, this, [this, handler](bool on) {
            if (on)
                (this->*handler)();
        });
    };
    onSelected(m_option1, &Form1::Option1_Click);
    onSelected(m_option2, &Form1::Option2_Click);
    onSelected(m_option3, &Form1::Option3_Click);
    onSelected(m_option4, &Form1::Option4_Click);
    // textChanged also fires for setText from code, so each value Form_Load restores into Text1 to
    // Text3 is saved straight back.
    connect(m_text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(m_text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(m_text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
    // Connected after createControls set 75, so that first value is not saved. Later, setValue
    // emits only when the value actually changes.
    connect(m_slider1, &QSlider::valueChanged, this, &Form1::Slider1_Change);
}

Form1::~Form1() = default;

void Form1::setEndProgram(std::function<void()> endProgram)
{
    // Replaces the action that closeEvent runs.
    m_endProgram = std::move(endProgram);
}

void Form1::setRunEnvironment(const RunEnvironment& environment)
{
    // Kept by value and read only when a run starts, so a change takes effect from the next click
    // of the start button.
    m_runEnvironment = environment;
}

void Form1::createControls()
{
    // Each helper gives the control an object name equal to its field's name. The geometry is
    // relative to the parent passed, which is the window or a frame.
    auto button = [this](QWidget* parent, const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setFont(buttonFont());
        b->setGeometry(geometry);
        return b;
    };
    auto pictureButton = [this](const char* name, const QString& caption, const QString& picture, QRect geometry) {
        auto* b = new PictureButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setFont(buttonFont());
        b->setIcon(QIcon(picture));
        b->setIconSize(QSize(32, 32));
        b->setGeometry(geometry);
        return b;
    };
    auto frame = [](QWidget* parent, const char* name, const QString& caption, QRect geometry) {
        auto* f = new QGroupBox(caption, parent);
        f->setObjectName(QLatin1String(name));
        f->setGeometry(geometry);
        return f;
    };
    auto option = [](QWidget* parent, const char* name, const QString& caption, QRect geometry) {
        auto* o = new QRadioButton(caption, parent);
        o->setObjectName(QLatin1String(name));
        o->setGeometry(geometry);
        return o;
    };
    auto textBox = [](QWidget* parent, const char* name, QRect geometry) {
        auto* t = new QLineEdit(parent);
        t->setObjectName(QLatin1String(name));
        t->setGeometry(geometry);
        return t;
    };
    auto label = [](QWidget* parent, const char* name, const QString& caption, QRect geometry) {
        auto* l = new QLabel(caption, parent);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };

    // A full-width help button at the top of the window.
    m_pushButton4 = button(this, "PushButton4", QStringLiteral("Help"), twips(120, 120, 7800, 405));

    m_listView1 = new ImageListView(this);
    m_listView1->setGeometry(twips(120, 630, 6840, 2535));
    m_listView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The move buttons show a 32-pixel picture with their caption.
    m_pushButton3 = pictureButton("PushButton3", QStringLiteral("Move Up"), QStringLiteral(":/pictures/move-up.png"),
                                  twips(7065, 630, 855, 1200));
    m_pushButton6 = pictureButton("PushButton6", QStringLiteral("Move Down"),
                                  QStringLiteral(":/pictures/move-down.png"), twips(7065, 1950, 855, 1200));
    m_pushButton1 = button(this, "PushButton1", QStringLiteral("Add Image Files"), twips(120, 3250, 3840, 405));
    m_pushButton5 =
        button(this, "PushButton5", QStringLiteral("Add All Image Files In Folder"), twips(4080, 3250, 3840, 405));
    m_pushButton7 = button(this, "PushButton7", QStringLiteral("Clear List"), twips(120, 3760, 3840, 405));
    m_pushButton8 =
        button(this, "PushButton8", QStringLiteral("Load Sample/Example Files"), twips(4080, 3760, 3840, 405));

    // Controls inside a frame are measured from the frame's corner, not the window's: Option1 at
    // 240, 300 lands at pixel 16, 20 inside Frame2.
    m_frame2 = frame(this, "Frame2", QStringLiteral("Delay between images"), twips(120, 4215, 7800, 1230));
    m_option1 = option(m_frame2, "Option1", QStringLiteral("SLOW - Pause n seconds between each image file: "),
                       twips(240, 300, 4665, 285));
    m_text1 = textBox(m_frame2, "Text1", twips(5160, 270, 1815, 345));
    m_pushButton9 = button(m_frame2, "PushButton9", QStringLiteral("?"), twips(7080, 270, 480, 345));
    m_option2 = option(m_frame2, "Option2", QStringLiteral("FAST - Show n image files per second:"),
                       twips(240, 750, 4905, 285));
    m_text2 = textBox(m_frame2, "Text2", twips(5160, 720, 1815, 345));
    m_pushButton10 = button(m_frame2, "PushButton10", QStringLiteral("?"), twips(7080, 720, 480, 345));

    m_frame3 = frame(this, "Frame3", QStringLiteral("Output Quality"), twips(120, 5520, 7800, 795));
    m_label2 = label(m_frame3, "Label2", QStringLiteral("Min."), twips(240, 300, 375, 195));
    m_slider1 = new QSlider(Qt::Horizontal, m_frame3);
    m_slider1->setObjectName(QStringLiteral("Slider1"));
    m_slider1->setGeometry(twips(570, 300, 6555, 315));
    // A quality from 0 to 100, starting at 75, the same default Form_Load uses.
    m_slider1->setRange(0, 100);
    m_slider1->setSingleStep(1);
    m_slider1->setPageStep(5);
    m_slider1->setValue(75);
    m_label3 = label(m_frame3, "Label3", QStringLiteral("Max."), twips(7170, 300, 405, 225));

    m_frame1 = frame(this, "Frame1", QStringLiteral("Save Option"), twips(120, 6390, 7800, 1815));
    m_option3 = option(m_frame1, "Option3", QStringLiteral("Save results to this folder:"), twips(240, 300, 3615, 255));
    // Selected before any signal is connected, so this default is neither saved nor runs
    // Option3_Click.
    m_option3->setChecked(true);
    // The untitled frame groups Text3 and its browse button, so Option3 can enable or disable them
    // together.
    m_frame4 = frame(m_frame1, "Frame4", QString(), twips(480, 510, 6840, 810));
    m_text3 = textBox(m_frame4, "Text3", twips(240, 300, 5670, 345));
    m_pushButton11 = button(m_frame4, "PushButton11", QStringLiteral("..."), twips(6000, 300, 600, 345));
    m_option4 = option(m_frame1, "Option4", QStringLiteral("Save results in folder of original file"),
                       twips(240, 1410, 3615, 255));

    m_pushButton2 = button(this, "PushButton2", QStringLiteral("Start Creating MP4 File"), twips(120, 8340, 7800, 405));

    m_progressBar1 = new TextProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->setGeometry(twips(120, 8865, 7800, 405));
    m_progressBar1->setRange(0, 100);
    m_progressBar1->setValue(0);
    // The bar shows this caption until a run sets its own text.
    m_progressBar1->setBarText(QStringLiteral("Progress Bar"));
}

// The form as designed: a button-face window with white frames, labels and option buttons.
void Form1::setDesignLook()
{
    // The window takes its palette's button colour; the frames, option buttons and labels are
    // painted white.
    setBackground(this, palette().color(QPalette::Button));
    for (QWidget* w : std::initializer_list<QWidget*>{m_frame1, m_frame2, m_frame3, m_frame4, m_option1, m_option2,
                                                      m_option3, m_option4, m_label2, m_label3})
        setBackground(w, Qt::white);
}

void Form1::setTabOrderFromTable()
{
    // Only the order of the array counts; the numbers beside the controls are never read.
    const std::pair<int, QWidget*> order[] = {
        {0, m_listView1},    {1, m_pushButton1},   {2, m_pushButton5},  {3, m_pushButton7}, {4, m_pushButton2},
        {5, m_pushButton3},  {6, m_pushButton6},   {7, m_progressBar1}, {8, m_pushButton8}, {9, m_frame2},
        {10, m_text1},       {15, m_pushButton4},  {16, m_option1},     {17, m_text2},      {18, m_option2},
        {19, m_pushButton9}, {20, m_pushButton10}, {21, m_frame3},      {22, m_slider1},    {23, m_label3},
        {24, m_label2},      {25, m_frame1},       {26, m_option4},     {27, m_option3},    {28, m_frame4},
        {29, m_text3},       {30, m_pushButton11},
    };
    QWidget* previous = nullptr;
    for (const auto& [index, w] : order) {
        Q_UNUSED(index);
        // Controls that take no focus, which by default includes labels and frames, are skipped,
        // and the chain links the controls on either side of them directly.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

void Form1::watchPointerEvents()
{
    // With tracking on, MouseMove arrives even when no mouse button is held.
    setMouseTracking(true);
    // The list view's viewport is watched as well, because the list's mouse events are delivered
    // to the viewport.
    const QList<QWidget*> watched = {
        m_pushButton1, m_pushButton2, m_pushButton3, m_pushButton4,  m_pushButton5,  m_pushButton6,
        m_pushButton7, m_pushButton8, m_pushButton9, m_pushButton10, m_pushButton11, m_frame1,
        m_frame2,      m_frame3,      m_frame4,      m_text1,        m_listView1,    m_listView1->viewport()};
    for (QWidget* w : watched) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
    // Cursors that controls set for themselves are recorded now, before any window-wide pointer
    // overwrites them, so applyPointer can give them back.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->testAttribute(Qt::WA_SetCursor))
            m_ownCursors.insert(w, w->cursor());
    }
}

// A movement that a control ignores travels on to its parent; only a movement over the surface itself, not
// over one of its controls, resets the pointer.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        auto* w = static_cast<QWidget*>(watched);
        // Any push button shows the hand. Any other watched control resets the pointer only where
        // no child of its own lies under the mouse.
        if (qobject_cast<QPushButton*>(w))
            pointerOverButton();
        else if (!w->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            pointerOverSurface();
    }
    // The base class returns false here, so the control still gets the event.
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Only the bare window surface resets the pointer; movement over a control is handled by that
    // control's filter.
    if (!childAt(event->position().toPoint()))
        pointerOverSurface();
    QWidget::mouseMoveEvent(event);
}

void Form1::pointerOverButton()
{
    // While the wait pointer shows, hovering changes nothing; only a direct setPointer call leaves
    // Busy.
    if (m_pointer != WindowPointer::Busy)
        setPointer(WindowPointer::Hand);
}

void Form1::pointerOverSurface()
{
    if (m_pointer != WindowPointer::Busy)
        setPointer(WindowPointer::Default);
}

void Form1::setPointer(WindowPointer pointer)
{
    // Returning early on the same state keeps the many mouse moves from walking every child
    // widget.
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    applyPointer();
}

// The window's pointer covers the whole window, its controls included; `default` gives every control back
// its own pointer.
void Form1::applyPointer()
{
    // Children that belong to another top-level window, such as a dialog parented here, are
    // skipped in both branches.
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
    // m_handCursor is the hand that Form_Load may have loaded from HAND-M.CUR.
    const QCursor cursor = m_pointer == WindowPointer::Busy ? QCursor(Qt::WaitCursor) : m_handCursor;
    setCursor(cursor);
    for (QWidget* w : children) {
        if (w->window() == this)
            w->setCursor(cursor);
    }
}

void Form1::closeEvent(QCloseEvent* event)
{
    // The close is always accepted, and then the end action runs; the default action does not
    // return.
    event->accept();
    if (m_endProgram)
        m_endProgram();
}

// ---- start-up ----

void Form1::Form_Load()
{
    // Each step is passed to trap.line under its own number, so an AppError thrown in one step is
    // handed to the trap with that step's number.
    ErrorTrap trap(*this, ErrorReport::formLocation(QStringLiteral("Form_Load")));
    trap.line(100, [&] { ApplySkin(); });
    trap.line(102, [&] {
        // If the file is missing or cannot be loaded, the hand cursor stays as it was.
        const QString cursorFile = m_programFolder + QStringLiteral("/HAND-M.CUR");
        if (QFileInfo(cursorFile).isFile()) {
            if (const std::optional<QCursor> hand = loadCursorFile(cursorFile))
                m_handCursor = *hand;
        }
    });
    trap.line(104, [&] {
        // Sample files are recorded only when Snapshot reads empty, and empty is also the default
        // when it was never stored.
        if (m_settings.GetSetting(QStringLiteral("Snapshot"), QString()).isEmpty())
            m_listController->recordSampleFiles();
    });
    trap.line(106, [&] { setWindowTitle(kProductName); });
    trap.line(108, [&] { setWindowIcon(programIcon()); });
    // fromProductName returns the product name whole, because it has no space.
    trap.line(110, [&] { SetApplicationTitle(); });
    trap.line(112, [&] { m_listView1->setUpColumn(); });
    // The defaults 3 and 1 match the advice in the help messages for the two "?" buttons.
    trap.line(114, [&] { m_text1->setText(m_settings.GetSetting(QStringLiteral("Text1"), QStringLiteral("3"))); });
    trap.line(116, [&] { m_text2->setText(m_settings.GetSetting(QStringLiteral("Text2"), QStringLiteral("1"))); });
    // Neither SLOW nor FAST starts out selected. A stored False only clears an option that is
    // selected, so if both are stored as False the group ends up with none selected.
    trap.line(118, [&] { restoreBoolean(m_option1, QStringLiteral("Option1"), QStringLiteral("1")); });
    trap.line(120, [&] { restoreBoolean(m_option2, QStringLiteral("Option2"), QStringLiteral("0")); });
    trap.line(122, [&] {
        // The desktop is looked for only when no folder was ever stored, so a stored folder is never lost
        // to a missing desktop.
        const QString key = QStringLiteral("Local Folder");
        m_text3->setText(m_settings.HasSetting(key) ? m_settings.GetSetting(key, QString()) : DesktopFolder());
    });
    trap.line(124, [&] {
        // An out-of-range quality, such as 150, is refused with error 380, because setValue would
        // quietly clamp it to 100; the slider keeps 75.
        const int quality =
            SettingValue::toWholeNumber(m_settings.GetSetting(QStringLiteral("Quality"), QStringLiteral("75")));
        if (quality < m_slider1->minimum() || quality > m_slider1->maximum())
            throw AppError(QStringLiteral("Invalid property value"), 380);
        m_slider1->setValue(quality);
    });
    trap.line(126,
              [&] { m_frame3->setTitle(QStringLiteral("Output Quality = ") + QString::number(m_slider1->value())); });
    trap.line(128, [&] { restoreBoolean(m_option3, QStringLiteral("Option3"), QStringLiteral("1")); });
    trap.line(130, [&] { restoreBoolean(m_option4, QStringLiteral("Option4"), QStringLiteral("0")); });
    // Needed because Option3 starts out selected, so restoring it as selected emits no toggled and
    // Option3_Click never runs to set this.
    trap.line(132, [&] { m_frame4->setEnabled(m_option3->isChecked()); });
}

void Form1::restoreBoolean(QRadioButton* option, const QString& key, const QString& defaultValue)
{
    // An unreadable value throws Type mismatch (13) before the option is touched.
    const std::optional<bool> value = SettingValue::toBoolean(m_settings.GetSetting(key, defaultValue));
    if (!value)
        throw AppError(QStringLiteral("Type mismatch"), 13);
    // Selecting the option runs its click handler, which saves both options of its pair at once.
    setOptionValue(option, *value);
}

void Form1::ApplySkin()
{
    // Without this file, the design look stays as it is.
    const QString skinFile = m_programFolder + QStringLiteral("/x/o.cjs");
    if (!QFileInfo::exists(skinFile))
        return;
    // The white design backgrounds of option buttons, check boxes, frames and labels return to the
    // button face before the file is read and applied.
    const QColor buttonFace = palette().color(QPalette::Button);
    setBackground(this, buttonFace);
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->window() == this && (w->inherits("QRadioButton") || w->inherits("QCheckBox") ||
                                    w->inherits("QGroupBox") || w->inherits("QLabel")))
            setBackground(w, buttonFace);
    }
    SkinFile::apply(*this, SkinFile::read(skinFile));
}

void Form1::SetApplicationTitle()
{
    ApplicationTitle::set(ApplicationTitle::fromProductName(kProductName));
}

// ---- buttons ----

void Form1::PushButton1_Click()
{
    m_listController->addImageFiles();
}

void Form1::PushButton2_Click()
{
    // The run sets and clears the busy flag itself and turns a second start away while it is set.
    VideoRun(*this, *this, m_runEnvironment).PushButton2_Click(m_busy);
}

void Form1::PushButton3_Click()
{
    m_listController->moveUp();
}

void Form1::PushButton4_Click()
{
    ErrorTrap trap(*this, ErrorReport::formLocation(QStringLiteral("PushButton4_Click")));
    // Blank lines between the paragraphs of each message.
    const QString twoBreaks = QStringLiteral("\r\n\r\n");
    trap.line(100, [&] {
        m_dialogs.messageBox(QStringLiteral("The video looks much better if the pictures have the same or similar "
                                            "dimensions (height and width).") +
                                 twoBreaks + QStringLiteral("Questions? Please contact Team Velmora at ") +
                                 kContactPage,
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
    // Starts at No, so if the question step fails the browser is never opened.
    Dialogs::Answer answer = Dialogs::Answer::No;
    trap.line(102, [&] {
        answer = m_dialogs.messageBox(
            QStringLiteral("The output videos do not play well with Windows Media Player.") + twoBreaks +
                QStringLiteral("However, they do play well with Media Player Classic - Home Cinema. It is strongly "
                               "recommended that you download and use MPC-HC with the video files created with this "
                               "software.") +
                twoBreaks + QStringLiteral("Would you like to open this website in your browser so you can see?"),
            QString(), Dialogs::Buttons::YesNo, Dialogs::Icon::None);
    });
    trap.line(104, [&] {
        if (answer == Dialogs::Answer::Yes)
            m_dialogs.openUrl(kPlayerSearch);
    });
}

void Form1::PushButton5_Click()
{
    m_listController->addFolder();
}

void Form1::PushButton6_Click()
{
    m_listController->moveDown();
}

void Form1::PushButton7_Click()
{
    m_listController->clearList();
}

void Form1::PushButton8_Click()
{
    m_listController->loadSampleFiles();
}

void Form1::PushButton9_Click()
{
    ErrorTrap trap(*this, ErrorReport::formLocation(QStringLiteral("PushButton9_Click")));
    trap.line(100, [&] {
        m_dialogs.messageBox(QStringLiteral("It is recommended that you start with a higher number like 3 (rather "
                                            "than 1) so there is time to view the images in video player."),
                             QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

void Form1::PushButton10_Click()
{
    ErrorTrap trap(*this, ErrorReport::formLocation(QStringLiteral("PushButton10_Click")));
    trap.line(100, [&] {
        m_dialogs.messageBox(
            QStringLiteral("Because images are displayed quickly, it may not display all the images in Windows Media "
                           "Player (for example) but may display fine in other video players. You may need to add "
                           "some extra images to the file list to get the desired result."),
            QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
    });
}

void Form1::PushButton11_Click()
{
    ErrorTrap trap(*this, ErrorReport::formLocation(QStringLiteral("PushButton11_Click")));
    QString startFolder;
    QString picked;
    // The folder last picked here is offered as the picker's starting point.
    trap.line(100, [&] { startFolder = m_settings.GetSetting(QStringLiteral("LastFolderDot"), QString()); });
    trap.line(102, [&] { picked = m_dialogs.pickFolder(QStringLiteral("Please select folder:"), startFolder); });
    // An empty result leaves Text3 and the stored folder unchanged.
    if (picked.isEmpty()) // line 104
        return;
    trap.line(106, [&] { m_settings.SaveSetting(QStringLiteral("LastFolderDot"), picked); });
    // "/data/pics" becomes "/data/pics/". setText then fires Text3_Change, which saves it as Local
    // Folder.
    trap.line(108, [&] { m_text3->setText(picked.endsWith(QLatin1Char('/')) ? picked : picked + QLatin1Char('/')); });
}

// ---- option controls ----

void Form1::Option1_Click()
{
    // Both options are saved, because selecting one clears the other. Option2_Click shares this
    // body.
    m_settings.SaveSetting(QStringLiteral("Option1"), boolText(m_option1->isChecked()));
    m_settings.SaveSetting(QStringLiteral("Option2"), boolText(m_option2->isChecked()));
}

void Form1::Option2_Click()
{
    Option1_Click();
}

void Form1::Option3_Click()
{
    m_settings.SaveSetting(QStringLiteral("Option3"), boolText(m_option3->isChecked()));
    m_settings.SaveSetting(QStringLiteral("Option4"), boolText(m_option4->isChecked()));
    // The folder box is usable only while "this folder" is the chosen save option.
    m_frame4->setEnabled(m_option3->isChecked());
}

void Form1::Option4_Click()
{
    Option3_Click();
}

void Form1::Text1_Change()
{
    // Saved on every edit, without any check of the value.
    m_settings.SaveSetting(QStringLiteral("Text1"), m_text1->text());
}

void Form1::Text2_Change()
{
    m_settings.SaveSetting(QStringLiteral("Text2"), m_text2->text());
}

void Form1::Text3_Change()
{
    m_settings.SaveSetting(QStringLiteral("Local Folder"), m_text3->text());
}

void Form1::Slider1_Change()
{
    m_frame3->setTitle(QStringLiteral("Output Quality = ") + QString::number(m_slider1->value()));
    // The title and the stored quality always move together.
    m_settings.SaveSetting(QStringLiteral("Quality"), QString::number(m_slider1->value()));
}

// ---- what the run reads and how it reports ----

bool Form1::slowSelected() const
{
    // Returns false both when FAST is chosen and when neither option is selected.
    return m_option1->isChecked();
}

QString Form1::text1() const
{
    return m_text1->text();
}

QString Form1::text2() const
{
    return m_text2->text();
}

QString Form1::text3() const
{
    return m_text3->text();
}

bool Form1::option3Selected() const
{
    return m_option3->isChecked();
}

bool Form1::option4Selected() const
{
    return m_option4->isChecked();
}

int Form1::sliderValue() const
{
    return m_slider1->value();
}

int Form1::sliderMaximum() const
{
    return m_slider1->maximum();
}

int Form1::listCount() const
{
    return m_listView1->count();
}

QString Form1::listText(int position) const
{
    return m_listView1->textAt(position);
}

// The run reports its progress through these, and can read back what it last set.
void Form1::setProgressValue(int value)
{
    m_progressBar1->setValue(value);
}

int Form1::progressValue() const
{
    return m_progressBar1->value();
}

void Form1::setProgressText(const QString& text)
{
    m_progressBar1->setBarText(text);
}

QString Form1::progressText() const
{
    return m_progressBar1->barText();
}

void Form1::showMessage(const QString& text)
{
    m_dialogs.messageBox(text, QString(), Dialogs::Buttons::Ok, Dialogs::Icon::None);
}

void Form1::yield()
{
    // Handles pending events so the window repaints and stays responsive during a long run. A
    // second click on start can arrive during it, and the busy flag turns that click away.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Form1::reportError(const QString& description, const QString& location, int line)
{
    // Errors from the run are shown through the same dialogs as the window's own.
    ErrorReport::show(m_dialogs, description, location, line);
}
