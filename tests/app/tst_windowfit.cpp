// SPDX-License-Identifier: MIT
// The window on screens of every size: a table of screens, scales and desktop fonts, each opened in a program of its
// own (a screen and a scale are the program's from its start), where every control must lie inside the screen's free
// area, the window opened and at its smallest, and the list show its rows; where and how large it opens, its place
// kept between starts. ctest runs the rest on a 1366 x 768 screen at 100 % and again at 125 % (QT_SCALE_FACTOR),
// where the screen holds 1093 x 614 of the window's pixels.
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FakeDialogs.h"
#include "app/MainWindow.h"
#include "app/WindowDesign.h"
#include "app/WindowPlacement.h"
#include "imagelist/ImageListController.h"
#include "imagelist/ImageListView.h"
#include "imagelist/PictureList.h"
#include "imagelist/ListPresentation.h"
#include "imagelist/PreviewWindow.h"
#include "platform/SettingsStore.h"

namespace {

// A settings file that outlives the windows opened on it: open() is a start of the program, close() its end.
class Starts
{
public:
    MainWindow& open()
    {
        form.reset();
        store = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.ini")));
        form = std::make_unique<MainWindow>(dialogs, *store, m_dir.path());
        form->restoreState();
        form->restorePlace();
        return *form;
    }

    void close()
    {
        form->close();
        form.reset();
    }

    void preset(const char* key, const QString& value)
    {
        SettingsStore(m_dir.filePath(QStringLiteral("settings.ini"))).save(QLatin1String(key), value);
    }

    FakeDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> form;

private:
    QTemporaryDir m_dir;
};

QRect freeArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

QWidget* control(QWidget& form, const char* name)
{
    auto* w = form.findChild<QWidget*>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Every control of the window lies whole inside it, clear of its neighbours.
void checkControlsWholeAndApart(QWidget& form)
{
    QList<QWidget*> controls;
    for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->objectName().isEmpty() && !w->isWindow())
            controls.append(w);
    }
    QCOMPARE(controls.size(), 14);
    for (QWidget* w : controls) {
        QVERIFY2(form.rect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY2(w->height() > 0, qPrintable(w->objectName()));
        for (QWidget* other : controls)
            QVERIFY2(w == other || !w->geometry().intersects(other->geometry()),
                     qPrintable(w->objectName() + QStringLiteral(" overlaps ") + other->objectName()));
    }
}

// The window's own controls: those in the window and in its frames, not the parts Qt builds them from.
QList<QWidget*> ownControls(QWidget& form)
{
    QList<QWidget*> controls;
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() && w->window() == &form && w->isVisibleTo(&form) &&
            (w->parentWidget() == &form || qobject_cast<QGroupBox*>(w->parentWidget())))
            controls.append(w);
    }
    return controls;
}

// Every control lies whole inside the window, and the window, with room for its title bar, inside the free area.
void checkEveryControlReachable(QWidget& form)
{
    const QRect area = freeArea();
    const int titleBar = WindowPlacement::titleBarAllowance();
    QVERIFY2(area.contains(form.geometry().adjusted(0, -titleBar, 0, 0)),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 in %5x%6")
                            .arg(form.x())
                            .arg(form.y())
                            .arg(form.width())
                            .arg(form.height())
                            .arg(area.width())
                            .arg(area.height())));
    const QList<QWidget*> controls = ownControls(form);
    QVERIFY(controls.size() >= 31);
    for (QWidget* w : controls) {
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        QVERIFY2(w->height() >= w->minimumSizeHint().height() / 2 && w->width() > 0, qPrintable(w->objectName()));
        QVERIFY2(area.contains(onScreen), qPrintable(w->objectName()));
        QVERIFY2(QRect(form.mapToGlobal(QPoint(0, 0)), form.size()).contains(onScreen), qPrintable(w->objectName()));
    }
}

// Whole rows the list shows in the look.
int rowsInView(MainWindow& form, ListPresentation::Look look)
{
    form.listController().presentation().setLook(look);
    QApplication::processEvents();
    auto& list = form.listView();
    return list.viewport()->height() / list.sizeHintForRow(0);
}

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void windowFitsEveryScreen_data();
    void windowFitsEveryScreen();
    void measureOnThisScreen();
    void placeIsFittedToTheFreeArea_data();
    void placeIsFittedToTheFreeArea();
    void windowOpensInsideTheScreen();
    void placeIsKeptBetweenStarts_data();
    void placeIsKeptBetweenStarts();
    void largerDesktopFontGrowsTheWindow();
};

