// SPDX-License-Identifier: MIT
// The pointer rules and the skin.
#include "tst_mainwindow.h"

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

    // Only hovering changes the pointer: the window starts Normal, and moving over the help button
    // switches it to the hand.
    QCOMPARE(form.pointer(), MousePointer::Normal);
    moveOver(helpButton);
    QCOMPARE(form.pointer(), MousePointer::Hand);
    // The window's pointer covers every control, the text boxes included, until a reset surface is reached.
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::PointingHandCursor);
    moveOver(picturesPerSecond); // not a reset surface
    QCOMPARE(form.pointer(), MousePointer::Hand);
    moveOver(frame, QPointF(4, frame->height() - 3)); // the frame's own ground, below its controls
    QCOMPARE(form.pointer(), MousePointer::Normal);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::IBeamCursor); // the text box's own pointer is back

    // Each pass starts from the hand over a button, so every surface (the seconds box, the list's
    // viewport, the bare form) is shown to bring back Normal by itself, not just by following the
    // previous surface.
    for (QWidget* surface : std::initializer_list<QWidget*>{secondsPerPicture, list->viewport(), &form}) {
        moveOver(button);
        QCOMPARE(form.pointer(), MousePointer::Hand);
        moveOver(surface, surface == &form ? QPointF(3, 3) : QPointF(-1, -1)); // the bare window edge
        QCOMPARE(form.pointer(), MousePointer::Normal);
    }
    // Over a label inside a frame the pointer stays: the label is not a reset surface.
    moveOver(button);
    // Label3 sits inside Frame3, so this also shows that reaching a label inside a frame does not
    // count as reaching the frame's own ground.
    moveOver(s.control<QLabel>("Label3"));
    QCOMPARE(form.pointer(), MousePointer::Hand);

    // Busy outranks hovering: every control, text boxes included, takes the wait cursor, and
    // moving over a button or a frame leaves it Busy. Only setting Normal again lets the next
    // hover give the hand.
    form.setPointer(MousePointer::Busy);
    QCOMPARE(button->cursor().shape(), Qt::WaitCursor);
    QCOMPARE(picturesPerSecond->cursor().shape(), Qt::WaitCursor);
    moveOver(button);
    QCOMPARE(form.pointer(), MousePointer::Busy);
    moveOver(frame);
    QCOMPARE(form.pointer(), MousePointer::Busy);
    QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    form.setPointer(MousePointer::Normal);
    moveOver(button);
    QCOMPARE(form.pointer(), MousePointer::Hand);
}

// A cursor file beside the program becomes the hand, hot spot included; one Qt cannot read leaves the
// desktop's pointing hand.
void TestMainWindow::handCursorFileIsUsed()
{
    // The session comes first because the cursor file must already be in its program folder when
    // the window opens and reads it.
    Session s;
    // A diagonal line on a transparent 32-by-32 picture gives the cursor a size that the checks
    // below can find again.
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

    // The window is opened only after the file is written and closed, so it loads the finished
    // file.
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
    // A second window reads the file again. Content Qt cannot decode falls back to the desktop's
    // pointing hand without any dialog, as the check on the calls shows.
    MainWindow& again = s.open();
    QCOMPARE(again.handCursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// ---- skin ----

void TestMainWindow::withoutSkinFileDesignColoursStay()
{
    // With no skin file, the frames, the options and the labels keep their design's white fill,
    // the form keeps the button face colour, and no style sheet is set.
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
    // The skin is looked for at x/o.cjs under the program folder, so the sub-folder is created
    // first.
    QDir().mkpath(s.programFolder + QStringLiteral("/x"));
    const QString sheet = QStringLiteral("QPushButton { color: rgb(10, 20, 30); }\n");
    QFile file(s.programFolder + QStringLiteral("/x/o.cjs"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(sheet.toUtf8());
    file.close();

    MainWindow& form = s.open();
    QCOMPARE(s.dialogs.calls.size(), 0);
    // The file's text becomes the form's style sheet unchanged, and the panels take the button
    // face instead of white, while the folder box keeps the application's base colour.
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
    // Both runs break the skin in a different way: a folder standing where the file should be, and
    // a rule left unclosed.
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
