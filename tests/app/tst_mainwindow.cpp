// SPDX-License-Identifier: MIT
// The main window: layout, start-up with a fresh and with a filled settings store, the option handlers,
// the help boxes, the output-folder button, the pointer rules, the skin and the start of a run.
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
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
#include "imagelist/ImageListView.h"
#include "platform/SettingsStore.h"

#include "CancelSandbox.h"
#include "VideoProbe.h"

namespace {

QString g_desktop; // the test's own desktop folder, made before the application starts

QString loc(const char* procedure)
{
    return QStringLiteral("in Reelcast2021/08/31.Form1.%1 ").arg(QLatin1String(procedure));
}

// Sends a plain pointer movement to a control, as the desktop does while the mouse passes over it.
void moveOver(QWidget* w, QPointF at = QPointF(-1, -1))
{
    if (at.x() < 0)
        at = QPointF(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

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
bool runToEnd(Session& s)
{
    QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !s.form->busy(); }, 120000);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { ApplicationTitle::set(QStringLiteral("(not set)")); }

    void controlsAreWhereTheLayoutPutsThem_data();
    void controlsAreWhereTheLayoutPutsThem();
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
    void longRunAsksBeforeItStops_data();
    void longRunAsksBeforeItStops();
    void runEndIsNotifiedWhenAway_data();
    void runEndIsNotifiedWhenAway();
    void runDisablesTheInputsItReads();
    void videoSizeIsShownRememberedAndMade();
    void videoShowsTheListAsItWasAtStart_data();
    void videoShowsTheListAsItWasAtStart();
};

// ---- layout ----

void TestMainWindow::controlsAreWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("designed");
    QTest::addColumn<QString>("caption");
    auto row = [](const char* name, const char* container, QRect r, const char* caption) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container) << r
                            << QString::fromLatin1(caption);
    };
    row("PushButton4", "Form1", {120, 120, 7800, 405}, "Help");
    row("ListView1", "Form1", {120, 630, 6840, 2535}, "");
    row("PushButton3", "Form1", {7065, 630, 855, 1200}, "Move Up");
    row("PushButton6", "Form1", {7065, 1950, 855, 1200}, "Move Down");
    row("PushButton1", "Form1", {120, 3250, 3840, 405}, "Add Image Files");
    row("PushButton5", "Form1", {4080, 3250, 3840, 405}, "Add All Image Files In Folder");
    row("PushButton7", "Form1", {120, 3760, 3840, 405}, "Clear List");
    row("PushButton8", "Form1", {4080, 3760, 3840, 405}, "Load Sample/Example Files");
    row("Frame2", "Form1", {120, 4215, 7800, 1230}, "Delay between images");
    row("Option1", "Frame2", {240, 300, 4665, 285}, "SLOW - Pause n seconds between each image file: ");
    row("Text1", "Frame2", {5160, 270, 1815, 345}, "");
    row("PushButton9", "Frame2", {7080, 270, 480, 345}, "?");
    row("Option2", "Frame2", {240, 750, 4905, 285}, "FAST - Show n image files per second:");
    row("Text2", "Frame2", {5160, 720, 1815, 345}, "");
    row("PushButton10", "Frame2", {7080, 720, 480, 345}, "?");
    row("Frame3", "Form1", {120, 5520, 7800, 795}, "");
    row("Label2", "Frame3", {240, 300, 375, 195}, "Min.");
    row("Slider1", "Frame3", {570, 300, 6555, 315}, "");
    row("Label3", "Frame3", {7170, 300, 405, 225}, "Max.");
    // The video's size: a row of its own below the quality; what was below it moves down by the row.
    row("VideoSizeGroup", "Form1", {120, 6390, 7800, 795}, "Video size");
    row("Frame1", "Form1", {120, 7260, 7800, 1815}, "Save Option");
    row("Option3", "Frame1", {240, 300, 3615, 255}, "Save results to this folder:");
    row("Frame4", "Frame1", {480, 510, 6840, 810}, "");
    row("Text3", "Frame4", {240, 300, 5670, 345}, "");
    row("PushButton11", "Frame4", {6000, 300, 600, 345}, "...");
    row("Option4", "Frame1", {240, 1410, 3615, 255}, "Save results in folder of original file");
    row("PushButton2", "Form1", {120, 9210, 7800, 405}, "Start Creating MP4 File");
    row("ProgressBar1", "Form1", {120, 9735, 7800, 405}, "Progress Bar");
}

void TestMainWindow::controlsAreWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, designed); // in the layout's units, 15 to a pixel
    QFETCH(QString, caption);
    Session s;
    s.open();
    auto* w = s.form->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), container);
    const QRect px(qRound(designed.x() / 15.0), qRound(designed.y() / 15.0), qRound(designed.width() / 15.0),
                   qRound(designed.height() / 15.0));
    QCOMPARE(w->geometry(), px);
    QString shown;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        shown = QString(b->text()).remove(QLatin1Char('&')); // the underlined letter is marked, not shown
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        shown = g->title().startsWith(QLatin1String("Output Quality")) ? QString() : g->title();
    else if (auto* l = qobject_cast<QLabel*>(w))
        shown = l->text();
    else if (auto* p = qobject_cast<QProgressBar*>(w))
        shown = p->text();
    QCOMPARE(shown, caption);
}

// Every control lies inside its container, and no two controls of one container cover each other, so no
// caption is hidden behind a neighbour. The layout lets two pairs touch by 3 pixels where neither draws
// anything: "Min." reaches into the slider's margin, and the folder box's top edge into the option above it.
void TestMainWindow::controlsStayInsideTheirContainersWithoutOverlapping_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("designed") << QSize(536, 683);
    QTest::newRow("one pixel more") << QSize(537, 684);
    QTest::newRow("one pixel less") << QSize(536, 682);
    QTest::newRow("smallest") << QSize(536, 560);
    QTest::newRow("wider") << QSize(1200, 683);
    QTest::newRow("taller") << QSize(536, 1000);
    QTest::newRow("full HD") << QSize(1920, 1080);
}

void TestMainWindow::controlsStayInsideTheirContainersWithoutOverlapping()
{
    QFETCH(QSize, size);
    Session s;
    MainWindow& form = s.open();
    form.resize(size);
    form.show();
    QApplication::processEvents();
    QCOMPARE(form.size(), size);
    QList<QWidget*> containers{&form};
    for (QGroupBox* g : form.findChildren<QGroupBox*>())
        containers.append(g);
    for (QWidget* container : containers) {
        QList<QWidget*> kids;
        for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->objectName().isEmpty() && !w->isWindow())
                kids.append(w);
        }
        for (QWidget* w : kids) {
            QVERIFY2(container->rect().contains(w->geometry()),
                     qPrintable(w->objectName() + QStringLiteral(" leaves ") + container->objectName()));
            for (QWidget* other : kids) {
                const QStringList pair{w->objectName(), other->objectName()};
                const bool drawnThatWay =
                    (pair.contains(QLatin1String("Label2")) && pair.contains(QLatin1String("Slider1"))) ||
                    (pair.contains(QLatin1String("Option3")) && pair.contains(QLatin1String("Frame4")));
                if (w != other && !drawnThatWay)
                    QVERIFY2(!w->geometry().intersects(other->geometry()),
                             qPrintable(w->objectName() + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }
    }
}

void TestMainWindow::tabOrderFollowsTheLayoutTable()
{
    Session s;
    MainWindow& form = s.open();
    // From the top of the window down, left to right within a row.
    const QStringList expected = {
        QStringLiteral("PushButton4"),     QStringLiteral("ListView1"),     QStringLiteral("PushButton3"),
        QStringLiteral("PushButton6"),     QStringLiteral("PushButton1"),   QStringLiteral("PushButton5"),
        QStringLiteral("PushButton7"),     QStringLiteral("PushButton8"),   QStringLiteral("Option1"),
        QStringLiteral("Text1"),           QStringLiteral("PushButton9"),   QStringLiteral("Option2"),
        QStringLiteral("Text2"),           QStringLiteral("PushButton10"),  QStringLiteral("Slider1"),
        QStringLiteral("VideoSizeChoice"), QStringLiteral("ScalingChoice"), QStringLiteral("BackgroundChoice"),
        QStringLiteral("Option3"),         QStringLiteral("Text3"),         QStringLiteral("PushButton11"),
        QStringLiteral("Option4"),         QStringLiteral("PushButton2"),
    };
    QStringList chain;
    QWidget* w = s.control<QWidget>("PushButton4");
    for (int i = 0; i < 200 && chain.size() < expected.size(); ++i) {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain.append(w->objectName());
        w = w->nextInFocusChain();
    }
    QCOMPARE(chain, expected);
    Q_UNUSED(form);
}

// The list takes every pixel the window gains and gives up every pixel it loses; the arrows keep to the window's
// right edge, everything below the list to its bottom edge, and coming back to the designed size puts every
// control back exactly.
void TestMainWindow::growingGivesTheListTheRoom()
{
    Session s;
    MainWindow& form = s.open();
    form.show();
    QApplication::processEvents();
    // The window's own controls: those in the form and in its frames, not the parts Qt builds them from.
    QList<QWidget*> controls;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && (w->parentWidget() == &form || qobject_cast<QGroupBox*>(w->parentWidget())))
            controls.append(w);
    }
    QHash<QString, QRect> designed;
    for (QWidget* w : controls)
        designed.insert(w->objectName(), w->geometry());
    QCOMPARE(designed.size(), 31); // the video size row and its three lists among them
    auto* list = s.control<ImageListView>("ListView1");
    const int gainW = 700;
    const int gainH = 300;
    form.resize(536 + gainW, 683 + gainH);
    QApplication::processEvents();
    QCOMPARE(list->geometry(), designed["ListView1"].adjusted(0, 0, gainW, gainH));
    QCOMPARE(list->columnWidth(0), 433 + gainW);
    QCOMPARE(s.control<QWidget>("PushButton3")->geometry(), designed["PushButton3"].translated(gainW, 0));
    QCOMPARE(s.control<QWidget>("PushButton6")->geometry(), designed["PushButton6"].translated(gainW, 0));
    QCOMPARE(s.control<QWidget>("PushButton4")->geometry(), designed["PushButton4"].adjusted(0, 0, gainW, 0));
    for (const char* below : {"Frame2", "Frame3", "VideoSizeGroup", "Frame1", "PushButton2", "ProgressBar1"})
        QCOMPARE(s.control<QWidget>(below)->geometry(), designed[below].translated(0, gainH).adjusted(0, 0, gainW, 0));
    // The two columns of buttons under the list share the width.
    const QRect addFiles = s.control<QWidget>("PushButton1")->geometry();
    const QRect addFolder = s.control<QWidget>("PushButton5")->geometry();
    QCOMPARE(addFiles.top(), designed["PushButton1"].top() + gainH);
    QCOMPARE(addFolder.right(), designed["PushButton5"].right() + gainW);
    QCOMPARE(addFolder.left() - addFiles.right(), designed["PushButton5"].left() - designed["PushButton1"].right());
    // Inside the frames the right-hand controls keep to the right edge.
    for (const char* right : {"PushButton9", "PushButton10", "Label3", "PushButton11"})
        QCOMPARE(s.control<QWidget>(right)->geometry(), designed[right].translated(gainW, 0));
    QCOMPARE(s.control<QWidget>("Text1")->geometry(), designed["Text1"]);
    // The video size row's lists share its width; the last one reaches its right edge.
    QCOMPARE(s.control<QWidget>("BackgroundChoice")->geometry().right(), designed["BackgroundChoice"].right() + gainW);

    form.resize(536, 683);
    QApplication::processEvents();
    for (QWidget* w : controls)
        QCOMPARE(w->geometry(), designed[w->objectName()]);
    QCOMPARE(list->columnWidth(0), 433);

    // Shrinking, the list gives up the room; what is below it moves up whole.
    const int lossH = 683 - 560;
    form.resize(536, 560);
    QApplication::processEvents();
    QCOMPARE(list->geometry(), designed["ListView1"].adjusted(0, 0, 0, -lossH));
    QCOMPARE(list->columnWidth(0), 433);
    for (const char* below :
         {"PushButton1", "PushButton8", "Frame2", "Frame3", "VideoSizeGroup", "Frame1", "PushButton2", "ProgressBar1"})
        QCOMPARE(s.control<QWidget>(below)->geometry(), designed[below].translated(0, -lossH));
    form.resize(536, 683);
    QApplication::processEvents();
    for (QWidget* w : controls)
        QCOMPARE(w->geometry(), designed[w->objectName()]);

    form.showMaximized();
    QApplication::processEvents();
    QVERIFY(list->width() >= designed["ListView1"].width());
    QCOMPARE(form.width() - s.control<QWidget>("PushButton3")->geometry().right(),
             536 - designed["PushButton3"].right());
}

