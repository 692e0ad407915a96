// SPDX-License-Identifier: MIT
// Filling the list as a user does: the open-file dialog, a chosen folder tree, drops from the file
// manager and the sample pictures, with the screening that follows the two add buttons.

#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "ListRig.h"
#include "core/AppError.h"
#include "folders/SampleFiles.h"

namespace {

// Builds the exact text of the screening box that the two add buttons may show. For bad
// {"/f/gone.png"} and suggestions {"/f/x.png"} it gives "The following files:
// \n/f/gone.png\n\nwere not added … rename the files to:\n/f/x.png\n\nand try again.\n\n". Each
// bad path ends with a newline, and each suggestion has a newline on both sides.
QString screeningMessage(const QStringList& bad, const QStringList& suggestions)
{
    QString text = "The following files: \n";
    for (const QString& b : bad)
        text += b + "\n";
    text += "\nwere not added because it has unsupported characters in the filenames.\n\n"
            "Please try to rename the files to:";
    for (const QString& s : suggestions)
        text += "\n" + s + "\n";
    return text + "\nand try again.\n\n";
}

// Returns a new QMimeData that the caller owns; the tests hold it in a unique_ptr. Entries
// containing "://" are kept as written, so they stay web addresses. Every other entry becomes a
// local file URL.
QMimeData* urlData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
    data->setUrls(urls);
    return data;
}

} // namespace

// Each slot builds its own ListRig, so settings, rows and scripted dialog answers never carry over
// from one test to the next.
class TestImageListController : public QObject
{
    Q_OBJECT

private slots:
    void addOneFile();
    void openDialogKeepsTheFilterLastChosen();
    void addSeveralFilesInDialogOrder();
    void cancelAddsNothingButScreens();
    void tooManyFiles_data();
    void tooManyFiles();
    void dialogFailureIsReportedAndScreeningRuns();

    void folderCancelChangesNothing();
    void folderTreeOrderRulesAndScreening();
    void folderWithoutPicturesIsRememberedAndScreens();
    void sameFolderTwiceListsTwice();

    void dragAcceptance_data();
    void dragAcceptance();
    void dropFilesAndFoldersInOrder();
    void dropTwoFolders();
    void dropOfOtherDataChangesNothing();

    void recordSamples();
    void recordRepeatsWhileEmpty();
    void loadSamplesTwiceAsksEachTime();
    void sampleFolderWithASpaceIsOpened();
    void loadSkipsMissingListedAndLaterFiles();

    void pointerOverListReturnsToDefault();
};

void TestImageListController::addOneFile()
{
    ListRig rig;
    const QString a = makeFile(rig.files(), "a.png");
    rig.setRows({a});
    rig.dialogs.fileAnswers.append({a});
    rig.controller->addImageFiles();
    // Adding does not remove duplicates: a file picked again gets a second row.
    QCOMPARE(rig.rows(), QStringList({a, a})); // a second row for a file already listed
    const auto calls = rig.dialogs.callsOf(FakeDialogs::Kind::OpenFiles);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().text, QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    // The first filter keeps its original text; the second takes every kind the converter reads.
    const QStringList filters = calls.first().filter.split(QStringLiteral(";;"));
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.first(), QStringLiteral("PNG Files(*.png)"));
    const QString all = filters.last();
    QVERIFY(all.startsWith(QStringLiteral("All pictures (")) && all.endsWith(QLatin1Char(')')));
    // Takes the text between '(' and the final ')' and splits it on spaces. For example, "All
    // pictures (*.png *.PNG)" gives {"*.png", "*.PNG"}. Each kind must appear in both lower and
    // upper case.
    const QStringList patterns = all.mid(all.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
    for (const char* kind : {"png", "jpg", "jpeg", "bmp", "heic", "heif", "avif", "webp", "tif", "tiff"}) {
        QVERIFY2(patterns.contains(QStringLiteral("*.") + QLatin1String(kind)), kind);
        QVERIFY2(patterns.contains(QStringLiteral("*.") + QString::fromLatin1(kind).toUpper()), kind);
    }
    // On a fresh settings file the dialog has no start folder and no preselected filter.
    QCOMPARE(calls.first().startFolder, QString());
    QCOMPARE(calls.first().selectedFilter, QString()); // a fresh start opens on the first filter
    QVERIFY(rig.dialogs.messageTexts().isEmpty());
}