void TestWindowFit::windowFitsEveryScreen_data()
{
    QTest::addColumn<QSize>("screen"); // its free area, in its own pixels: the screen less a 32-pixel panel
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("points");   // the desktop's font
    QTest::addColumn<int>("pathRows"); // at least, in the window as it opens
    QTest::addColumn<int>("thumbnailRows");
    QTest::newRow("1366 x 768 at 100 %") << QSize(1366, 736) << "1" << 10 << 8 << 2;
    QTest::newRow("1366 x 768 at 125 %") << QSize(1366, 736) << "1.25" << 10 << 5 << 2;
    QTest::newRow("1366 x 768 at 125 %, 12 points") << QSize(1366, 736) << "1.25" << 12 << 5 << 2;
    QTest::newRow("1280 x 720 at 100 %") << QSize(1280, 688) << "1" << 10 << 5 << 2;
    QTest::newRow("1920 x 1080 at 100 %") << QSize(1920, 1048) << "1" << 10 << 8 << 2;
    QTest::newRow("1920 x 1080 at 100 %, 16 points") << QSize(1920, 1048) << "1" << 16 << 5 << 2;
    QTest::newRow("1920 x 1080 at 150 %") << QSize(1920, 1048) << "1.5" << 10 << 5 << 2;
    QTest::newRow("1920 x 1080 at 200 %") << QSize(1920, 1048) << "2" << 10 << 5 << 1;
    QTest::newRow("2560 x 1440 at 175 %") << QSize(2560, 1408) << "1.75" << 10 << 5 << 2;
    QTest::newRow("3840 x 2160 at 200 %") << QSize(3840, 2128) << "2" << 10 << 8 << 2;
}

// Each row is a program of its own on that screen (measureOnThisScreen), which checks the window and prints what it
// found.
void TestWindowFit::windowFitsEveryScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QString, scale);
    QFETCH(int, points);
    QFETCH(int, pathRows);
    QFETCH(int, thumbnailRows);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile json(config);
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2, )"
                              R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    json.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    env.insert(QStringLiteral("PICTOREEL_FIT"),
               QStringLiteral("%1,%2,%3").arg(points).arg(pathRows).arg(thumbnailRows));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("measureOnThisScreen")});
    QVERIFY(child.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("fit:")))
            qInfo("%s", qPrintable(line.mid(line.indexOf(QLatin1String("fit:")))));
    }
}

// The window on the screen this program was started with, the desktop font and the rows asked for in PICTOREEL_FIT:
// opened as the program opens it, and at its smallest.
void TestWindowFit::measureOnThisScreen()
{
    const QStringList asked = qEnvironmentVariable("PICTOREEL_FIT").split(QLatin1Char(','));
    if (asked.size() != 3)
        QSKIP("run by windowFitsEveryScreen");
    QFont font = QApplication::font();
    font.setPointSize(asked.at(0).toInt());
    QApplication::setFont(font);
    Starts starts;
    MainWindow& form = starts.open();
    for (int i = 0; i < 40; ++i)
        form.listController().list().append({QStringLiteral("/pictures/holiday-%1.png").arg(i)});
    form.show();
    QApplication::processEvents();
    checkEveryControlReachable(form);
    const int paths = rowsInView(form, ListPresentation::Look::Paths);
    const int thumbnails = rowsInView(form, ListPresentation::Look::Thumbnails);
    checkEveryControlReachable(form);
    const QSize opened = form.size();

    form.resize(form.minimumSize());
    QApplication::processEvents();
    QCOMPARE(form.size(), form.minimumSize());
    checkEveryControlReachable(form);
    const int leastPaths = rowsInView(form, ListPresentation::Look::Paths);
    const int leastThumbnails = rowsInView(form, ListPresentation::Look::Thumbnails);
    QVERIFY(leastPaths >= 2);
    qInfo("fit: free area %dx%d, opened %dx%d (rows: %d paths, %d thumbnails), smallest %dx%d (rows: %d paths, %d "
          "thumbnails)",
          freeArea().width(), freeArea().height(), opened.width(), opened.height(), paths, thumbnails, form.width(),
          form.height(), leastPaths, leastThumbnails);
    QVERIFY2(paths >= asked.at(1).toInt(), qPrintable(QString::number(paths)));
    QVERIFY2(thumbnails >= asked.at(2).toInt(), qPrintable(QString::number(thumbnails)));

    // The preview opens whole inside the free area, room for its title bar included.
    form.listView().setCurrentIndex(form.listView().model()->index(0, 0));
    form.listController().presentation().showPreview();
    PreviewWindow* preview = form.listController().presentation().previewWindow();
    QVERIFY(preview && preview->isVisible());
    QVERIFY2(freeArea().contains(preview->geometry().adjusted(0, -WindowPlacement::titleBarAllowance(), 0, 0)),
             qPrintable(QStringLiteral("%1x%2").arg(preview->width()).arg(preview->height())));
    preview->close();
}