// Every button has its own underlined letter; Alt with it presses the button (or picks the option).
void TestMainWindow::underlinedLettersPressTheirButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::newRow("Help") << "PushButton4" << int(Qt::Key_H);
    QTest::newRow("Move Up") << "PushButton3" << int(Qt::Key_U);
    QTest::newRow("Move Down") << "PushButton6" << int(Qt::Key_D);
    QTest::newRow("Add Image Files") << "PushButton1" << int(Qt::Key_I);
    QTest::newRow("Add All") << "PushButton5" << int(Qt::Key_A);
    QTest::newRow("Clear List") << "PushButton7" << int(Qt::Key_C);
    QTest::newRow("Load Sample") << "PushButton8" << int(Qt::Key_L);
    QTest::newRow("SLOW") << "Option1" << int(Qt::Key_W);
    QTest::newRow("FAST") << "Option2" << int(Qt::Key_F);
    QTest::newRow("this folder") << "Option3" << int(Qt::Key_R);
    QTest::newRow("folder of original") << "Option4" << int(Qt::Key_O);
    QTest::newRow("Start") << "PushButton2" << int(Qt::Key_S);
}

void TestMainWindow::underlinedLettersPressTheirButtons()
{
    QFETCH(QString, name);
    QFETCH(int, key);
    Session s;
    s.preset(QStringLiteral("Option2"), QStringLiteral("True")); // so both SLOW and FAST can be picked
    s.preset(QStringLiteral("Option1"), QStringLiteral("False"));
    s.preset(QStringLiteral("Option4"), QStringLiteral("True"));
    s.preset(QStringLiteral("Option3"), QStringLiteral("False"));
    MainWindow& form = s.open();
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // No letter is used twice.
    QHash<QChar, QString> letters;
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
        const qsizetype at = b->text().indexOf(QLatin1Char('&'));
        if (at < 0)
            continue;
        const QChar letter = b->text().at(at + 1).toUpper();
        QVERIFY2(!letters.contains(letter), qPrintable(letters.value(letter) + " and " + b->objectName()));
        letters.insert(letter, b->objectName());
    }
    QCOMPARE(letters.size(), 12);

    auto* target = s.control<QAbstractButton>(qPrintable(name));
    if (target->isCheckable() && target->isChecked()) {
        // An option already picked: check the letter picks it back after the other one took over.
        for (QRadioButton* other : target->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
            if (other != target)
                other->setChecked(true);
        }
    }
    int clicks = 0;
    connect(target, &QAbstractButton::clicked, &form, [&] { ++clicks; });
    s.dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::No};
    QTest::keyClick(&form, Qt::Key(key), Qt::AltModifier);
    QTRY_COMPARE(clicks, 1);
    if (target->isCheckable())
        QVERIFY(target->isChecked());
}

void TestMainWindow::enterPressesTheFocusedButton()
{
    Session s;
    MainWindow& form = s.open();
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        s.dialogs.reset();
        auto* slowHelp = s.control<QPushButton>("PushButton9");
        slowHelp->setFocus();
        QTest::keyClick(slowHelp, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(s.dialogs.messageTexts().size(), 1);
        QVERIFY(s.dialogs.messageTexts().first().startsWith(QStringLiteral("It is recommended that you start")));
    }
    // Enter in a text box is no button press.
    s.dialogs.reset();
    QTest::keyClick(s.control<QLineEdit>("Text1"), Qt::Key_Return);
    QVERIFY(s.dialogs.calls.isEmpty());
}

namespace {
double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The strongest contrast between any pixel of the area and its background; text reaches its full colour in the
// stems of the letters.
double strongestContrast(const QImage& image, const QRect& area, QColor background)
{
    const double ground = luminance(background);
    double strongest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double l = luminance(image.pixelColor(x, y));
            strongest = std::max(strongest, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
        }
    }
    return strongest;
}

// Where a control's caption is drawn, on the form's picture.
QRect captionOnForm(QWidget& form, QWidget* w)
{
    QRect text = w->rect();
    if (auto* option = qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(option);
        text = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, option);
    } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
        QStyleOptionGroupBox o;
        o.initFrom(frame);
        o.text = frame->title();
        o.subControls = QStyle::SC_GroupBoxLabel;
        text = frame->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, frame);
    }
    return QRect(w->mapTo(&form, text.topLeft()), text.size());
}

// A point of a panel where nothing is drawn on its background, on the form's picture: a frame's bottom left corner
// inside its line, an option caption's last pixel (clear of its circle), a label's first pixel below the letters
// (clear of the slider, which reaches into "Min.").
QPoint emptySpot(QWidget& form, QWidget* w)
{
    QPoint spot(w->width() - 1, w->height() - 1);
    if (qobject_cast<QGroupBox*>(w))
        spot = QPoint(4, w->height() - 4);
    else if (qobject_cast<QLabel*>(w))
        spot = QPoint(0, w->height() - 1);
    return w->mapTo(&form, spot);
}

QPalette darkScheme()
{
    QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::WindowText, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::ButtonText, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    return dark;
}
} // namespace

// The window is one scheme: under a dark desktop scheme the parts the design paints white (the frames, the option
// captions, "Min." and "Max.") take the scheme's base colour, with its light captions readable on them, and the
// text boxes are the scheme's own; switching the desktop back brings the white parts back. The window is a little
// larger than designed and lists long paths, so with PICTOREEL_SHOT_DIR set the picture it saves there
// (window-dark.png, for the README) shows those too.
void TestMainWindow::darkSchemeIsOneScheme()
{
    const QPalette light = QApplication::palette();
    const QPalette dark = darkScheme();
    Session s;
    MainWindow& form = s.open();
    for (const char* name :
         {"Siena/Duomo/facade-west-0001.png", "Siena/Duomo/facade-west-0002.png", "Firenze/Duomo/facade-west-0001.png"})
        form.listView().append(
            QStringLiteral("/home/alex/Pictures/Holidays/2024/Italy/Tuscany/Day trips/Raw exports/") + name);
    form.resize(640, 680);
    form.show();
    QApplication::processEvents();
    QApplication::setPalette(dark); // as the desktop does when the user switches its scheme
    QApplication::processEvents();
    const QImage shot = form.grab().toImage();
    QApplication::setPalette(light);
    if (const QString folder = qEnvironmentVariable("PICTOREEL_SHOT_DIR"); !folder.isEmpty())
        QVERIFY(shot.save(folder + QStringLiteral("/window-dark.png")));

    const QColor base = dark.color(QPalette::Base);
    const QStringList panels = {"Frame1",  "Frame2",  "Frame3",  "Frame4", "VideoSizeGroup", "Option1",
                                "Option2", "Option3", "Option4", "Label2", "Label3"};
    for (const QString& name : panels) {
        const QPoint spot = emptySpot(form, s.control<QWidget>(qPrintable(name)));
        QVERIFY2(shot.pixelColor(spot) == base, qPrintable(name + QStringLiteral(": ") + shot.pixelColor(spot).name()));
    }
    for (const char* name :
         {"Option1", "Option2", "Option3", "Option4", "Label2", "Label3", "Frame1", "Frame2", "Frame3"})
        QVERIFY2(strongestContrast(shot, captionOnForm(form, s.control<QWidget>(name)), base) >= 7.0, name);
    // No white is left anywhere in the window.
    int white = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            white += luminance(shot.pixelColor(x, y)) > 0.9;
    }
    QCOMPARE(white, 0);
    auto* seconds = s.control<QLineEdit>("Text1");
    QCOMPARE(seconds->palette().color(QPalette::Base), base);

    // Back to the light scheme: the design's white parts with dark captions.
    QApplication::processEvents();
    const QImage lightShot = form.grab().toImage();
    for (const QString& name : panels) // the style shades a frame's inside a little
        QVERIFY2(luminance(lightShot.pixelColor(emptySpot(form, s.control<QWidget>(qPrintable(name))))) > 0.95,
                 qPrintable(name));
    for (const char* name : {"Option1", "Option4", "Label3", "Frame2"})
        QVERIFY2(strongestContrast(lightShot, captionOnForm(form, s.control<QWidget>(name)), Qt::white) >= 7.0, name);
}