// The dialog opens on the filter it was last left on, also after a restart (the settings keep it); one left as it
// opened changes nothing.
void TestImageListController::openDialogKeepsTheFilterLastChosen()
{
    const QString all = QStringLiteral("All pictures (*.png *.jpg)");
    ListRig rig;
    // The first dialog answers with the "All pictures" filter. The second answers with an empty
    // filter, which must not overwrite the one remembered.
    rig.dialogs.filterAnswers = {all, QString()};
    rig.controller->addImageFiles();
    rig.controller->addImageFiles();
    // The next start: a new store and controller over the same settings file.
    rig.controller.reset();
    rig.settings = std::make_unique<SettingsStore>(rig.dir.path() + QStringLiteral("/settings.ini"));
    rig.controller = std::make_unique<ImageListController>(*rig.view, rig.dialogs, *rig.settings, rig.errors, rig.host);
    rig.controller->addImageFiles();
    const auto calls = rig.dialogs.callsOf(FakeDialogs::Kind::OpenFiles);
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(0).selectedFilter, QString());
    QCOMPARE(calls.at(1).selectedFilter, all);
    QCOMPARE(calls.at(2).selectedFilter, all);
}

void TestImageListController::addSeveralFilesInDialogOrder()
{
    ListRig rig;
    const QString a = makeFile(rig.files(), "a.png");
    const QString b = makeFile(rig.files(), "b.png");
    const QString c = makeFile(rig.files(), "c.png");
    const QString first = makeFile(rig.files(), "first.png");
    rig.setRows({first});
    // A folder part ending in "/" must not leave a doubled separator.
    rig.dialogs.fileAnswers.append({c, rig.files() + "//a.png", b});
    rig.controller->addImageFiles();
    QCOMPARE(rig.rows(), QStringList({first, c, a, b}));
    QVERIFY(rig.dialogs.messageTexts().isEmpty());
}

void TestImageListController::cancelAddsNothingButScreens()
{
    ListRig rig;
    const QString ok = makeFile(rig.files(), "ok.png");
    const QString gone = rig.files() + "/gone.png";
    rig.setRows({ok, gone});
    // An empty answer queue makes the dialog return nothing, which counts as cancel. The screening
    // still runs and drops the missing gone.png. Its suggested name is the bad file's folder plus
    // "/x.png".
    rig.controller->addImageFiles(); // nothing queued: cancelled
    QCOMPARE(rig.rows(), QStringList({ok}));
    const auto boxes = rig.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, screeningMessage({gone}, {rig.files() + "/x.png"}));
    QCOMPARE(boxes.first().caption, QString());
    QCOMPARE(boxes.first().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(boxes.first().icon, Dialogs::Icon::None);
}

void TestImageListController::tooManyFiles_data()
{
    QTest::addColumn<int>("overLimit");
    QTest::newRow("exactly 30000 characters") << 0;
    QTest::newRow("30001 characters") << 1;
}

void TestImageListController::tooManyFiles()
{
    QFETCH(int, overLimit);
    ListRig rig;
    const QString folder = rig.files();
    QDir().mkpath(folder);
    const QString gone = folder + "/gone.png";
    rig.setRows({gone});
    // The dialog's text: the folder, then a NUL and a name per file.
    QStringList picked;
    qsizetype length = folder.size();
    int i = 0;
    while (30000 - length > 201) {
        // Each generated name is 200 characters: "0000-" padded with 'n' to 196, then ".png". With
        // the separator, each file adds 201 to the length.
        const QString name = QStringLiteral("%1-").arg(i++, 4, 10, QLatin1Char('0')).leftJustified(196, 'n') + ".png";
        picked.append(makeFile(folder, name));
        length += 1 + name.size();
    }
    // After the loop, r = 30000 − length is at most 201. The last name takes r − 1 + overLimit
    // characters, so the total is length + 1 + (r − 1 + overLimit) = 30000 + overLimit.
    const qsizetype lastNameLength = 30000 - length - 1 + overLimit;
    const QString last = QString(lastNameLength - 4, QLatin1Char('z')) + ".png";
    picked.append(makeFile(folder, last));
    rig.dialogs.fileAnswers.append(picked);
    rig.controller->addImageFiles();
    // At 30001 the whole selection is refused with one message and the screening is skipped, so
    // gone.png stays. At exactly 30000 every file is added and the screening then removes
    // gone.png.
    if (overLimit) {
        QCOMPARE(rig.rows(), QStringList({gone})); // unchanged, and not screened either
        QCOMPARE(
            rig.dialogs.messageTexts(),
            QStringList({"You've selected too many files to add.\n\nPlease try adding via the \"Add All\" button."}));
        QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::MessageBox).first().caption, QString());
    } else {
        QCOMPARE(rig.rows(), picked); // the missing row screened away
        QCOMPARE(rig.dialogs.messageTexts(), QStringList({screeningMessage({gone}, {folder + "/x.png"})}));
    }
}

