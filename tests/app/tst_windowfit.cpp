// SPDX-License-Identifier: MIT
// The window on screens of every size: how small it can be made (the list giving up the room), where and how large
// it opens, its place kept between starts. ctest runs these on a 1366 x 768 screen at 100 % and again at 125 %
// (QT_SCALE_FACTOR), where the screen holds 1093 x 614 of the window's pixels.
#include <QApplication>
#include <QGroupBox>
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

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void placeIsFittedToTheFreeArea_data();
    void placeIsFittedToTheFreeArea();
    void smallestWindowFitsTheScreenWithEveryControl();
    void windowOpensInsideTheScreen();
    void placeIsKeptBetweenStarts_data();
    void placeIsKeptBetweenStarts();
    void layoutScaleFollowsTheFontAsFarAsTheScreenHolds_data();
    void layoutScaleFollowsTheFontAsFarAsTheScreenHolds();
    void largerDesktopFontGrowsTheWindow();
};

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

// At its smallest the window, title bar and all, fits the screen, the list still shows three rows, and every control
// lies whole inside the window and clear of its neighbours; the arrows beside the list share its height.
void TestWindowFit::smallestWindowFitsTheScreenWithEveryControl()
{
    Starts starts;
    MainWindow& form = starts.open();
    for (int i = 0; i < 20; ++i)
        form.listController().list().append({QStringLiteral("/pictures/holiday-%1.png").arg(i)});
    form.show();
    form.resize(form.minimumSize());
    QApplication::processEvents();
    QCOMPARE(form.size(), form.minimumSize());
    QVERIFY2(form.height() <= 560, qPrintable(QString::number(form.height())));
    const int titleBar = WindowPlacement::titleBarAllowance();
    QVERIFY(form.width() <= freeArea().width());
    QVERIFY(form.height() + titleBar <= freeArea().height());

    auto* list = &form.listView();
    QVERIFY(list->viewport()->height() >= 3 * list->sizeHintForRow(0));
    checkControlsWholeAndApart(form);
    const QRect up = control(form, "PushButton3")->geometry();
    const QRect down = control(form, "PushButton6")->geometry();
    QCOMPARE(up.top(), list->geometry().top());
    QCOMPARE(down.bottom(), list->geometry().bottom());
    QVERIFY(qAbs(up.height() - down.height()) <= 1);
    // Everything below the list keeps its designed height: only the list gave up room.
    QCOMPARE(control(form, "PushButton2")->height(), 27);
    QCOMPARE(control(form, "ProgressBar1")->height(), 27);
    QCOMPARE(control(form, "Frame1")->height(), 121);
    // Their captions hidden, the arrows name themselves in their tips; at the designed size the captions are back.
    QCOMPARE(control(form, "PushButton3")->toolTip(), QStringLiteral("Move Up"));
    QCOMPARE(control(form, "PushButton6")->toolTip(), QStringLiteral("Move Down"));
    form.resize(536, 683);
    QApplication::processEvents();
    QCOMPARE(control(form, "PushButton3")->toolTip(), QString());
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
    QCOMPARE(form.width(), 536);
    QCOMPARE(form.height(), qMin(683, area.height() - titleBar));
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
        QCOMPARE(form.width(), 536);
        QVERIFY(qAbs(form.geometry().center().x() - freeArea().center().x()) <= 1);
    } else {
        QCOMPARE(form.geometry(), expected);
    }
}

void TestWindowFit::layoutScaleFollowsTheFontAsFarAsTheScreenHolds_data()
{
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("roomHeight");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("Qt's own 9 points") << 9.0 << 1000 << 1.0;
    QTest::newRow("11 points, the largest usual") << 11.0 << 1000 << 1.0;
    QTest::newRow("smaller than usual") << 7.0 << 1000 << 1.0;
    QTest::newRow("16 points") << 16.0 << 2000 << 16.0 / 11.0;
    QTest::newRow("16 points on a laptop at 125 %") << 16.0 << 584 << 584.0 / 560.0;
    QTest::newRow("screen lower than the smallest window") << 16.0 << 500 << 1.0;
}

void TestWindowFit::layoutScaleFollowsTheFontAsFarAsTheScreenHolds()
{
    QFETCH(qreal, points);
    QFETCH(int, roomHeight);
    QFETCH(qreal, scale);
    QCOMPARE(WindowDesign::layoutScale(points, roomHeight), scale);
}

// A desktop font of 16 points grows the window and its text, as far as the screen holds its smallest size; the
// controls keep their places relative to each other at the smallest and the designed size. The window follows a
// change of the font while it is open, back to exactly its designed places and forth again.
void TestWindowFit::largerDesktopFontGrowsTheWindow()
{
    Starts usual;
    MainWindow& reference = usual.open();
    reference.show();
    reference.resize(536, 683);
    QApplication::processEvents();
    QHash<QString, QRect> designed; // the controls of the window and of its frames
    for (QWidget* w : reference.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() &&
            (w->parentWidget() == &reference || qobject_cast<QGroupBox*>(w->parentWidget())))
            designed.insert(w->objectName(), w->geometry());
    }
    QCOMPARE(designed.size(), 31);
    usual.close();
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(16);
    QApplication::setFont(large);
    Starts starts;
    MainWindow& form = starts.open();
    const int titleBar = WindowPlacement::titleBarAllowance();

    const QSize largeHint = form.sizeHint();
    QVERIFY2(largeHint.height() > 683, qPrintable(QString::number(largeHint.height())));
    QVERIFY(largeHint.width() > 536);
    QVERIFY(form.minimumHeight() > 560);
    QVERIFY(form.minimumHeight() + titleBar <= freeArea().height());
    QVERIFY(form.font().pointSizeF() > 9);
    QVERIFY(control(form, "PushButton2")->font().pointSizeF() > 11.25);
    QVERIFY(control(form, "PushButton2")->height() > 27);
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
    QCOMPARE(form.sizeHint(), QSize(536, 683));
    QCOMPARE(form.minimumSize(), QSize(536, 560));
    QCOMPARE(form.font().pointSizeF(), 9.0);
    form.resize(536, 683);
    QApplication::processEvents();
    for (QWidget* w : form.findChildren<QWidget*>()) {
        if (designed.contains(w->objectName()) &&
            (w->parentWidget() == &form || qobject_cast<QGroupBox*>(w->parentWidget())))
            QCOMPARE(w->geometry(), designed.value(w->objectName()));
    }
    QApplication::setFont(large);
    QApplication::processEvents();
    QCOMPARE(form.sizeHint(), largeHint);
    QCOMPARE(form.size(), largeHint);
    checkControlsWholeAndApart(form);
    QApplication::setFont(before);
    QApplication::processEvents();
}

QTEST_MAIN(TestWindowFit)
#include "tst_windowfit.moc"