void TestMainWindow::windowLooksAsDesigned()
{
    Session s;
    MainWindow& form = s.open();
    QCOMPARE(form.windowTitle(), QStringLiteral("Pictoreel"));
    QCOMPARE(ApplicationTitle::get(), QStringLiteral("Pictoreel"));
    QVERIFY(!form.windowIcon().isNull());
    QCOMPARE(form.size(), QSize(536, 683));
    QCOMPARE(form.minimumSize(), QSize(536, 560)); // the list gives up the rest
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QCOMPARE(form.font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.font().pointSizeF(), 9.0);
    QVERIFY(form.font().bold());
    const QFont buttonFont = s.control<QPushButton>("PushButton2")->font();
    QCOMPARE(buttonFont.pointSizeF(), 11.25);
    QVERIFY(buttonFont.bold());
    QCOMPARE(s.control<QPushButton>("PushButton3")->iconSize(), QSize(32, 32));
    QVERIFY(!s.control<QPushButton>("PushButton6")->icon().isNull());
    // The arrows are drawn for 100, 200 and 300 %: at 200 % the 64-pixel picture is shown, not 32 enlarged.
    for (const char* arrow : {"PushButton3", "PushButton6"}) {
        const QIcon icon = s.control<QPushButton>(arrow)->icon();
        QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(32, 32), QSize(64, 64), QSize(96, 96)}));
        QCOMPARE(icon.pixmap(QSize(32, 32), 2.0).size(), QSize(64, 64));
    }

    auto* list = s.control<ImageListView>("ListView1");
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("PNG File(s)"));
    QCOMPARE(list->columnWidth(0), 433);
    QVERIFY(!list->rootIsDecorated());
    QVERIFY(list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->toolTip(), QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                             "to right and out of window to reveal full names."));
    QCOMPARE(list->count(), 0);

    auto* slider = s.control<QSlider>("Slider1");
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->pageStep(), 5);

    auto* bar = s.control<QProgressBar>("ProgressBar1");
    QVERIFY(bar->isTextVisible());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// ---- start-up and the stored options ----

void TestMainWindow::firstStartShowsDefaultsAndStoresThem()
{
    Session s;
    s.open();
    QVERIFY(s.control<QRadioButton>("Option1")->isChecked());
    QVERIFY(!s.control<QRadioButton>("Option2")->isChecked());
    QCOMPARE(s.control<QLineEdit>("Text1")->text(), QStringLiteral("3"));
    QCOMPARE(s.control<QLineEdit>("Text2")->text(), QStringLiteral("1"));
    QCOMPARE(s.control<QSlider>("Slider1")->value(), 75);
    QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = 75"));
    QVERIFY(s.control<QRadioButton>("Option3")->isChecked());
    QVERIFY(!s.control<QRadioButton>("Option4")->isChecked());
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), g_desktop);
    QVERIFY(s.control<QGroupBox>("Frame4")->isEnabled());

    // The handlers that the restored values raise store them.
    QCOMPARE(s.stored(QStringLiteral("Text1")), QStringLiteral("3"));
    QCOMPARE(s.stored(QStringLiteral("Text2")), QStringLiteral("1"));
    QCOMPARE(s.stored(QStringLiteral("Option1")), QStringLiteral("True"));
    QCOMPARE(s.stored(QStringLiteral("Option2")), QStringLiteral("False"));
    QCOMPARE(s.stored(QStringLiteral("Local Folder")), g_desktop);
    // Values equal to the design state raise nothing.
    QCOMPARE(s.stored(QStringLiteral("Quality")), QStringLiteral("<absent>"));
    QCOMPARE(s.stored(QStringLiteral("Option3")), QStringLiteral("<absent>"));
    QCOMPARE(s.stored(QStringLiteral("Option4")), QStringLiteral("<absent>"));
    QCOMPARE(s.dialogs.calls.size(), 0);
}

void TestMainWindow::restoresSaveInFolderOfOriginalFile()
{
    Session s;
    s.preset(QStringLiteral("Option3"), QStringLiteral("False"));
    s.preset(QStringLiteral("Option4"), QStringLiteral("True"));
    s.open();
    QVERIFY(!s.control<QRadioButton>("Option3")->isChecked());
    QVERIFY(s.control<QRadioButton>("Option4")->isChecked());
    QVERIFY(!s.control<QGroupBox>("Frame4")->isEnabled());
    QVERIFY(!s.control<QLineEdit>("Text3")->isEnabled());
    QVERIFY(!s.control<QPushButton>("PushButton11")->isEnabled());
    QCOMPARE(s.stored(QStringLiteral("Option3")), QStringLiteral("False"));
    QCOMPARE(s.stored(QStringLiteral("Option4")), QStringLiteral("True"));
}

void TestMainWindow::restoresFastMode()
{
    Session s;
    s.preset(QStringLiteral("option1"), QStringLiteral("0")); // any letter case, and numbers for Booleans
    s.preset(QStringLiteral("OPTION2"), QStringLiteral("-1"));
    s.preset(QStringLiteral("Text2"), QStringLiteral("12"));
    s.open();
    QVERIFY(!s.control<QRadioButton>("Option1")->isChecked());
    QVERIFY(s.control<QRadioButton>("Option2")->isChecked());
    QCOMPARE(s.control<QLineEdit>("Text2")->text(), QStringLiteral("12"));
    QCOMPARE(s.stored(QStringLiteral("Option1")), QStringLiteral("False"));
    QCOMPARE(s.stored(QStringLiteral("Option2")), QStringLiteral("True"));
}

void TestMainWindow::qualityIsReadAsWholeNumber_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("abc") << "abc" << 0 << "0";
    QTest::newRow("empty") << "" << 0 << "0";
    QTest::newRow("12.5 to even 12") << "12.5" << 12 << "12";
    QTest::newRow("13.5 to even 14") << "13.5" << 14 << "14";
    QTest::newRow("leading number") << "80 percent" << 80 << "80";
    QTest::newRow("75 unchanged") << "75" << 75 << "75";
}