void TestImageListController::dialogFailureIsReportedAndScreeningRuns()
{
    ListRig rig;
    const QString gone = rig.files() + "/gone.png";
    rig.setRows({gone});
    // Makes the open-files dialog throw, to check that the handler reports the error and then
    // carries on to the screening.
    rig.dialogs.onCall = [](const FakeDialogs::Call& call) {
        if (call.kind == FakeDialogs::Kind::OpenFiles)
            throw AppError(QStringLiteral("The dialog could not be shown."));
    };
    rig.controller->addImageFiles();
    QCOMPARE(rig.errors.reports.size(), 1);
    // The reporter must receive this location string and line number unchanged, together with the
    // thrown description.
    QCOMPARE(rig.errors.reports.first().location, QStringLiteral("in Reelcast2021/08/31.Form1.PushButton1_Click "));
    QCOMPARE(rig.errors.reports.first().line, 100);
    QCOMPARE(rig.errors.reports.first().description, QStringLiteral("The dialog could not be shown."));
    QVERIFY(rig.rows().isEmpty()); // the handler went on to the screening
}

void TestImageListController::folderCancelChangesNothing()
{
    ListRig rig;
    // The folder dialog must open at the folder stored under LastFolder. A cancel must leave that
    // value, the rows and the pointer untouched.
    rig.settings->save("LastFolder", "/somewhere/earlier");
    const QString gone = rig.files() + "/gone.png";
    rig.setRows({gone});
    rig.controller->addFolder();
    const auto picks = rig.dialogs.callsOf(FakeDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks.first().text, QStringLiteral("Please select folder:"));
    QCOMPARE(picks.first().startFolder, QStringLiteral("/somewhere/earlier"));
    QCOMPARE(rig.rows(), QStringList({gone})); // no screening after a cancel
    QVERIFY(rig.dialogs.messageTexts().isEmpty());
    QCOMPARE(rig.settings->value("LastFolder", "-"), QStringLiteral("/somewhere/earlier"));
    QVERIFY(rig.host.pointerHistory.isEmpty());
}

void TestImageListController::folderTreeOrderRulesAndScreening()
{
    ListRig rig;
    const QString t = rig.files() + "/tree";
    makeFile(t, "pic10.png");
    makeFile(t, "pic9.png");
    makeFile(t, "~draft.png");
    makeFile(t, "draft~.png");
    makeFile(t, "notes.txt");
    makeFile(t, ".hidden.png"); // archive + hidden: left out
    const QString readOnlyHidden = makeFile(t, ".ro.png");
    // The read-only hidden file is still collected by the folder read and is then removed by the
    // screening. That is why it is the only name in the expected message.
    setMode(readOnlyHidden, 0444); // taken, then screened away
    makeFile(t, "B/photo.PNG");
    makeFile(t, "a/one.png");
    makeFile(t, "a/deep/two.png");
    makeFile(t, "B/deeper/three.png");
    const QString before = makeFile(rig.files(), "before.png");
    rig.setRows({before});

    // Samples the host's pointer each time the model gains rows, to prove the pointer is Busy for
    // the whole time rows are inserted, not only at the start and end.
    QList<MousePointer> pointerDuringScan;
    QObject::connect(rig.view->model(), &QAbstractItemModel::rowsInserted, rig.view.get(),
                     [&] { pointerDuringScan.append(rig.host.pointer()); });
    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder();
    QVERIFY(rig.scansEnded());

    // The expected order lists files directly in the folder first, then each level of subfolders,
    // and within a level folders compare without regard to case (a before B). Numbers compare by
    // value (pic9 before pic10), and a ".PNG" extension is accepted. Names starting with "~" and
    // non-pictures are left out, but "draft~.png" is kept.
    QCOMPARE(rig.rows(), QStringList({before, t + "/draft~.png", t + "/pic9.png", t + "/pic10.png", t + "/a/one.png",
                                      t + "/B/photo.PNG", t + "/a/deep/two.png", t + "/B/deeper/three.png"}));
    QCOMPARE(rig.dialogs.messageTexts(), QStringList({screeningMessage({readOnlyHidden}, {t + "/x.png"})}));
    QCOMPARE(rig.settings->value("LastFolder", "-"), t);
    // The pointer changes exactly twice, to Busy and back to Normal, and nothing else touches it.
    QCOMPARE(rig.host.pointerHistory, QList<MousePointer>({MousePointer::Busy, MousePointer::Normal}));
    QVERIFY(!pointerDuringScan.isEmpty());
    QVERIFY(std::all_of(pointerDuringScan.cbegin(), pointerDuringScan.cend(),
                        [](MousePointer p) { return p == MousePointer::Busy; }));
    QVERIFY(rig.errors.reports.isEmpty());
}

