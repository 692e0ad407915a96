// SPDX-License-Identifier: MIT
// The main window's layout, keys, dark scheme and look.
#include "tst_mainwindow.h"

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
    // The list leaves a line below it for its pictures and the video's length.
    row("ListView1", "Form1", {120, 630, 6840, 2295}, "");
    row("listTotal", "Form1", {120, 2940, 6840, 225}, "0 pictures");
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

namespace {

// The window's own controls: those in the form and in its frames, not the parts Qt builds them from.
QList<QWidget*> ownControls(MainWindow& form)
{
    QList<QWidget*> controls;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && (w->parentWidget() == &form || qobject_cast<QGroupBox*>(w->parentWidget())))
            controls.append(w);
    }
    return controls;
}

// The window grown by gainW x gainH from its designed size: where each control went.
void checkGrown(Session& s, const QHash<QString, QRect>& designed, int gainW, int gainH)
{
    auto* list = s.control<ImageListView>("ListView1");
    QCOMPARE(list->geometry(), designed["ListView1"].adjusted(0, 0, gainW, gainH));
    QCOMPARE(list->columnWidth(0) + list->durationColumnWidth(), 433 + gainW);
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
}

} // namespace

// The list takes every pixel the window gains and gives up every pixel it loses; the arrows keep to the window's
// right edge, everything below the list to its bottom edge, and coming back to the designed size puts every
// control back exactly.
void TestMainWindow::growingGivesTheListTheRoom()
{
    Session s;
    MainWindow& form = s.open();
    form.show();
    QApplication::processEvents();
    const QList<QWidget*> controls = ownControls(form);
    QHash<QString, QRect> designed;
    for (QWidget* w : controls)
        designed.insert(w->objectName(), w->geometry());
    QCOMPARE(designed.size(), 33); // the video size row and its four lists, and the line below the list, among them
    auto* list = s.control<ImageListView>("ListView1");
    const int gainW = 700;
    const int gainH = 300;
    form.resize(536 + gainW, 683 + gainH);
    QApplication::processEvents();
    checkGrown(s, designed, gainW, gainH);
    if (QTest::currentTestFailed())
        return;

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
        form.listController().list().append({
            QStringLiteral("/home/alex/Pictures/Holidays/2024/Italy/Tuscany/Day trips/Raw exports/") + name});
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
    QCOMPARE(list->model()->columnCount(), 2);
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("PNG File(s)"));
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Seconds"));
    // The pictures' durations (SLOW) take their column's width from the paths'.
    QCOMPARE(list->columnWidth(0) + list->durationColumnWidth(), 433);
    QVERIFY(!list->rootIsDecorated());
    QVERIFY(list->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    QCOMPARE(list->toolTip(), QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line "
                                             "to right and out of window to reveal full names."));
    QCOMPARE(list->model()->rowCount(), 0);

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