void TestMainWindow::qualityIsReadAsWholeNumber()
{
    QFETCH(QString, stored);
    QFETCH(int, slider);
    QFETCH(QString, storedAfter);
    Session s;
    s.preset(QStringLiteral("Quality"), stored);
    s.open();
    QCOMPARE(s.control<QSlider>("Slider1")->value(), slider);
    QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = %1").arg(slider));
    QCOMPARE(s.stored(QStringLiteral("Quality")), storedAfter);
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// A stored text that is no Boolean, and a quality the slider cannot take, are start-up failures: each is
// reported with its own line and the rest of the start-up goes on.
void TestMainWindow::unreadableBooleanIsReportedAndControlKeepsDesignState()
{
    Session s;
    s.preset(QStringLiteral("Option1"), QStringLiteral("maybe"));
    s.preset(QStringLiteral("Quality"), QStringLiteral("150"));
    s.preset(QStringLiteral("Option3"), QStringLiteral("yes"));
    s.open();
    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QCOMPARE(boxes.size(), 3);
    const QString tail = QStringLiteral("\n\nPlease email screenshot of this message to ");
    QVERIFY(boxes[0].text.startsWith(QStringLiteral("Type mismatch\n") + loc("Form_Load") +
                                     QStringLiteral("at line 118") + tail));
    QVERIFY(boxes[1].text.startsWith(QStringLiteral("Invalid property value\n") + loc("Form_Load") +
                                     QStringLiteral("at line 124") + tail));
    QVERIFY(boxes[2].text.startsWith(QStringLiteral("Type mismatch\n") + loc("Form_Load") +
                                     QStringLiteral("at line 128") + tail));
    for (const auto& box : boxes) {
        QCOMPARE(box.caption, QStringLiteral("Application Error"));
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    }
    QVERIFY(!s.control<QRadioButton>("Option1")->isChecked()); // design state: neither mode selected
    QVERIFY(!s.control<QRadioButton>("Option2")->isChecked());
    QCOMPARE(s.control<QSlider>("Slider1")->value(), 75);
    QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = 75"));
    QVERIFY(s.control<QRadioButton>("Option3")->isChecked()); // selected at design time
    QCOMPARE(s.control<QLineEdit>("Text2")->text(), QStringLiteral("1"));
}

void TestMainWindow::typingStoresEveryKeystroke()
{
    Session s;
    s.open();
    auto* secondsPerPicture = s.control<QLineEdit>("Text1");
    secondsPerPicture->clear();
    QCOMPARE(s.stored(QStringLiteral("Text1")), QString());
    QTest::keyClick(secondsPerPicture, Qt::Key_1);
    QCOMPARE(s.stored(QStringLiteral("Text1")), QStringLiteral("1"));
    QTest::keyClick(secondsPerPicture, Qt::Key_0);
    QCOMPARE(s.stored(QStringLiteral("Text1")), QStringLiteral("10"));

    s.control<QRadioButton>("Option2")->click(); // FAST: its field takes typing
    auto* picturesPerSecond = s.control<QLineEdit>("Text2");
    QTest::keyClick(picturesPerSecond, Qt::Key_Backspace);
    QCOMPARE(s.stored(QStringLiteral("Text2")), QString());
    QTest::keyClicks(picturesPerSecond, QStringLiteral("x "));
    QCOMPARE(s.stored(QStringLiteral("Text2")), QStringLiteral("x ")); // nothing typed is rejected or trimmed

    s.open();
    QCOMPARE(s.control<QLineEdit>("Text1")->text(), QStringLiteral("10"));
    QCOMPARE(s.control<QLineEdit>("Text2")->text(), QStringLiteral("x "));
}

// The run reads the field of the chosen option only; the other one is greyed out, also as restored.
void TestMainWindow::onlyTheChosenDelayFieldIsOpen()
{
    Session s;
    s.open();
    auto* seconds = s.control<QLineEdit>("Text1");
    auto* perSecond = s.control<QLineEdit>("Text2");
    QVERIFY(seconds->isEnabled() && !perSecond->isEnabled());
    s.control<QRadioButton>("Option2")->click();
    QVERIFY(!seconds->isEnabled() && perSecond->isEnabled());
    s.open(); // FAST as stored
    QVERIFY(!s.control<QLineEdit>("Text1")->isEnabled() && s.control<QLineEdit>("Text2")->isEnabled());
    s.preset(QStringLiteral("Option2"), QStringLiteral("False")); // neither chosen: neither open until one is
    s.open();
    QVERIFY(!s.control<QLineEdit>("Text1")->isEnabled() && !s.control<QLineEdit>("Text2")->isEnabled());
    s.control<QRadioButton>("Option1")->click();
    QVERIFY(s.control<QLineEdit>("Text1")->isEnabled());
}

void TestMainWindow::emptiedOutputFolderStaysEmptyAfterRestart()
{
    Session s;
    s.open();
    s.control<QLineEdit>("Text3")->clear();
    QCOMPARE(s.stored(QStringLiteral("Local Folder")), QString());
    s.open();
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QString());
}

void TestMainWindow::optionClicksStoreAndSwitchFolderBox()
{
    Session s;
    s.open();
    QTest::mouseClick(s.control<QRadioButton>("Option4"), Qt::LeftButton);
    QCOMPARE(s.stored(QStringLiteral("Option3")), QStringLiteral("False"));
    QCOMPARE(s.stored(QStringLiteral("Option4")), QStringLiteral("True"));
    QVERIFY(!s.control<QGroupBox>("Frame4")->isEnabled());
    QTest::mouseClick(s.control<QRadioButton>("Option3"), Qt::LeftButton);
    QCOMPARE(s.stored(QStringLiteral("Option3")), QStringLiteral("True"));
    QCOMPARE(s.stored(QStringLiteral("Option4")), QStringLiteral("False"));
    QVERIFY(s.control<QGroupBox>("Frame4")->isEnabled());

    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    QCOMPARE(s.stored(QStringLiteral("Option1")), QStringLiteral("False"));
    QCOMPARE(s.stored(QStringLiteral("Option2")), QStringLiteral("True"));
    s.open();
    QVERIFY(s.control<QRadioButton>("Option2")->isChecked());
}

void TestMainWindow::sliderStoresAndCaptions()
{
    Session s;
    s.open();
    auto* slider = s.control<QSlider>("Slider1");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = 76"));
    QCOMPARE(s.stored(QStringLiteral("Quality")), QStringLiteral("76"));
    QTest::keyClick(slider, Qt::Key_PageDown);
    QCOMPARE(slider->value(), 71);
    QCOMPARE(s.stored(QStringLiteral("Quality")), QStringLiteral("71"));
}

// ---- help texts ----

void TestMainWindow::slowHelpText()
{
    Session s;
    s.open();
    QTest::mouseClick(s.control<QPushButton>("PushButton9"), Qt::LeftButton);
    QCOMPARE(s.dialogs.calls.size(), 1);
    const auto& box = s.dialogs.calls.first();
    QCOMPARE(box.text, QStringLiteral("It is recommended that you start with a higher number like 3 (rather than 1) so "
                                      "there is time to view the images in video player."));
    QCOMPARE(box.caption, QString()); // the application title
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QCOMPARE(box.icon, Dialogs::Icon::None);
}

void TestMainWindow::fastHelpText()
{
    Session s;
    s.open();
    QTest::mouseClick(s.control<QPushButton>("PushButton10"), Qt::LeftButton);
    QCOMPARE(s.dialogs.messageTexts(),
             QStringList{QStringLiteral(
                 "Because images are displayed quickly, some video players may not display all the images. You may "
                 "need to add some extra images to the file list to get the desired result.")});
    QCOMPARE(s.dialogs.calls.first().buttons, Dialogs::Buttons::Ok);
}

void TestMainWindow::helpGivesAdviceAndTheKeys()
{
    Session s;
    s.open();
    QTest::mouseClick(s.control<QPushButton>("PushButton4"), Qt::LeftButton);
    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QCOMPARE(boxes.size(), 3);
    QVERIFY(boxes[0].text.startsWith(QStringLiteral("The video looks much better if the pictures have the same or "
                                                    "similar dimensions (height and width).\n\nQuestions? Please "
                                                    "contact Team Velmora at ")));
    QVERIFY(boxes[0].text.size() > 170); // the contact address follows
    QCOMPARE(boxes[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(boxes[1].text,
             QStringLiteral("The videos play their full length in mpv and in players built on GStreamer (such as GNOME "
                            "Videos).\n\nWeb browsers such as Chromium play them too and seek them to the exact "
                            "picture."));
    QCOMPARE(boxes[1].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(boxes[1].icon, Dialogs::Icon::None);
    // Then the keys, each named with what it does.
    for (const char* keys : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Up", "Delete", "Escape", "Shift"})
        QVERIFY2(boxes[2].text.contains(QLatin1String(keys)), keys);
    QCOMPARE(s.dialogs.calls.size(), 3); // no web page is offered
}

// ---- output folder ----

void TestMainWindow::outputFolderButton()
{
    Session s;
    s.preset(QStringLiteral("LastFolderDot"), QStringLiteral("/srv/earlier"));
    s.open();
    s.control<QLineEdit>("Text3")->setText(QStringLiteral("/typed/by/hand/"));
    s.dialogs.folderAnswers = {QStringLiteral("/home/me/Videos"), QStringLiteral("/")};

    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    const auto picks = s.dialogs.callsOf(FakeDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks[0].text, QStringLiteral("Please select folder:"));
    QCOMPARE(picks[0].startFolder, QStringLiteral("/srv/earlier")); // the last pick, not the typed text
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/home/me/Videos/"));
    QCOMPARE(s.stored(QStringLiteral("LastFolderDot")), QStringLiteral("/home/me/Videos"));
    QCOMPARE(s.stored(QStringLiteral("Local Folder")), QStringLiteral("/home/me/Videos/"));

    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).at(1).startFolder, QStringLiteral("/home/me/Videos"));
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/")); // the root keeps its one slash
}

void TestMainWindow::outputFolderButtonCancelled()
{
    Session s;
    s.open();
    s.control<QLineEdit>("Text3")->setText(QStringLiteral("/kept/"));
    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).size(), 1);
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).at(0).startFolder, QString());
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/kept/"));
    QCOMPARE(s.stored(QStringLiteral("LastFolderDot")), QStringLiteral("<absent>"));
}

// ---- pointer ----

void TestMainWindow::pointerRules()
{
    Session s;
    MainWindow& form = s.open();
    auto* button = s.control<QPushButton>("PushButton1");
    auto* helpButton = s.control<QPushButton>("PushButton9");
    auto* frame = s.control<QGroupBox>("Frame2");
    auto* secondsPerPicture = s.control<QLineEdit>("Text1");
    auto* picturesPerSecond = s.control<QLineEdit>("Text2");
    auto* list = s.control<ImageListView>("ListView1");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.pointer(), WindowPointer::Normal);
    moveOver(helpButton);
    QCOMPARE(form.pointer(), WindowPointer::Hand);
    // The window's pointer covers every control, the text boxes included, until a reset surface is reached.
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::PointingHandCursor);
    moveOver(picturesPerSecond); // not a reset surface
    QCOMPARE(form.pointer(), WindowPointer::Hand);
    moveOver(frame);
    QCOMPARE(form.pointer(), WindowPointer::Normal);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::IBeamCursor); // the text box's own pointer is back

    for (QWidget* surface : std::initializer_list<QWidget*>{secondsPerPicture, list->viewport(), &form}) {
        moveOver(button);
        QCOMPARE(form.pointer(), WindowPointer::Hand);
        moveOver(surface, surface == &form ? QPointF(3, 3) : QPointF(-1, -1)); // the bare window edge
        QCOMPARE(form.pointer(), WindowPointer::Normal);
    }
    // Over a label inside a frame the pointer stays: the label is not a reset surface.
    moveOver(button);
    moveOver(s.control<QLabel>("Label3"));
    QCOMPARE(form.pointer(), WindowPointer::Hand);

    form.setPointer(WindowPointer::Busy);
    QCOMPARE(button->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::WaitCursor);
    moveOver(button);
    QCOMPARE(form.pointer(), WindowPointer::Busy);
    moveOver(frame);
    QCOMPARE(form.pointer(), WindowPointer::Busy);
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    form.setPointer(WindowPointer::Normal);
    moveOver(button);
    QCOMPARE(form.pointer(), WindowPointer::Hand);
}