void TestImageListController::folderWithoutPicturesIsRememberedAndScreens()
{
    ListRig rig;
    const QString empty = makeFolder(rig.files(), "nothing here");
    makeFile(empty, "readme.txt");
    const QString gone = rig.files() + "/gone.png";
    rig.setRows({gone});
    rig.dialogs.folderAnswers.append(empty);
    rig.controller->addFolder();
    QVERIFY(rig.scansEnded());
    // A folder with no pictures is still remembered as LastFolder. The screening still runs, and
    // its message is the only one shown.
    QCOMPARE(rig.settings->value("LastFolder", "-"), empty);
    QVERIFY(rig.rows().isEmpty());
    QCOMPARE(rig.dialogs.messageTexts().size(), 1); // only the screening's
}

void TestImageListController::sameFolderTwiceListsTwice()
{
    ListRig rig;
    const QString t = rig.files() + "/tree";
    const QString p = makeFile(t, "p.png");
    rig.dialogs.folderAnswers.append(t);
    rig.dialogs.folderAnswers.append(t);
    rig.controller->addFolder();
    // Two folder reads are started back to back. The second opens at the folder the first saved,
    // and its rows follow the first read's rows, so p is listed twice.
    rig.controller->addFolder(); // waits for the first read
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList({p, p}));
    QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::PickFolder).last().startFolder, t);
}

void TestImageListController::dragAcceptance_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    // The kind column picks one of four kinds of drag data. Only data holding at least one local
    // file URL is accepted, even when web addresses come with it.
    QTest::newRow("text") << "text" << false;
    QTest::newRow("web address") << "web" << false;
    QTest::newRow("local file") << "file" << true;
    QTest::newRow("local file among web addresses") << "mixed" << true;
}

void TestImageListController::dragAcceptance()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    ListRig rig;
    rig.show();
    std::unique_ptr<QMimeData> data;
    if (kind == "text") {
        data = std::make_unique<QMimeData>();
        data->setText("/tmp/a.png");
    } else if (kind == "web") {
        data.reset(urlData({"https://example.org/a.png"}));
    } else if (kind == "file") {
        data.reset(urlData({"/tmp/a.png"}));
    } else {
        data.reset(urlData({"https://example.org/a.png", "/tmp/a.png"}));
    }
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Each event starts out rejected, so an accepted result can only come from the list's own
    // handler. The test checks enter and move separately.
    enter.setAccepted(false);
    QApplication::sendEvent(rig.view->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QApplication::sendEvent(rig.view->viewport(), &move);
    QCOMPARE(move.isAccepted(), accepted);
}