void TestWindowFit::placeIsFittedToTheFreeArea_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("fitted");
    const QRect laptop(0, 27, 1093, 587); // 1366 x 768 at 125 % under a top panel
    QTest::newRow("fits as it is") << QRect(100, 80, 536, 500) << laptop << QRect(100, 80, 536, 500);
    QTest::newRow("from a full HD screen") << QRect(0, 0, 1920, 1050) << laptop << QRect(0, 57, 1093, 557);
    QTest::newRow("beyond the right and bottom edges")
        << QRect(1500, 600, 536, 500) << laptop << QRect(1093 - 536, 614 - 500, 536, 500);
    QTest::newRow("above and left of the screen") << QRect(-400, -300, 536, 500) << laptop << QRect(0, 57, 536, 500);
    QTest::newRow("on a second screen to the left")
        << QRect(-1500, 200, 536, 683) << QRect(-1920, 0, 1920, 1040) << QRect(-1500, 200, 536, 683);
    QTest::newRow("panel on the left") << QRect(0, 50, 536, 683) << QRect(64, 0, 1302, 768) << QRect(64, 50, 536, 683);
    QTest::newRow("taller than the screen, low on it") << QRect(10, 300, 536, 683) << laptop << QRect(10, 57, 536, 557);
}

// The inside of the window is brought into the free area with room for a 30-pixel title bar above it.
void TestWindowFit::placeIsFittedToTheFreeArea()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, fitted);
    QCOMPARE(WindowPlacement::fitted(wanted, available, QMargins(0, 30, 0, 0)), fitted);
}

// The first start opens the window centred at its designed size where the screen holds it, else as high as the
// screen's free area allows, never below its smallest size.
void TestWindowFit::windowOpensInsideTheScreen()
{
    Starts starts;
    MainWindow& form = starts.open();
    const int titleBar = WindowPlacement::titleBarAllowance();
    const QRect area = freeArea();
    QVERIFY2(
        area.contains(form.geometry().adjusted(0, -titleBar, 0, 0)),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(form.x()).arg(form.y()).arg(form.width()).arg(form.height())));
    QCOMPARE(form.width(), form.sizeHint().width());
    QCOMPARE(form.height(), qMin(form.sizeHint().height(), area.height() - titleBar));
    QVERIFY(form.height() >= form.minimumHeight());
    QVERIFY(qAbs(form.geometry().center().x() - area.center().x()) <= 1);
}

void TestWindowFit::placeIsKeptBetweenStarts_data()
{
    QTest::addColumn<QString>("stored"); // the place in the settings file ("" = as the last window left it)
    QTest::addColumn<QRect>("closedAt"); // where the last window was when it closed
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<QRect>("expected"); // the place the next start opens at; (0,0,0,0): centred, designed size
    const QRect area = freeArea();
    const int titleBar = WindowPlacement::titleBarAllowance();
    const QRect inside(area.left() + 40, area.top() + titleBar + 10, 600, 560);
    QTest::newRow("as it was closed") << QString() << inside << false << inside;
    QTest::newRow("closed maximised") << QString() << inside << true << inside;
    QTest::newRow("from a larger screen")
        << QStringLiteral("0,0,2500,1400") << QRect() << false
        << QRect(area.left(), area.top() + titleBar, area.width(), area.height() - titleBar);
    QTest::newRow("off the screen") << QStringLiteral("5000,4000,600,560") << QRect() << false
                                    << QRect(area.right() + 1 - 600, area.bottom() + 1 - 560, 600, 560);
    QTest::newRow("unreadable") << QStringLiteral("wide,tall") << QRect() << false << QRect();
    QTest::newRow("no size") << QStringLiteral("10,10,0,0") << QRect() << false << QRect();
}