// A cursor file beside the program becomes the hand, hot spot included; one Qt cannot read leaves the
// desktop's pointing hand.
void TestMainWindow::handCursorFileIsUsed()
{
    Session s;
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int i = 0; i < 32; ++i)
        picture.setPixelColor(i, i, Qt::black);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "ico").write(picture));
    }
    bytes[2] = 2;  // a cursor directory
    bytes[10] = 5; // hot spot x
    bytes[12] = 7; // hot spot y
    QFile file(s.programFolder + QStringLiteral("/HAND-M.CUR"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    MainWindow& form = s.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.handCursor().shape(), Qt::BitmapCursor);
    QCOMPARE(form.handCursor().hotSpot(), QPoint(5, 7));
    QCOMPARE(form.handCursor().pixmap().size(), QSize(32, 32));
    moveOver(s.control<QPushButton>("PushButton2"));
    QCOMPARE(s.control<QPushButton>("PushButton2")->cursor().shape(), Qt::BitmapCursor);

    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a cursor");
    file.close();
    MainWindow& again = s.open();
    QCOMPARE(again.handCursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// ---- skin ----

void TestMainWindow::withoutSkinFileDesignColoursStay()
{
    Session s;
    MainWindow& form = s.open();
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4", "Option1", "Option4", "Label2", "Label3"}) {
        auto* w = s.control<QWidget>(name);
        QVERIFY2(w->autoFillBackground(), name);
        QCOMPARE(w->palette().color(w->backgroundRole()), QColor(Qt::white));
    }
    QCOMPARE(form.palette().color(form.backgroundRole()), form.palette().color(QPalette::Button));
    QVERIFY(form.styleSheet().isEmpty());
}

void TestMainWindow::skinFileIsAppliedAsStyleSheet()
{
    Session s;
    QDir().mkpath(s.programFolder + QStringLiteral("/x"));
    const QString sheet = QStringLiteral("QPushButton { color: rgb(10, 20, 30); }\n");
    QFile file(s.programFolder + QStringLiteral("/x/o.cjs"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sheet.toUtf8());
    file.close();

    MainWindow& form = s.open();
    QCOMPARE(s.dialogs.calls.size(), 0);
    QCOMPARE(form.styleSheet(), sheet);
    const QColor buttonFace = form.palette().color(QPalette::Button);
    for (const char* name : {"Frame1", "Frame4", "Option2", "Option3", "Label3"}) {
        auto* w = s.control<QWidget>(name);
        QCOMPARE(w->palette().color(QPalette::Window), buttonFace);
    }
    QCOMPARE(s.control<QLineEdit>("Text3")->palette().color(QPalette::Base),
             QApplication::palette().color(QPalette::Base));
}

void TestMainWindow::brokenSkinIsReportedAndWindowStillOpens()
{
    for (bool asFolder : {false, true}) {
        Session s;
        QDir().mkpath(s.programFolder + QStringLiteral("/x"));
        if (asFolder) {
            QDir().mkpath(s.programFolder + QStringLiteral("/x/o.cjs")); // there, but cannot be read
        } else {
            QFile file(s.programFolder + QStringLiteral("/x/o.cjs"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("QPushButton { color: red; ");
        }
        MainWindow& form = s.open();
        QCOMPARE(s.dialogs.calls.size(), 1);
        const auto& box = s.dialogs.calls.first();
        QCOMPARE(box.caption, QStringLiteral("Application Error"));
        QVERIFY2(box.text.contains(QStringLiteral("\n") + loc("Form_Load") + QStringLiteral("at line 100\n\n")),
                 qPrintable(box.text));
        QVERIFY(form.styleSheet().isEmpty());
        // The recolouring done before the failure stays; the rest of the start-up ran.
        QCOMPARE(s.control<QWidget>("Frame2")->palette().color(QPalette::Window),
                 form.palette().color(QPalette::Button));
        QCOMPARE(form.windowTitle(), QStringLiteral("Pictoreel"));
        QCOMPARE(s.control<QLineEdit>("Text1")->text(), QStringLiteral("3"));
        QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = 75"));
    }
}

// ---- the run ----

void TestMainWindow::progressBarShowsPercentSignsLiterally()
{
    Session s;
    MainWindow& form = s.open();
    auto* bar = s.control<QProgressBar>("ProgressBar1");
    QCOMPARE(bar->text(), QStringLiteral("Progress Bar"));
    form.setProgressValue(40);
    form.setProgressText(QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(bar->text(), QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(form.progressText(), QStringLiteral("Processing: 50%matte %p %v %m%.png"));
    QCOMPARE(form.progressValue(), 40);
}

void TestMainWindow::runValidationMessages_data()
{
    QTest::addColumn<QString>("secondsPerPicture");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no delay") << "abc" << 1 << ""
                              << "You must enter a delay.";
    QTest::newRow("empty list") << "3" << 0 << ""
                                << "No files added.";
}

void TestMainWindow::runValidationMessages()
{
    QFETCH(QString, secondsPerPicture);
    QFETCH(int, pictures);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    Session s;
    MainWindow& form = s.open();
    RunEnvironment env;
    env.workRoot = s.path(QStringLiteral("work"));
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);
    s.control<QLineEdit>("Text1")->setText(secondsPerPicture);
    if (!folder.isEmpty())
        s.control<QLineEdit>("Text3")->setText(folder);
    for (int i = 0; i < pictures; ++i)
        form.listView().append(s.path(QStringLiteral("p%1.png").arg(i)));

    QVERIFY(runToEnd(s));
    QCOMPARE(s.dialogs.messageTexts().join(QLatin1Char('|')), message);
    QCOMPARE(s.dialogs.calls.first().caption, QString());
    QCOMPARE(s.dialogs.calls.first().icon, Dialogs::Icon::None);
    QVERIFY(!form.busy());
    QCOMPARE(form.pointer(), WindowPointer::Normal);
    QVERIFY(QDir(env.workRoot).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestMainWindow::runFromButtonWritesVideoAndIgnoresSecondClick()
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");

    Session s;
    MainWindow& form = s.open();
    const QString out = s.path(QStringLiteral("out"));
    QDir().mkpath(out);
    RunEnvironment env;
    env.programFolder = binDir;
    env.workRoot = s.path(QStringLiteral("work"));
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);

    QImage first(64, 48, QImage::Format_RGB32);
    first.fill(QColor(200, 40, 40));
    QImage second(40, 60, QImage::Format_RGB32);
    second.fill(QColor(40, 40, 200));
    QVERIFY(first.save(s.path(QStringLiteral("a.png"))));
    QVERIFY(second.save(s.path(QStringLiteral("b.png"))));
    form.listView().append(s.path(QStringLiteral("a.png")));
    form.listView().append(s.path(QStringLiteral("b.png")));
    s.control<QLineEdit>("Text3")->setText(out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton); // FAST: no closing frame
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("2"));

    // While the run is under way with the busy pointer up, a second press arrives; it must change nothing.
    int secondPresses = 0;
    QTimer presser;
    presser.setInterval(0);
    connect(&presser, &QTimer::timeout, this, [&] {
        if (!form.busy() || form.pointer() != WindowPointer::Busy || secondPresses > 0)
            return;
        ++secondPresses;
        QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
        QVERIFY(form.busy());
    });
    presser.start();
    QVERIFY(runToEnd(s));
    presser.stop();

    QCOMPARE(secondPresses, 1);
    const QStringList messages = s.dialogs.messageTexts();
    QCOMPARE(messages.size(), 1); // only the first run's closing message
    QVERIFY2(messages.first().startsWith(QStringLiteral("Done.")), qPrintable(messages.first()));
    QVERIFY(!form.busy());
    QCOMPARE(form.pointer(), WindowPointer::Normal);
    QCOMPARE(form.progressText(), QStringLiteral("Progress Bar"));
    QCOMPARE(form.progressValue(), 0);

    const QString video = out + QStringLiteral("/video.mp4");
    QVERIFY(QFileInfo(video).size() > 0);
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,width,height,nb_read_frames"), QStringLiteral("-of"),
                 QStringLiteral("default=nw=1"), video});
    QVERIFY(probe.waitForFinished(60000));
    const QString info = QString::fromUtf8(probe.readAllStandardOutput());
    QVERIFY2(info.contains(QLatin1String("codec_name=h264")), qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("nb_read_frames=2")), qPrintable(info));
}

// The program ends through its event loop, as Qt ends it when its last window closes
// (closingDuringARunEndsTheProgramAtOnce runs the real event loop).
void TestMainWindow::closingEndsTheProgram()
{
    Session s;
    MainWindow& form = s.open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.close()); // accepted: nothing holds the program open
    QVERIFY(!form.isVisible());
}

namespace {
const char kCloseDuringRun[] = "--close-during-run";

void writeTwoPictures(const QString& folder)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    picture.save(folder + QStringLiteral("/a.png"));
    picture.save(folder + QStringLiteral("/b.png"));
}