void TestImageListController::dropFilesAndFoldersInOrder()
{
    ListRig rig;
    rig.show();
    const QString text = makeFile(rig.files(), "notes.txt", "not a picture");
    const QString folder = rig.files() + "/dropped";
    makeFile(folder, "a.png");
    makeFile(folder, "b.txt");
    makeFile(folder, "~tmp.png");
    makeFile(folder, ".hidden"); // archive + hidden
    makeFile(folder, "sub/c.jpg");
    const QString missing = rig.files() + "/not-there.png";
    // The drop keeps its own order and keeps duplicates: text appears twice. Files are added as
    // given, even a non-picture or a missing path.
    std::unique_ptr<QMimeData> data(urlData({text, folder, missing, text}));
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // The dropped folder is read without blocking, so QTRY_COMPARE waits for all six rows. Unlike
    // the Add Folder case, the folder's b.txt is kept, while the "~" file and the hidden file are
    // not.
    QTRY_COMPARE(rig.list().count(), 6);
    QCOMPARE(rig.rows(),
             QStringList({text, folder + "/a.png", folder + "/b.txt", folder + "/sub/c.jpg", missing, text}));
    // A drop shows no dialog or screening message and never changes the pointer.
    QVERIFY(rig.dialogs.calls.isEmpty()); // no screening, no message
    QVERIFY(rig.host.pointerHistory.isEmpty());
}

void TestImageListController::dropTwoFolders()
{
    ListRig rig;
    const QString a = rig.files() + "/A";
    const QString b = rig.files() + "/B";
    makeFile(b, "1.png");
    makeFile(a, "2.png");
    makeFile(a, "z/3.png");
    // Folders dropped together are read in the order given: everything from B comes before
    // anything from A.
    rig.controller->dropPaths({b, a});
    QVERIFY(rig.scansEnded());
    QCOMPARE(rig.rows(), QStringList({b + "/1.png", a + "/2.png", a + "/z/3.png"}));
}

void TestImageListController::dropOfOtherDataChangesNothing()
{
    ListRig rig;
    rig.show();
    QMimeData data;
    data.setText("just text");
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.view->viewport(), &enter);
    QVERIFY(!enter.isAccepted());
    // The enter event was refused, and the drop of plain text is refused too. processEvents lets
    // any queued work run before the test checks that no row was added.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(rig.view->viewport(), &drop);
    QVERIFY(!drop.isAccepted());
    QApplication::processEvents();
    QCOMPARE(rig.list().count(), 0);
}

void TestImageListController::recordSamples()
{
    ListRig rig([](const QString& p) {
        makeFile(p, "Samples/b.png");
        makeFile(p, "Samples/a.png");
    });
    const QString p = rig.host.folder;
    rig.controller->recordSampleFiles();
    const QString stored = rig.settings->value("Snapshot", QString());
    // The samples are recorded in name order, joined by '|', and stored scrambled under
    // "Snapshot". Comparing with the plain text shows the stored value is not left readable.
    const QString plain = p + "/Samples/a.png|" + p + "/Samples/b.png";
    QCOMPARE(stored, SampleFiles::scrambleText(plain, "corvilan"));
    QVERIFY(stored != plain);

    // Recorded once: a picture that turns up later is not part of the list.
    makeFile(p, "Samples/c.png");
    // Once a non-empty list is stored, recording again leaves it as it was, even though c.png now
    // exists.
    rig.controller->recordSampleFiles();
    QCOMPARE(rig.settings->value("Snapshot", QString()), stored);
}

void TestImageListController::recordRepeatsWhileEmpty()
{
    ListRig rig;
    const QString p = rig.host.folder;
    rig.controller->recordSampleFiles(); // no sample folder yet
    // With no sample folder an empty string is stored, since the "never" default does not come
    // back. Because the stored list is empty, the next recording runs again and picks up only.png.
    QCOMPARE(rig.settings->value("Snapshot", "never"), QString());
    makeFile(p, "Samples/only.png");
    rig.controller->recordSampleFiles();
    QCOMPARE(SampleFiles::unscrambleText(rig.settings->value("Snapshot", QString()), "corvilan"),
             p + "/Samples/only.png");
}

