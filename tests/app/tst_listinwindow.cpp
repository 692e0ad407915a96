// SPDX-License-Identifier: MIT
// The list through the real main window: its buttons reach the list operations, start-up records the
// sample list, and the busy pointer of a run holds the editing buttons still.

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "FakeDialogs.h"
#include "app/MainWindow.h"
#include "imagelist/ImageListView.h"
#include "ListTestSupport.h"
#include "folders/SampleFiles.h"
#include "platform/SettingsStore.h"

namespace {

struct Window
{
    QTemporaryDir dir;
    FakeDialogs dialogs;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> form;
    QString programFolder;

    Window()
    {
        programFolder = dir.path() + "/program";
        makeFile(programFolder, "Samples/02-two.png");
        makeFile(programFolder, "Samples/01-one.png");
        store = std::make_unique<SettingsStore>(dir.path() + "/settings.ini");
        form = std::make_unique<MainWindow>(dialogs, *store, programFolder);
        form->setEndProgram([] {});
        form->restoreState();
        form->show();
        QApplication::processEvents();
    }

    void click(const char* button)
    {
        auto* b = form->findChild<QPushButton*>(QLatin1String(button));
        QVERIFY2(b, button);
        b->click();
    }
    QStringList rows() const { return form->listView().texts(); }
};

} // namespace

class TestListInWindow : public QObject
{
    Q_OBJECT

private slots:
    void buttonsFillAndEditTheList();
    void busyPointerHoldsTheEditingButtons();
};

void TestListInWindow::buttonsFillAndEditTheList()
{
    Window w;
    const QString p = w.programFolder;
    // Start-up recorded the sample folder.
    QCOMPARE(SampleFiles::unscrambleText(w.store->value("Snapshot", QString()), SampleFiles::kScrambleKey),
             p + "/Samples/01-one.png|" + p + "/Samples/02-two.png");

    w.click("PushButton8"); // Load Sample/Example Files
    QCOMPARE(w.rows(), QStringList({p + "/Samples/01-one.png", p + "/Samples/02-two.png"}));
    QVERIFY(w.dialogs.messageTexts().last().startsWith("Would you like this software to open the folder"));

    const QString tree = w.dir.path() + "/tree";
    makeFile(tree, "a.png");
    makeFile(tree, "sub/b.png");
    w.dialogs.folderAnswers.append(tree);
    w.click("PushButton5"); // Add All Image Files In Folder
    QCOMPARE(w.rows().size(), 4);
    QCOMPARE(w.rows().mid(2), QStringList({tree + "/a.png", tree + "/sub/b.png"}));
    QCOMPARE(w.form->pointer(), WindowPointer::Default);
    QCOMPARE(w.store->value("LastFolder", QString()), tree);

    w.dialogs.fileAnswers.append({tree + "/sub/b.png"});
    w.click("PushButton1"); // Add Image Files
    QCOMPARE(w.rows().size(), 5);

    w.form->listView().selectRow(3);
    w.click("PushButton3"); // Move Up
    QCOMPARE(w.rows().at(1), tree + "/a.png");
    w.click("PushButton6"); // Move Down
    QCOMPARE(w.rows().at(2), tree + "/a.png");
    QCOMPARE(w.form->listView().selectedRow(), 3);

    QTest::keyClick(&w.form->listView(), Qt::Key_Delete);
    QCOMPARE(w.rows().size(), 4);
    QVERIFY(!w.rows().contains(tree + "/a.png"));

    w.click("PushButton7"); // Clear List
    QVERIFY(w.rows().isEmpty());
}

void TestListInWindow::busyPointerHoldsTheEditingButtons()
{
    Window w;
    w.form->listView().appendMany({"/p/A.png", "/p/B.png"});
    w.form->listView().selectRow(2);
    w.form->setPointer(WindowPointer::Busy);
    w.click("PushButton3");
    w.click("PushButton7");
    QTest::keyClick(&w.form->listView(), Qt::Key_Delete);
    QCOMPARE(w.rows(), QStringList({"/p/A.png", "/p/B.png"}));
    w.form->setPointer(WindowPointer::Default);
    w.click("PushButton3");
    QCOMPARE(w.rows(), QStringList({"/p/B.png", "/p/A.png"}));
}

QTEST_MAIN(TestListInWindow)
#include "tst_listinwindow.moc"