// The child process of closingDuringARunEndsTheProgramAtOnce: the real window in the program's event loop, closed
// by the user while the run converts with slowed-down tools. The run stops, then the event loop ends as after any
// close; what the run left (processes, work files, partial videos, a changed video.mp4) is printed.
int closeDuringRun(QApplication& app)
{
    FakeDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Replace}; // the sandbox's earlier video
    dialogs.onCall = [](const FakeDialogs::Call& call) {
        if (call.kind != FakeDialogs::Kind::MessageBox)
            return;
        std::printf("MESSAGE %s\n", qPrintable(call.text));
        std::fflush(stdout);
    };
    CancelSandbox box(20);
    if (!box.ok)
        return 4;
    SettingsStore store(box.root + QStringLiteral("/settings.ini"));
    MainWindow form(dialogs, store, box.root);
    form.restoreState();
    form.setRunEnvironment(box.environment(true));
    form.setAskToStopAfter(std::numeric_limits<qint64>::max()); // however slow the machine: the close stops at once
    for (const QString& picture : box.pictures)
        form.listView().append(picture);
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(box.out + QLatin1Char('/'));
    form.show();

    QElapsedTimer sinceClose;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (sinceClose.isValid() || !form.progressText().startsWith(QLatin1String("Processing: p")))
            return;
        std::printf("CLOSING\n");
        std::fflush(stdout);
        sinceClose.start();
        form.close();
    });
    closer.start();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    const int status = app.exec();
    std::printf("ENDED %lld ms after the close\n", sinceClose.isValid() ? sinceClose.elapsed() : -1LL);
    for (const QString& left : box.leftovers())
        std::printf("LEFT %s\n", qPrintable(left));
    return status;
}
} // namespace

namespace {
const char kKilledDuringRun[] = "--killed-during-run";

// The child process of killedWindowLeavesNothingRunning: the real window making a video of the sandbox at root with
// slowed-down tools. It says when the encoder is at work, and waits to be killed.
int runUntilKilled(QApplication& app, const QString& root)
{
    FakeDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Replace}; // the sandbox's earlier video
    SettingsStore store(root + QStringLiteral("/settings.ini"));
    MainWindow form(dialogs, store, root);
    form.restoreState();
    form.setRunEnvironment(CancelSandbox::environmentAt(root, true));
    const QDir pictures(root + QStringLiteral("/pics"));
    for (const QString& name : pictures.entryList(QDir::Files, QDir::Name))
        form.listView().append(pictures.filePath(name));
    form.findChild<QLineEdit*>(QStringLiteral("Text3"))->setText(root + QStringLiteral("/out/"));
    form.findChild<QRadioButton*>(QStringLiteral("Option2"))->setChecked(true);
    form.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(QStringLiteral("10"));
    form.show();
    QTimer watcher;
    watcher.setInterval(10);
    // The encoder takes the frames as they are converted: half way through the conversion it is at work.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!form.progressText().startsWith(QLatin1String("Processing: p15")))
            return;
        watcher.stop();
        std::printf("ENCODING\n");
        std::fflush(stdout);
    });
    watcher.start();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton2")), Qt::LeftButton);
    return app.exec();
}
} // namespace

// Killed outright mid-encode, the window cleans nothing up itself: the encoder and converters end with it, and the
// next start clears away the partial video and the frames it left.
void TestMainWindow::killedWindowLeavesNothingRunning()
{
    CancelSandbox box(30);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kKilledDuringRun), box.root});
    QByteArray out;
    while (!out.contains("ENCODING") && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    QVERIFY2(child.state() == QProcess::Running, out.constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    QElapsedTimer sinceKill;
    sinceKill.start();
    QTRY_VERIFY_WITH_TIMEOUT(box.processes().isEmpty(), 2000);
    qInfo("no process left %lld ms after the kill", sinceKill.elapsed());
    QStringList left = box.files();
    QVERIFY2(left.filter(QStringLiteral("output file: .pictoreel-")).size() == 1, qPrintable(left.join('\n')));

    Session s;
    MainWindow& next = s.open();
    next.setRunEnvironment(box.environment(false));
    next.removeKilledRuns();
    left = box.leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

void TestMainWindow::closingDuringARunEndsTheProgramAtOnce()
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kCloseDuringRun)});
    QVERIFY(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    qInfo("%s", qPrintable(out.trimmed()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0); // the event loop's own end, after the window closed
    QVERIFY2(out.contains(QLatin1String("CLOSING")), qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("ENDED")), qPrintable(out));
    QVERIFY2(!out.contains(QLatin1String("MESSAGE")), qPrintable(out)); // no "Done.", no report, no "cancelled"
    QVERIFY2(!out.contains(QLatin1String("LEFT")), qPrintable(out));
}

void TestMainWindow::runStopsFromTheWindow_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("how");
    QTest::newRow("button while converting") << "Processing: p"
                                             << "button";
    QTest::newRow("button while encoding") << "Encoding: frame"
                                           << "button";
    QTest::newRow("Escape while encoding") << "Encoding: frame"
                                           << "escape";
    QTest::newRow("closing while encoding") << "Encoding: frame"
                                            << "close";
}

// During a run the start button reads Cancel. Pressing it (after the first second), Escape or closing the window
// stops the run: no process, work file or partial video is left, the earlier video stays, the button and bar are at
// rest, and the next run works. While encoding the bar counts the frames and, after 3 s, the time left.
void TestMainWindow::runStopsFromTheWindow()
{
    QFETCH(QString, stage);
    QFETCH(QString, how);
    CancelSandbox box(40);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    Session s;
    MainWindow& form = s.open();
    RunEnvironment environment = box.environment(true);
    // Caught while encoding, the encoder is to have frames to write after the conversion: the frames are made as
    // files first (handed over while converting, it has written nearly all of them by the conversion's end).
    environment.encodeWhileConverting = !stage.startsWith(QLatin1String("Encoding"));
    form.setRunEnvironment(environment);
    form.setAskToStopAfter(std::numeric_limits<qint64>::max()); // the question has a test of its own
    for (const QString& picture : box.pictures)
        form.listView().append(picture);
    s.control<QLineEdit>("Text3")->setText(box.out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("10")); // encoding lasts 4 s
    s.dialogs.answers = {Dialogs::Answer::Replace};               // the sandbox's earlier video
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* button = s.control<QPushButton>("PushButton2");

    QStringList texts, captions;
    QElapsedTimer sinceStart, sinceStop;
    qint64 stopToMessage = -1, stopToEnd = -1;
    QString buttonAtMessage, barAtMessage;
    s.dialogs.onCall = [&](const FakeDialogs::Call& call) {
        if (call.kind != FakeDialogs::Kind::MessageBox)
            return;
        stopToMessage = sinceStop.isValid() ? sinceStop.elapsed() : -1;
        buttonAtMessage = button->text();
        barAtMessage = form.progressText();
    };
    QTimer watcher;
    watcher.setInterval(10);
    connect(&watcher, &QTimer::timeout, this, [&] {
        const QString text = form.progressText();
        if (texts.isEmpty() || texts.last() != text)
            texts << text;
        if (form.pointer() == WindowPointer::Busy && !captions.contains(button->text()))
            captions << button->text();
        const bool inStage = text.startsWith(stage) && (!stage.startsWith(QLatin1String("Encoding")) ||
                                                        CancelSandbox::lastEncodedFrame({text}) >= 12);
        if (sinceStop.isValid() || sinceStart.elapsed() < 1200 || !inStage)
            return;
        sinceStop.start();
        if (how == QLatin1String("button"))
            QTest::mouseClick(button, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_Escape);
        else
            form.close(); // returns once the run has stopped and cleaned up
        stopToEnd = sinceStop.elapsed();
    });
    QCOMPARE(button->text().remove(QLatin1Char('&')), QStringLiteral("Start Creating MP4 File"));
    watcher.start();
    sinceStart.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sinceStop.isValid() && !form.busy(); }, 120000));
    QTest::qWait(50); // a message that should not come would be on its way now
    watcher.stop();
    qInfo("from the stop to the message: %lld ms, to the end of the run: %lld ms", stopToMessage, stopToEnd);

    QVERIFY(sinceStop.isValid());
    QCOMPARE(captions, QStringList{QStringLiteral("Cancel")}); // all through the run
    const QStringList left = box.leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    QVERIFY(!form.busy());
    if (how == QLatin1String("close")) {
        QVERIFY(s.dialogs.callsOf(FakeDialogs::Kind::MessageBox).isEmpty());
        QVERIFY(!form.isVisible());
        form.show();
    } else {
        QVERIFY(form.isVisible());
        QCOMPARE(s.dialogs.messageTexts(),
                 QStringList{QStringLiteral("The video was not made: the run was cancelled.")});
        QCOMPARE(buttonAtMessage.remove(QLatin1Char('&')), QStringLiteral("Start Creating MP4 File"));
        QCOMPARE(barAtMessage, QStringLiteral("Progress Bar"));
    }
    if (stage.startsWith(QLatin1String("Encoding"))) {
        QList<int> frames;
        QVERIFY(CancelSandbox::lastEncodedFrame(texts, &frames) >= 12);
        QVERIFY2(frames.size() >= 3 && std::is_sorted(frames.cbegin(), frames.cend()), qPrintable(texts.join('\n')));
        QVERIFY2(texts.indexOf(QRegularExpression(QStringLiteral("^Encoding: frame \\d+ of 40, about \\d+ s left$"))) >=
                     0,
                 qPrintable(texts.join('\n')));
    }

    // The next run, with the real tools at full speed.
    s.dialogs.calls.clear();
    s.dialogs.answers = {Dialogs::Answer::Replace};
    form.setRunEnvironment(box.environment(false));
    QVERIFY(runToEnd(s));
    QVERIFY2(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")),
             qPrintable(s.dialogs.messageTexts().join('\n')));
    QCOMPARE(probeVideo(box.out + QStringLiteral("/video.mp4")).frames, 40);
}