void TestImageListController::loadSamplesTwiceAsksEachTime()
{
    ListRig rig([](const QString& p) {
        makeFile(p, "Samples/01-a.png");
        makeFile(p, "Samples/02-b.png");
    });
    const QString p = rig.host.folder;
    rig.controller->recordSampleFiles();
    const QString gone = rig.files() + "/gone.png";
    rig.setRows({gone});

    // Loading appends the recorded samples after the existing rows and does not screen, so
    // gone.png stays. It always asks whether to open the sample folder. With no scripted answer
    // queued, no folder is opened.
    rig.controller->loadSampleFiles();
    const QStringList expected{gone, p + "/Samples/01-a.png", p + "/Samples/02-b.png"};
    QCOMPARE(rig.rows(), expected); // loading does not screen
    auto boxes = rig.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("Would you like this software to open the folder where these sample "
                                                "files are stored (so that you can view them before working with "
                                                "them)?"));
    QCOMPARE(boxes.first().caption, QString());
    QCOMPARE(boxes.first().buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(boxes.first().icon, Dialogs::Icon::None);
    QVERIFY(rig.dialogs.callsOf(FakeDialogs::Kind::OpenUrl).isEmpty()); // answered No

    rig.dialogs.answers.append(Dialogs::Answer::Yes);
    rig.controller->loadSampleFiles();
    QCOMPARE(rig.rows(), expected);
    QCOMPARE(rig.dialogs.callsOf(FakeDialogs::Kind::MessageBox).size(), 2);
    const auto opened = rig.dialogs.callsOf(FakeDialogs::Kind::OpenUrl);
    QCOMPARE(opened.size(), 1);
    // The folder is handed over as a file URL with a trailing slash.
    QCOMPARE(opened.first().text, QUrl::fromLocalFile(p + "/Samples/").toString());
    QVERIFY(opened.first().text.startsWith("file:///"));
    QVERIFY(rig.errors.reports.isEmpty());
}

// The samples may sit under a folder with a space ("~/My Apps/"): the folder handed to the desktop is the
// local folder itself, not text that a strict reading would turn away.
void TestImageListController::sampleFolderWithASpaceIsOpened()
{
    ListRig rig;
    // The program folder is changed before recording, so the recorded paths and the folder that is
    // opened both include the space and the '#'.
    rig.host.folder = rig.dir.path() + "/My Apps/pictoreel #2";
    makeFile(rig.host.folder, "Samples/01-a.png");
    rig.controller->recordSampleFiles();
    rig.dialogs.answers.append(Dialogs::Answer::Yes);
    rig.controller->loadSampleFiles();
    const auto opened = rig.dialogs.callsOf(FakeDialogs::Kind::OpenUrl);
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().url.isValid());
    QVERIFY(opened.first().url.isLocalFile());
    QCOMPARE(opened.first().url.toLocalFile(), rig.host.folder + "/Samples/");
    // Encoding the URL and parsing it again in strict mode must give back the same local folder.
    QCOMPARE(QUrl(opened.first().url.toEncoded(), QUrl::StrictMode).toLocalFile(), rig.host.folder + "/Samples/");
}

void TestImageListController::loadSkipsMissingListedAndLaterFiles()
{
    ListRig rig([](const QString& p) {
        makeFile(p, "Samples/a.png");
        makeFile(p, "Samples/b.png");
        makeFile(p, "Samples/c.png");
    });
    const QString p = rig.host.folder;
    // Never recorded: the stored default gives no usable path, and the question still comes.
    rig.controller->loadSampleFiles();
    QVERIFY(rig.rows().isEmpty());
    QCOMPARE(rig.dialogs.messageTexts().size(), 1);

    rig.controller->recordSampleFiles();
    QVERIFY(QFile::remove(p + "/Samples/a.png"));
    makeFile(p, "Samples/later.png");
    rig.setRows({p + "/Samples/c.png"});
    rig.controller->loadSampleFiles();
    // Recorded a, b and c. The deleted a is skipped, and c is not added again because it is
    // already listed. later.png was never recorded, so only b is appended.
    QCOMPARE(rig.rows(), QStringList({p + "/Samples/c.png", p + "/Samples/b.png"}));
    QCOMPARE(rig.dialogs.messageTexts().size(), 2);
}

void TestImageListController::pointerOverListReturnsToDefault()
{
    ListRig rig;
    rig.show();
    // Moving over the list turns a Hand pointer back to Normal but leaves a Busy pointer as it is.
    rig.host.setPointer(MousePointer::Hand);
    rig.mouse(QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::NoButton);
    QCOMPARE(rig.host.pointer(), MousePointer::Normal);
    rig.host.setPointer(MousePointer::Busy);
    rig.mouse(QEvent::MouseMove, QPoint(31, 30), Qt::NoButton, Qt::NoButton);
    QCOMPARE(rig.host.pointer(), MousePointer::Busy);
}

// QTEST_MAIN rather than the GUI-less form, because the list view and drag events need a widget
// application.
QTEST_MAIN(TestImageListController)
#include "tst_imagelistcontroller.moc"