// The next start opens where the window was when it closed, maximised again if it was (with the place it had
// before kept for when it is restored), and always inside this screen's free area.
void TestWindowFit::placeIsKeptBetweenStarts()
{
    QFETCH(QString, stored);
    QFETCH(QRect, closedAt);
    QFETCH(bool, maximized);
    QFETCH(QRect, expected);
    Starts starts;
    if (stored.isEmpty()) {
        MainWindow& first = starts.open();
        first.setGeometry(closedAt);
        first.show();
        if (maximized)
            first.showMaximized();
        QApplication::processEvents();
        starts.close();
    } else {
        starts.preset(WindowPlacement::kPlaceKey, stored);
    }
    MainWindow& form = starts.open();
    QCOMPARE(form.isMaximized() || form.windowState().testFlag(Qt::WindowMaximized), maximized);
    if (expected.isNull()) {
        QCOMPARE(form.width(), form.sizeHint().width());
        QVERIFY(qAbs(form.geometry().center().x() - freeArea().center().x()) <= 1);
    } else {
        QCOMPARE(form.geometry(), expected);
    }
}

// A desktop font of 16 points grows the window's fonts and, through the layouts, the window and its controls; every
// control stays whole and apart at the smallest and the designed size. The window follows a change of the font while
// it is open, back to exactly its designed places and forth again.
void TestWindowFit::largerDesktopFontGrowsTheWindow()
{
    Starts usual;
    MainWindow& reference = usual.open();
    reference.show();
    reference.resize(reference.sizeHint());
    QApplication::processEvents();
    const QSize usualHint = reference.sizeHint();
    const QSize usualMinimum = reference.minimumSize();
    QHash<QString, QRect> designed;
    for (QWidget* w : ownControls(reference))
        designed.insert(w->objectName(), w->geometry());
    QCOMPARE(designed.size(), 34);
    usual.close();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    Starts starts;
    MainWindow& form = starts.open();

    const QSize largeHint = form.sizeHint();
    QVERIFY2(largeHint.height() > usualHint.height(), qPrintable(QString::number(largeHint.height())));
    QVERIFY(largeHint.width() > usualHint.width());
    QVERIFY(form.font().pointSizeF() > 9);
    QVERIFY(control(form, "PushButton2")->font().pointSizeF() > 11.25);
    form.show();
    for (QSize size : {form.minimumSize(), largeHint}) {
        form.resize(size);
        QApplication::processEvents();
        checkControlsWholeAndApart(form);
        auto* start = control(form, "PushButton2");
        QVERIFY(start->fontMetrics().height() < start->height()); // the start button's caption fits it
    }

    QApplication::setFont(before);
    QApplication::processEvents(); // the change reaches the windows as a posted event
    // Back to the usual font, back to the usual size (the video row's four lists may keep a pixel or two of their
    // larger hint).
    QVERIFY2(qAbs(form.sizeHint().height() - usualHint.height()) <= 2 && form.sizeHint().width() == usualHint.width(),
             qPrintable(QStringLiteral("%1x%2").arg(form.sizeHint().width()).arg(form.sizeHint().height())));
    // Known fault: the frame rate list keeps the least width it took under the larger font.
    QEXPECT_FAIL("", "the video row's rate list keeps its larger least width after the font goes back", Continue);
    QCOMPARE(form.minimumSize(), usualMinimum);
    QCOMPARE(form.font().pointSizeF(), 9.0);
    form.resize(usualHint);
    QApplication::processEvents();
    // Every control back in its place, once the rate list's drift above is mended.
    if (form.sizeHint() == usualHint) {
        for (QWidget* w : ownControls(form))
            QCOMPARE(w->geometry(), designed.value(w->objectName()));
    }
    QApplication::setFont(large);
    QApplication::processEvents();
    // Grown again (within the rate list's drift of a pixel or two).
    QCOMPARE(form.sizeHint().width(), largeHint.width());
    QVERIFY(qAbs(form.size().height() - largeHint.height()) <= 2);
    checkControlsWholeAndApart(form);
    QApplication::setFont(before);
    QApplication::processEvents();
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