namespace {

// Sets the window up for a short run: two small pictures, FAST at 2 per second, into out/ with the built converter
// and the given encoder (the system's ffmpeg by default). Returns the video's path, or "" when the converter is not
// built.
QString prepareShortRun(Session& s, const QString& encoder = QStringLiteral("ffmpeg"))
{
    const QString binDir = qEnvironmentVariable("PICTOREEL_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo(binDir + QStringLiteral("/pictoreel-convert")).isExecutable())
        return {};
    MainWindow& form = *s.form;
    const QString out = s.path(QStringLiteral("out"));
    QDir().mkpath(out);
    RunEnvironment env;
    env.programFolder = binDir;
    env.workRoot = s.path(QStringLiteral("work"));
    env.encoder = encoder;
    QDir().mkpath(env.workRoot);
    form.setRunEnvironment(env);
    const QString pictures = s.path(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    writeTwoPictures(pictures);
    form.listView().append(pictures + QStringLiteral("/a.png"));
    form.listView().append(pictures + QStringLiteral("/b.png"));
    s.control<QLineEdit>("Text3")->setText(out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("2"));
    return out + QStringLiteral("/video.mp4");
}

} // namespace

void TestMainWindow::finishedVideoIsOffered_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<bool>("works");                   // what the desktop's player or file manager does with it
    QTest::addColumn<FakeDialogs::Kind>("handedOver"); // MessageBox: nothing
    QTest::addColumn<QString>("afterwards");           // the message that follows the box, %1 the video
    QTest::newRow("OK") << Dialogs::Answer::Ok << true << FakeDialogs::Kind::MessageBox << QString();
    QTest::newRow("Open Video") << Dialogs::Answer::Open << true << FakeDialogs::Kind::OpenUrl << QString();
    QTest::newRow("Open Video, no player")
        << Dialogs::Answer::Open << false << FakeDialogs::Kind::OpenUrl << QStringLiteral("No program could open %1.");
    QTest::newRow("Show in Folder") << Dialogs::Answer::Show << true << FakeDialogs::Kind::ShowInFolder << QString();
    QTest::newRow("Show in Folder, nothing opens") << Dialogs::Answer::Show << false << FakeDialogs::Kind::ShowInFolder
                                                   << QStringLiteral("The folder of %1 could not be opened.");
}

// "Done." names the video and offers it: the desktop's player gets its file URL, the file manager its path.
void TestMainWindow::finishedVideoIsOffered()
{
    QFETCH(Dialogs::Answer, answer);
    QFETCH(bool, works);
    QFETCH(FakeDialogs::Kind, handedOver);
    QFETCH(QString, afterwards);
    Session s;
    s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    s.dialogs.answers = {answer};
    s.dialogs.openUrlResult = works;
    s.dialogs.showInFolderResult = works;
    QVERIFY(runToEnd(s));

    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QVERIFY(!boxes.isEmpty());
    QCOMPARE(boxes[0].text, QStringLiteral("Done.\n\nThe video is ready:\n") + video);
    QCOMPARE(boxes[0].buttons, Dialogs::Buttons::OpenShowOk);
    QCOMPARE(boxes[0].caption, QString());
    QVERIFY(QFileInfo(video).size() > 0);
    const auto opened = s.dialogs.callsOf(FakeDialogs::Kind::OpenUrl);
    const auto shown = s.dialogs.callsOf(FakeDialogs::Kind::ShowInFolder);
    QCOMPARE(opened.size(), handedOver == FakeDialogs::Kind::OpenUrl ? 1 : 0);
    QCOMPARE(shown.size(), handedOver == FakeDialogs::Kind::ShowInFolder ? 1 : 0);
    if (!opened.isEmpty())
        QCOMPARE(opened[0].url, QUrl::fromLocalFile(video));
    if (!shown.isEmpty())
        QCOMPARE(shown[0].text, video);
    QCOMPARE(boxes.size(), afterwards.isEmpty() ? 1 : 2);
    if (!afterwards.isEmpty())
        QCOMPARE(boxes[1].text, afterwards.arg(video));
    QVERIFY(s.dialogs.callsOf(FakeDialogs::Kind::Notify).isEmpty()); // a short run
}

void TestMainWindow::runEndIsNotifiedWhenAway_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<qint64>("notifyAfterMs");
    QTest::addColumn<bool>("encoderWorks");
    QTest::addColumn<QString>("title"); // "" when no notification is due
    QTest::newRow("away, made") << false << qint64(0) << true << QStringLiteral("The video is ready");
    QTest::newRow("away, failed") << false << qint64(0) << false << QStringLiteral("No video was made");
    QTest::newRow("away, quick") << false << qint64(60000) << true << QString();
    QTest::newRow("watching") << true << qint64(0) << true << QString();
}

