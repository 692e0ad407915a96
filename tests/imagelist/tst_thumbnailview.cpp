// SPDX-License-Identifier: MIT
// The list's thumbnail look: switched and remembered without touching the rows, edited as the paths are, asking
// only the rows in view for thumbnails, and reading and writing the shared cache in this test's own cache folder;
// the picture shown while the pointer rests on a row, and the preview window that follows the list's current row.

#include <QAction>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "ListRig.h"
#include "imagelist/ListContextMenu.h"
#include "imagelist/ListPresentation.h"
#include "imagelist/PicturePopup.h"
#include "imagelist/PreviewWindow.h"
#include "imagelist/ThumbnailDelegate.h"
#include "thumbnails/ThumbnailCache.h"
#include "thumbnails/ThumbnailProvider.h"

namespace {

// Four rows whose files need not exist; every edit case compares its result against these, and a
// single undo must bring this order back.
const QStringList kAbcd{"/p/A.png", "/p/B.png", "/p/C.png", "/p/D.png"};
using Look = ListPresentation::Look;

// Fills a picture of the given size with one colour and saves it, ending the whole run through
// qFatal if saving fails. It returns the path so a call can stand directly inside a row list.
QString writePicture(const QString& path, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Two colours count as the same when each channel differs by less than 16, which allows for
// blending at a scaled thumbnail's centre. For example, (0, 250, 5) is near Qt::green (0, 255, 0),
// since the differences are 0, 5 and 5.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction* menuItem(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The rows the viewport shows, in whole or in part.
QList<int> rowsInView(const ImageListView& view)
{
    QList<int> rows;
    // Starts from the row under a point one pixel in from the viewport's top-left. If rowAt gives
    // a negative row, the loop does not run and the list is empty.
    const int first = view.rowAt(QPoint(1, 0));
    for (int row = first; row >= 0 && row < view.list()->count(); ++row) {
        // Only a row's top is tested, so a row cut off at the bottom edge still counts as in view.
        if (view.rowRect(row).top() >= view.viewport()->height())
            break;
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestThumbnailView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void switchingKeepsRowsAndSelectionAndIsRemembered();
    void ctrlTSwitchesAnywhereInTheWindow();
    void editsWorkInTheThumbnailLook_data();
    void editsWorkInTheThumbnailLook();
    void onlyRowsInViewAskForThumbnails();
    void thumbnailsComeFromAndGoToTheSharedCache();
    void restingPointerShowsPictureWithPathAndSize();
    void previewFollowsTheCurrentRow();
    void previewDecodesOnlyWhereTheSelectionRests();

private:
    // Holds the thumbnail cache for the whole run; it is removed together with the test object.
    QTemporaryDir m_cacheHome;
};

// Runs once before every test slot, so each rig and provider built later already sees the
// variable. The shared-cache case checks this by comparing cache.root() with this folder.
void TestThumbnailView::initTestCase()
{
    // Every provider of this test reads and writes the cache here, never the user's.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
}

void TestThumbnailView::switchingKeepsRowsAndSelectionAndIsRemembered()
{
    ListRig rig;
    rig.show();
    rig.setRows(kAbcd);
    rig.list().select({1, 3});
    // Taken before switching, so switching back can be checked to restore exactly this height.
    const int pathRowHeight = rig.view->rowRect(0).height();
    ListPresentation& presentation = rig.controller->presentation();
    QCOMPARE(presentation.look(), Look::Paths); // the list's own look comes first

    // A right-click opens the menu without waiting for it; it goes once closed.
    emit rig.view->customContextMenuRequested(rig.rowCentre(0));
    QMenu* opened = rig.view->findChild<QMenu*>("listMenu");
    QVERIFY(opened && opened->isVisible());
    opened->close();
    // QTRY polls because the closed menu may only disappear once events have been processed.
    QTRY_VERIFY(!rig.view->findChild<QMenu*>("listMenu"));

    // makeMenu builds a fresh menu that the caller owns, separate from the one the right-click
    // opened.
    std::unique_ptr<QMenu> menu = rig.controller->contextMenu().makeMenu();
    QAction* item = menuItem(*menu, "Thumbnails");
    QVERIFY(item && item->isCheckable() && !item->isChecked());
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    item->trigger();

    QCOMPARE(presentation.look(), Look::Thumbnails);
    QCOMPARE(rig.rows(), kAbcd);
    QCOMPARE(rig.list().selectedRows(), QList<int>({1, 3}));
    QCOMPARE(rig.view->currentIndex().row(), 1);
    // A thumbnail row is the thumbnail edge plus one margin above and one below.
    QCOMPARE(rig.view->rowRect(0).height(), ThumbnailDelegate::kEdge + 2 * ThumbnailDelegate::kMargin);
    // The look is remembered as plain text under the presentation's setting key.
    QCOMPARE(rig.settings->value(ListPresentation::kSettingKey, {}), "Thumbnails");

    {
        // The next start shows the thumbnails again.
        ImageListView view;
        view.setUpColumn();
        ImageListController controller(view, rig.dialogs, *rig.settings, rig.errors, rig.host);
        QCOMPARE(controller.presentation().look(), Look::Thumbnails);
        QVERIFY(controller.presentation().thumbnailsAction()->isChecked());
    }

    // Reassigning destroys the previous menu; triggering the same item again switches back to
    // paths.
    menu = rig.controller->contextMenu().makeMenu();
    menuItem(*menu, "Thumbnails")->trigger();
    QCOMPARE(presentation.look(), Look::Paths);
    QCOMPARE(rig.view->rowRect(0).height(), pathRowHeight);
    QCOMPARE(rig.list().selectedRows(), QList<int>({1, 3}));
    QCOMPARE(rig.settings->value(ListPresentation::kSettingKey, {}), "Paths");
}

void TestThumbnailView::ctrlTSwitchesAnywhereInTheWindow()
{
    QWidget window; // goes after the rig, which deletes the list
    ListRig rig;
    auto* other = new QLineEdit(&window);
    // The view is moved into the window beside a line edit and placed 30 pixels down, clear of the
    // edit at the top-left.
    rig.view->setParent(&window);
    rig.view->move(0, 30);
    window.resize(460, 220);
    window.show();
    window.activateWindow();
    // Key clicks only reach shortcuts once the window is really active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // The key goes to the line edit, not the list, yet the look still switches.
    QTest::keyClick(other, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(rig.controller->presentation().look(), Look::Thumbnails);
    QTest::keyClick(rig.view.get(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(rig.controller->presentation().look(), Look::Paths);
}

// Row names count from 1 and the code counts from 0. For example, the first case drags A onto the
// lower half of C, giving B, C, A, D. Deleting the second and fourth rows (B and D) leaves A and
// C.
void TestThumbnailView::editsWorkInTheThumbnailLook_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("drag row 1 onto row 3's lower half")
        << "drag" << QStringList{"/p/B.png", "/p/C.png", "/p/A.png", "/p/D.png"};
    QTest::newRow("rows 1 and 2 dragged onto row 3's lower half")
        << "block drag" << QStringList{"/p/C.png", "/p/A.png", "/p/B.png", "/p/D.png"};
    QTest::newRow("Move Down with rows 1 and 2")
        << "move down" << QStringList{"/p/C.png", "/p/A.png", "/p/B.png", "/p/D.png"};
    QTest::newRow("file dropped on row 2's lower half")
        << "drop" << QStringList{"/p/A.png", "/p/B.png", "/q/new.png", "/p/C.png", "/p/D.png"};
    QTest::newRow("Delete with rows 2 and 4") << "delete" << QStringList{"/p/A.png", "/p/C.png"};
}

void TestThumbnailView::editsWorkInTheThumbnailLook()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    ListRig rig;
    // The look is set before showing and filling, so row rectangles already have thumbnail height
    // when pointer positions are taken from them.
    rig.controller->presentation().setLook(Look::Thumbnails);
    rig.view->resize(460, 400);
    rig.view->show();
    QApplication::processEvents();
    rig.setRows(kAbcd);

    if (edit == "drag" || edit == "block drag") {
        if (edit == "block drag")
            rig.list().select({0, 1});
        rig.pointerDown(rig.rowCentre(0));
        // Eight pixels below the centre of row 2 falls in its lower half, so the dragged rows land
        // after C.
        rig.pointerTo(rig.rowCentre(2) + QPoint(0, 8));
        rig.pointerUp(rig.rowCentre(2) + QPoint(0, 8));
    } else if (edit == "move down") {
        rig.list().select({0, 1});
        rig.controller->moveDown();
    } else if (edit == "drop") {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/q/new.png")});
        const QRect row = rig.view->rowRect(1);
        // A quarter of the row height below the centre is in the lower half of row 1, so the new
        // path goes in after B.
        const QPoint lower = row.center() + QPoint(0, row.height() / 4);
        // A drag-enter is sent before the drop, as a real drag would send one.
        QDragEnterEvent enter(lower, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.view->viewport(), &enter);
        QDropEvent drop(QPointF(lower), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rig.view->viewport(), &drop);
        // Polled, because the dropped file may be added only after further event processing.
        QTRY_COMPARE(rig.list().count(), 5);
    } else {
        rig.list().select({1, 3});
        QTest::keyClick(rig.view.get(), Qt::Key_Delete);
    }
    QCOMPARE(rig.rows(), expected);
    // One undo must bring back the whole original order, so each edit has to be a single undo
    // step.
    rig.controller->undo();
    QCOMPARE(rig.rows(), kAbcd);
}

void TestThumbnailView::onlyRowsInViewAskForThumbnails()
{
    ListRig rig;
    QStringList rows;
    // Names run from /not-there/00000.png to /not-there/09999.png, in a folder that does not
    // exist. Each request therefore fails quickly and is recorded as failed.
    for (int i = 0; i < 10000; ++i)
        rows.append(QStringLiteral("/not-there/%1.png").arg(i, 5, 10, QLatin1Char('0')));
    rig.setRows(rows);
    rig.controller->presentation().setLook(Look::Thumbnails);
    rig.view->resize(460, 400);
    rig.view->show();
    QApplication::processEvents();
    ThumbnailProvider& provider = rig.controller->presentation().provider();
    // Waits up to 30 seconds for outstanding requests and fails the test if they are not done by
    // then.
    QVERIFY(provider.waitForIdle(30000));
    const ThumbnailSize size = ThumbnailSize::Normal;
    const QList<int> firstScreen = rowsInView(*rig.view);
    // At a height of 400, the thumbnail look shows at least 3 and fewer than 10 rows.
    QVERIFY(firstScreen.size() >= 3 && firstScreen.size() < 10);
    // Each row in view asked (and found its file missing); the row after them did not.
    for (int row : firstScreen)
        QVERIFY2(provider.failed(rig.list().path(row), size), qPrintable(QString::number(row)));
    QVERIFY(!provider.failed(rig.list().path(firstScreen.last() + 1), size));

    // Rows scrolled past before their turn came are forgotten: only the last screen is asked for.
    QScrollBar* bar = rig.view->verticalScrollBar();
    // After scrolling to the middle and repainting, exactly the rows now in view are queued.
    bar->setValue(bar->maximum() / 2);
    rig.view->viewport()->repaint();
    const QList<int> middle = rowsInView(*rig.view);
    QCOMPARE(provider.pendingCount(), middle.size());
    // Jumping to the end, before any repaint, drops every queued request at once.
    bar->setValue(bar->maximum());
    QCOMPARE(provider.pendingCount(), 0);
    rig.view->viewport()->repaint();
    QVERIFY(provider.waitForIdle(30000));
    QVERIFY(provider.failed(rows.last(), size));
    // The middle rows were dropped before they ran, so they never recorded a failure.
    QVERIFY(!provider.failed(rig.list().path(middle.first()), size));
}

void TestThumbnailView::thumbnailsComeFromAndGoToTheSharedCache()
{
    ListRig rig;
    QDir().mkpath(rig.files());
    // A 200 × 100 green picture with no cached thumbnail, so the provider has to make one.
    const QString made = writePicture(rig.files() + "/made.png", {200, 100}, Qt::green);
    const QString cached = writePicture(rig.files() + "/cached.png", {50, 50}, Qt::red);
    // A thumbnail another program left for the second picture: it is taken as it is, not made again.
    const ThumbnailCache cache;
    QCOMPARE(cache.root(), m_cacheHome.path() + "/thumbnails");
    QImage blue(50, 50, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // A blue thumbnail is stored under the red picture's description, with its original size of 50
    // × 50.
    QVERIFY(cache.store(*ThumbnailCache::describe(cached), ThumbnailSize::Normal, blue, {50, 50}));

    rig.setRows({made, cached});
    rig.controller->presentation().setLook(Look::Thumbnails);
    rig.show();
    QVERIFY(rig.controller->presentation().provider().waitForIdle(30000));

    // The viewport is grabbed and each row is sampled at the centre of its thumbnail rectangle.
    const QImage shown = rig.view->viewport()->grab().toImage();
    const auto centre = [&](int row) { return ThumbnailDelegate::thumbnailRect(rig.view->rowRect(row)).center(); };
    QVERIFY(near(shown.pixelColor(centre(0)), Qt::green));
    // Blue rather than red shows that the stored thumbnail was shown instead of one made from the
    // file.
    QVERIFY(near(shown.pixelColor(centre(1)), Qt::blue));

    const QString written = cache.thumbnailPath(ThumbnailCache::fileUri(made), ThumbnailSize::Normal);
    QVERIFY(QFile::exists(written));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther | QFile::ExeOwner;
    // The written thumbnail may carry only owner read and write bits.
    QVERIFY(!(QFile::permissions(written) & others));
    // 200 × 100 scaled to fit a 128-pixel edge keeps its 2:1 shape: 128 × 64.
    QCOMPARE(QImage(written).size(), QSize(128, 64));
}

void TestThumbnailView::restingPointerShowsPictureWithPathAndSize()
{
    ListRig rig;
    QDir().mkpath(rig.files());
    const QString picture = writePicture(rig.files() + "/wide.png", {400, 300}, Qt::darkCyan);
    rig.setRows({picture, "/not-there/gone.png"});
    rig.show();
    ListPresentation& presentation = rig.controller->presentation();
    // Sends the tool-tip help event that a resting pointer produces, with matching local and
    // global positions.
    const auto rest = [&](const QPoint& pos) {
        QHelpEvent help(QEvent::ToolTip, pos, rig.view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(rig.view->viewport(), &help);
    };

    // The paths keep their own tip: the whole path.
    rest(rig.rowCentre(0));
    // In the path look no popup is made; the usual tool tip shows the whole path.
    QVERIFY(!presentation.popup());
    QCOMPARE(QToolTip::text(), picture);
    // Hidden so that the tool-tip text left over cannot mix with the next checks.
    QToolTip::hideText();

    presentation.setLook(Look::Thumbnails);
    QApplication::processEvents();
    rest(rig.rowCentre(0));
    PicturePopup* popup = presentation.popup();
    QVERIFY(popup && popup->isVisible());
    QVERIFY(presentation.provider().waitForIdle(30000));
    // The popup's text is the path, then a line with the picture's size, filled in once the
    // provider has read the file.
    QCOMPARE(popup->text(), picture + "\n400 × 300 pixels");

    rest(rig.rowCentre(1));
    QVERIFY(presentation.provider().waitForIdle(30000));
    // A missing file gets a second line saying it cannot be read.
    QCOMPARE(popup->text(), "/not-there/gone.png\nnot a picture this program reads");

    // The pointer going on to another row takes the popup away; so does a press.
    rig.mouse(QEvent::MouseMove, rig.rowCentre(0), Qt::NoButton, Qt::NoButton);
    QVERIFY(!popup->isVisible());
    rest(rig.rowCentre(0));
    QVERIFY(popup->isVisible());
    rig.press(rig.rowCentre(0));
    rig.release(rig.rowCentre(0));
    QVERIFY(!popup->isVisible());
}

void TestThumbnailView::previewFollowsTheCurrentRow()
{
    ListRig rig;
    QDir().mkpath(rig.files());
    const QStringList rows{writePicture(rig.files() + "/1.png", {300, 200}, Qt::red),
                           writePicture(rig.files() + "/2.png", {120, 160}, Qt::green), "/not-there/3.png"};
    rig.setRows(rows);
    rig.show();
    // The view must be active and focused for the Space key to reach it.
    rig.view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.view.get()));
    rig.view->setFocus();
    rig.list().selectOnly(0);
    ListPresentation& presentation = rig.controller->presentation();

    // Space opens the preview on the current row.
    QTest::keyClick(rig.view.get(), Qt::Key_Space);
    PreviewWindow* preview = presentation.previewWindow();
    QVERIFY(preview && preview->isVisible());
    QCOMPARE(preview->path(), rows.at(0));
    QTRY_VERIFY_WITH_TIMEOUT(preview->hasPicture(), 30000);
    QCOMPARE(preview->text(), rows.at(0) + "\n300 × 200 pixels");
    QCOMPARE(rig.rows(), rows); // Space only looks

    // The key sent to the preview, the single row selected afterwards, and the preview's expected
    // text.
    struct Step
    {
        Qt::Key key;
        int row;
        QString text;
    };
    // Down and Right go forward, Up and Left go back. At either end the selection stays put, as
    // the repeated Down at row 2 and Up at row 0 show.
    const QList<Step> steps{{Qt::Key_Down, 1, rows.at(1) + "\n120 × 160 pixels"},
                            {Qt::Key_Right, 2, rows.at(2) + "\nnot a picture this program reads"},
                            {Qt::Key_Down, 2, rows.at(2) + "\nnot a picture this program reads"}, // the last row
                            {Qt::Key_Left, 1, rows.at(1) + "\n120 × 160 pixels"},
                            {Qt::Key_Up, 0, rows.at(0) + "\n300 × 200 pixels"},
                            {Qt::Key_Up, 0, rows.at(0) + "\n300 × 200 pixels"}}; // the first
    for (const Step& step : steps) {
        // Keys go to the preview window, not the list, yet the list's selection follows them.
        QTest::keyClick(preview, step.key);
        QCOMPARE(rig.list().selectedRows(), QList<int>({step.row}));
        QCOMPARE(preview->path(), rows.at(step.row));
        QTRY_VERIFY_WITH_TIMEOUT(preview->hasPicture(), 30000);
        QCOMPARE(preview->text(), step.text);
    }

    // A click in the list moves it too.
    rig.list().selectOnly(1);
    QCOMPARE(preview->path(), rows.at(1));

    // Both Escape and Space close the preview, and the menu's Preview item opens it again.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Space}) {
        QTest::keyClick(preview, key);
        QVERIFY(!preview->isVisible());
        std::unique_ptr<QMenu> menu = rig.controller->contextMenu().makeMenu();
        QAction* item = menuItem(*menu, "Preview");
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QVERIFY(preview->isVisible());
    }
    // While the preview is closed, the list's selection moves it no longer.
    preview->close();
    rig.list().selectOnly(2);
    QCOMPARE(preview->path(), rows.at(1));
}

void TestThumbnailView::previewDecodesOnlyWhereTheSelectionRests()
{
    ListRig rig;
    QDir().mkpath(rig.files());
    QStringList rows;
    for (int i = 1; i <= 5; ++i)
        rows.append(writePicture(rig.files() + QStringLiteral("/%1.png").arg(i), {64, 48}, Qt::gray));
    rig.setRows(rows);
    rig.show();
    rig.list().selectOnly(0);
    ListPresentation& presentation = rig.controller->presentation();
    // Counts pictureReady signals; the first argument of each is the picture's path.
    QSignalSpy decoded(&presentation.provider(), &ThumbnailProvider::pictureReady);
    presentation.showPreview();
    PreviewWindow* preview = presentation.previewWindow();
    // An arrow key held down: the pictures passed are never decoded in full, the one it stops at is.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(preview, Qt::Key_Down);
    QCOMPARE(preview->path(), rows.at(3));
    QTRY_VERIFY_WITH_TIMEOUT(preview->hasPicture(), 30000);
    QVERIFY(presentation.provider().waitForIdle(30000));
    // Opening at row 0 and passing rows 1 and 2 produce no signal; only row 3 gives one.
    QCOMPARE(decoded.size(), 1);
    QCOMPARE(decoded.first().first().toString(), rows.at(3));
}

QTEST_MAIN(TestThumbnailView)
#include "tst_thumbnailview.moc"