// A run that outlasts the threshold and ends while the user is in another window says so on the desktop too, before
// the final message waits for them.
void TestMainWindow::runEndIsNotifiedWhenAway()
{
    QFETCH(bool, active);
    QFETCH(qint64, notifyAfterMs);
    QFETCH(bool, encoderWorks);
    QFETCH(QString, title);
    Session s;
    MainWindow& form = s.open();
    const QString video =
        prepareShortRun(s, encoderWorks ? QStringLiteral("ffmpeg") : s.path(QStringLiteral("no-such-encoder")));
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    form.setNotifyAfter(notifyAfterMs);
    if (active) {
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    QVERIFY(runToEnd(s));

    const auto notes = s.dialogs.callsOf(FakeDialogs::Kind::Notify);
    QCOMPARE(notes.size(), title.isEmpty() ? 0 : 1);
    const QStringList boxes = s.dialogs.messageTexts();
    QCOMPARE(boxes.size(), 1);
    if (title.isEmpty())
        return;
    QCOMPARE(notes[0].caption, title);
    QCOMPARE(notes[0].text, encoderWorks ? video : boxes[0]);
    QCOMPARE(s.dialogs.calls.first().kind, FakeDialogs::Kind::Notify);
}

// During a run the controls whose clicks would be ignored, or whose values the run reads, are disabled; help and
// the start button (Cancel) are not. Afterwards all are back, before the final message shows.
void TestMainWindow::runDisablesTheInputsItReads()
{
    Session s;
    MainWindow& form = s.open();
    if (prepareShortRun(s).isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QList<const char*> inputs = {
        "PushButton1", "PushButton5", "PushButton3",  "PushButton6",     "PushButton7",   "PushButton8",
        "Option1",     "Option2",     "Text1",        "Text2",           "Slider1",       "Option3",
        "Option4",     "Text3",       "PushButton11", "VideoSizeChoice", "ScalingChoice", "BackgroundChoice"};
    const QList<const char*> alwaysOn = {"PushButton2", "PushButton4", "PushButton9", "PushButton10", "ListView1"};
    auto enabledOf = [&](const QList<const char*>& names) {
        QStringList on;
        for (const char* name : names) {
            if (s.control<QWidget>(name)->isEnabled())
                on << QLatin1String(name);
        }
        return on;
    };
    QStringList onDuringRun, alwaysOnDuringRun, onAtMessage;
    bool sampled = false;
    QTimer sampler;
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, this, [&] {
        if (sampled || form.pointer() != WindowPointer::Busy)
            return;
        sampled = true;
        onDuringRun = enabledOf(inputs);
        alwaysOnDuringRun = enabledOf(alwaysOn);
    });
    s.dialogs.onCall = [&](const FakeDialogs::Call&) { onAtMessage = enabledOf(inputs); };
    sampler.start();
    QVERIFY(runToEnd(s));
    sampler.stop();

    QVERIFY(sampled);
    QCOMPARE(onDuringRun, QStringList());
    QCOMPARE(alwaysOnDuringRun.size(), alwaysOn.size());
    // Back at the end, the field of the delay option not chosen greyed as before the run.
    QCOMPARE(onAtMessage.size(), inputs.size() - 1);
    QVERIFY(!onAtMessage.contains(form.runRequest().slow ? QStringLiteral("Text2") : QStringLiteral("Text1")));
    QVERIFY(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")));
}

namespace {

// The mean colour of each frame of a video, one RGB triple per frame.
QList<QColor> frameColours(const QString& video)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video, QStringLiteral("-vf"),
                  QStringLiteral("scale=1:1:flags=area"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    ffmpeg.waitForFinished(60000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    QList<QColor> colours;
    for (qsizetype i = 0; i + 2 < bytes.size(); i += 3)
        colours.append(QColor(quint8(bytes[i]), quint8(bytes[i + 1]), quint8(bytes[i + 2])));
    return colours;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

void TestMainWindow::videoShowsTheListAsItWasAtStart_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("reorder") << "reorder";
    QTest::newRow("remove") << "remove";
    QTest::newRow("Clear") << "clear";
}

// The run works from the list as it was when Start was pressed: rows moved, removed or cleared during the run (the
// in-list drag stays possible, and pictures can be handed over) change nothing in the video.
void TestMainWindow::videoShowsTheListAsItWasAtStart()
{
    QFETCH(QString, change);
    Session s;
    MainWindow& form = s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    form.listView().clearAll();
    for (int i = 0; i < colours.size(); ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(colours[i]);
        const QString path = s.path(QStringLiteral("pictures/%1.png").arg(i));
        QVERIFY(picture.save(path));
        form.listView().append(path);
    }
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("1"));

    bool changedDuringRun = false;
    QTimer changer;
    changer.setInterval(0);
    connect(&changer, &QTimer::timeout, this, [&] {
        if (changedDuringRun || !form.busy())
            return;
        changedDuringRun = true;
        ImageListView& list = form.listView();
        if (change == QLatin1String("reorder")) {
            const QString first = list.textAt(1);
            list.removeAt(1);
            list.append(first);
        } else if (change == QLatin1String("remove")) {
            list.removeAt(2);
        } else {
            list.clearAll();
        }
    });
    changer.start();
    QVERIFY(runToEnd(s));
    changer.stop();

    QVERIFY(changedDuringRun);
    QVERIFY2(s.dialogs.messageTexts().value(0).startsWith(QStringLiteral("Done.")),
             qPrintable(s.dialogs.messageTexts().join('\n')));
    const QList<QColor> frames = frameColours(video);
    QCOMPARE(frames.size(), colours.size());
    for (int i = 0; i < colours.size(); ++i)
        QVERIFY2(near(frames[i], colours[i]),
                 qPrintable(QStringLiteral("frame %1 is %2").arg(i + 1).arg(frames[i].name())));
}

// The "Video size" row: its choices as the user left them come back after a restart, and the run started from the
// window makes the video at the size chosen, filled.
void TestMainWindow::videoSizeIsShownRememberedAndMade()
{
    Session s;
    s.open();
    auto* size = s.control<QComboBox>("VideoSizeChoice");
    QCOMPARE(size->currentText(), QStringLiteral("As the largest picture"));
    size->setCurrentIndex(size->findText(QStringLiteral("1280 × 720")));
    s.control<QComboBox>("ScalingChoice")->setCurrentIndex(1);
    QCOMPARE(s.stored(QStringLiteral("VideoSize")), QStringLiteral("1280x720"));
    QCOMPARE(s.stored(QStringLiteral("Fill")), QStringLiteral("True"));

    s.open();
    QCOMPARE(s.control<QComboBox>("VideoSizeChoice")->currentText(), QStringLiteral("1280 × 720"));
    QCOMPARE(s.control<QComboBox>("ScalingChoice")->currentIndex(), 1);
    QVERIFY(!s.control<QComboBox>("BackgroundChoice")->isEnabled());
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    QTest::mouseClick(s.control<QPushButton>("PushButton2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!s.dialogs.callsOf(FakeDialogs::Kind::MessageBox).isEmpty(), 120000);
    const VideoProbe probe = probeVideo(video);
    QCOMPARE(QSize(probe.width, probe.height), QSize(1280, 720));
    QCOMPARE(probe.frames, 2);
}

void TestMainWindow::missingFolderIsOfferedToBeMade_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("Make Folder") << Dialogs::Answer::MakeFolder;
    QTest::newRow("Cancel") << Dialogs::Answer::Cancel;
}

// A chosen folder that is not there is named, and made when the user wants it; otherwise nothing starts.
void TestMainWindow::missingFolderIsOfferedToBeMade()
{
    QFETCH(Dialogs::Answer, answer);
    Session s;
    s.open();
    if (prepareShortRun(s).isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QString folder = s.path(QStringLiteral("new/videos"));
    s.control<QLineEdit>("Text3")->setText(folder + QLatin1Char('/'));
    s.dialogs.answers = {answer};
    QVERIFY(runToEnd(s));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].question, Dialogs::Question::MakeFolder);
    QCOMPARE(questions[0].text, QStringLiteral("Folder does not exist: %1\n\nMake it?").arg(folder));
    const QStringList boxes = s.dialogs.messageTexts();
    if (answer == Dialogs::Answer::Cancel) {
        QVERIFY(boxes.isEmpty());
        QVERIFY(!QFileInfo::exists(s.path(QStringLiteral("new"))));
        return;
    }
    QCOMPARE(boxes.value(0), QStringLiteral("Done.\n\nThe video is ready:\n") + folder + QStringLiteral("/video.mp4"));
    QCOMPARE(probeVideo(folder + QStringLiteral("/video.mp4")).frames, 2);
}

void TestMainWindow::existingVideoIsReplacedOnlyWhenAsked_data()
{
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::addColumn<QString>("written"); // "" for none
    QTest::newRow("Replace") << Dialogs::Answer::Replace << "video.mp4";
    QTest::newRow("Keep Both") << Dialogs::Answer::KeepBoth << "video (3).mp4";
    QTest::newRow("Cancel") << Dialogs::Answer::Cancel << "";
}

// A video already there is replaced only when the user says so; "Keep Both" writes the next free name, and the
// Done box names the file written. Cancel starts nothing.
void TestMainWindow::existingVideoIsReplacedOnlyWhenAsked()
{
    QFETCH(Dialogs::Answer, answer);
    QFETCH(QString, written);
    Session s;
    s.open();
    const QString video = prepareShortRun(s);
    if (video.isEmpty())
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR)");
    const QString out = QFileInfo(video).absolutePath();
    const QMap<QString, QByteArray> before{{QStringLiteral("video.mp4"), "the first video"},
                                           {QStringLiteral("video (2).mp4"), "the second video"}};
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(out + QLatin1Char('/') + it.key());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    s.dialogs.answers = {answer};
    QVERIFY(runToEnd(s));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].question, Dialogs::Question::ReplaceVideo);
    QCOMPARE(questions[0].text, QStringLiteral("video.mp4 already exists in %1.").arg(out));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(out + QLatin1Char('/') + it.key());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll() == it.value(), it.key() != written);
    }
    QStringList expectedFiles = before.keys();
    if (!written.isEmpty() && !expectedFiles.contains(written))
        expectedFiles << written;
    expectedFiles.sort();
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expectedFiles);
    if (written.isEmpty()) {
        QVERIFY(s.dialogs.messageTexts().isEmpty());
        return;
    }
    const QString path = out + QLatin1Char('/') + written;
    QCOMPARE(s.dialogs.messageTexts().value(0), QStringLiteral("Done.\n\nThe video is ready:\n") + path);
    QCOMPARE(probeVideo(path).frames, 2);
}

void TestMainWindow::longRunAsksBeforeItStops_data()
{
    QTest::addColumn<bool>("young"); // the run has worked less than the time after which a stop is asked about
    QTest::addColumn<QString>("how");
    QTest::addColumn<Dialogs::Answer>("answer");
    QTest::newRow("young run: Escape stops at once") << true << "escape" << Dialogs::Answer::GoOn;
    QTest::newRow("Escape, Go On") << false << "escape" << Dialogs::Answer::GoOn;
    QTest::newRow("Cancel, Stop") << false << "button" << Dialogs::Answer::Stop;
    QTest::newRow("closing, Go On") << false << "close" << Dialogs::Answer::GoOn;
}

// A run started from the keyboard takes the focus off the button that now reads Cancel: Enter and Space do not
// stop it. Cancel, Escape or closing the window stop a young run at once; one that has worked a while asks first,
// and goes on unless the user says Stop.
void TestMainWindow::longRunAsksBeforeItStops()
{
    QFETCH(bool, young);
    QFETCH(QString, how);
    QFETCH(Dialogs::Answer, answer);
    CancelSandbox box(40);
    if (!box.ok)
        QSKIP("pictoreel-convert is not built (PICTOREEL_BIN_DIR) or ffmpeg is missing");
    Session s;
    MainWindow& form = s.open();
    form.setRunEnvironment(box.environment(true));
    form.setAskToStopAfter(young ? std::numeric_limits<qint64>::max() : 0);
    for (const QString& picture : box.pictures)
        form.listView().append(picture);
    s.control<QLineEdit>("Text3")->setText(box.out + QLatin1Char('/'));
    QTest::mouseClick(s.control<QRadioButton>("Option2"), Qt::LeftButton);
    s.control<QLineEdit>("Text2")->setText(QStringLiteral("10"));
    s.dialogs.answers = {Dialogs::Answer::Replace, answer};
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto* button = s.control<QPushButton>("PushButton2");
    button->setFocus();
    QElapsedTimer sinceStart;
    sinceStart.start();
    QTest::keyClick(button, Qt::Key_Space);
    QVERIFY(form.busy());
    QVERIFY(QApplication::focusWidget() != button);
    // Where the focus went they do what they do there (Space on the list opens the preview), but they stop nothing.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, key);
    QVERIFY(form.busy());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &form && w->isVisible())
            w->close();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Past the first second, in which a second press is taken for the end of a double-click.
    QVERIFY(QTest::qWaitFor(
        [&] { return sinceStart.elapsed() > 1200 && form.progressText().startsWith(QLatin1String("Processing: p")); },
        60000));
    if (how == QLatin1String("button"))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(&form, Qt::Key_Escape);
    else
        QCOMPARE(form.close(), young || answer == Dialogs::Answer::Stop);
    QVERIFY(QTest::qWaitFor([&] { return !form.busy(); }, 120000));

    const auto questions = s.dialogs.callsOf(FakeDialogs::Kind::Question);
    QCOMPARE(questions.size(), young ? 1 : 2); // the earlier video's, then the stop's
    if (!young) {
        QCOMPARE(questions[1].question, Dialogs::Question::StopRun);
        QCOMPARE(questions[1].text, QStringLiteral("Stop making the video?"));
    }
    const bool stopped = young || answer == Dialogs::Answer::Stop;
    const QString closing = s.dialogs.messageTexts().value(0);
    if (stopped)
        QCOMPARE(closing, QStringLiteral("The video was not made: the run was cancelled."));
    else
        QVERIFY2(closing.startsWith(QStringLiteral("Done.")), qPrintable(closing));
    QCOMPARE(form.isVisible(), how != QLatin1String("close") || !stopped);
    QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    const QStringList left = box.leftovers();
    if (stopped)
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The desktop folder comes from HOME and the XDG user folders; give the test its own.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("Desktop")));
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    g_desktop = home.filePath(QStringLiteral("Desktop")) + QLatin1Char('/');

    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], kCloseDuringRun) == 0)
        return closeDuringRun(app);
    if (argc == 3 && qstrcmp(argv[1], kKilledDuringRun) == 0)
        return runUntilKilled(app, QString::fromLocal8Bit(argv[2]));
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
