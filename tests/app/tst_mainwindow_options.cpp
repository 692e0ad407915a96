// SPDX-License-Identifier: MIT
// Start-up with a fresh and with a filled settings store, the option handlers, the help boxes and the output-folder
// button.
#include "tst_mainwindow.h"

// ---- start-up and the stored options ----

void TestMainWindow::firstStartShowsDefaultsAndStoresThem()
{
    // Nothing is preset, so open() starts from an empty store; the checks read the start-up
    // defaults off the widgets first, and then what the handlers wrote into the store while those
    // defaults were being restored.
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
    // No dialog call at all: a start from an empty store reports no start-up failure.
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// A store that asks for the original file's folder must grey out the whole output-folder box,
// including its field and its browse button; the two preset values are still stored after
// start-up.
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

// The presets use other letter cases for the key and numeric Booleans; the checks read them back
// under the usual key, stored as "True" or "False". For example, "0" reads as False and "-1" as
// True, so FAST (Option2) ends up selected.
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

// Each row gives the stored Quality, the slider value it must produce and the text stored
// afterwards. Halves go to the even neighbour (12.5 gives 12, 13.5 gives 14), a number followed by
// text keeps the number, and text or empty gives 0.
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
    // Even "abc" and "" give no message box: an unreadable quality is read as 0, not reported as a
    // failure.
    QCOMPARE(s.dialogs.calls.size(), 0);
}

// A stored text that is no Boolean, and a quality the slider cannot take, are start-up failures: each is
// reported with its own line and the rest of the start-up goes on.
void TestMainWindow::unreadableBooleanIsReportedAndControlKeepsDesignState()
{
    // Three bad presets, one for each check; "150" is out of the slider's range, while "maybe" and
    // "yes" are not Booleans.
    Session s;
    s.preset(QStringLiteral("Option1"), QStringLiteral("maybe"));
    s.preset(QStringLiteral("Quality"), QStringLiteral("150"));
    s.preset(QStringLiteral("Option3"), QStringLiteral("yes"));
    s.open();
    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    // One box per bad value, in the order start-up reads them: mode, quality, then folder choice.
    QCOMPARE(boxes.size(), 3);
    // The message goes on past this tail, so the boxes are matched with startsWith rather than
    // compared whole.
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
    // A failed Boolean leaves both radio buttons of the pair as designed, so neither mode is
    // checked.
    QVERIFY(!s.control<QRadioButton>("Option1")->isChecked()); // design state: neither mode selected
    QVERIFY(!s.control<QRadioButton>("Option2")->isChecked());
    QCOMPARE(s.control<QSlider>("Slider1")->value(), 75);
    QCOMPARE(s.control<QGroupBox>("Frame3")->title(), QStringLiteral("Output Quality = 75"));
    QVERIFY(s.control<QRadioButton>("Option3")->isChecked()); // selected at design time
    // Text2 is restored after the failures, which shows start-up goes on after each box.
    QCOMPARE(s.control<QLineEdit>("Text2")->text(), QStringLiteral("1"));
}

void TestMainWindow::typingStoresEveryKeystroke()
{
    // The text-changed handler stores on every keystroke: clear() stores "", the first key stores
    // "1" and the second stores "10".
    Session s;
    s.open();
    auto* secondsPerPicture = s.control<QLineEdit>("Text1");
    secondsPerPicture->clear();
    QCOMPARE(s.stored(QStringLiteral("Text1")), QString());
    QTest::keyClick(secondsPerPicture, Qt::Key_1);
    QCOMPARE(s.stored(QStringLiteral("Text1")), QStringLiteral("1"));
    QTest::keyClick(secondsPerPicture, Qt::Key_0);
    QCOMPARE(s.stored(QStringLiteral("Text1")), QStringLiteral("10"));

    // Text2 only takes input under FAST, so Option2 is clicked before typing into it.
    s.control<QRadioButton>("Option2")->click(); // FAST: its field takes typing
    auto* picturesPerSecond = s.control<QLineEdit>("Text2");
    QTest::keyClick(picturesPerSecond, Qt::Key_Backspace);
    QCOMPARE(s.stored(QStringLiteral("Text2")), QString());
    QTest::keyClicks(picturesPerSecond, QStringLiteral("x "));
    QCOMPARE(s.stored(QStringLiteral("Text2")), QStringLiteral("x ")); // nothing typed is rejected or trimmed

    // A second open() on the same Session acts as a restart over the values stored so far.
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
    // The earlier click on Option2 already stored Option1 as False, so this preset leaves neither
    // option stored as chosen.
    s.preset(QStringLiteral("Option2"), QStringLiteral("False")); // neither chosen: neither open until one is
    s.open();
    QVERIFY(!s.control<QLineEdit>("Text1")->isEnabled() && !s.control<QLineEdit>("Text2")->isEnabled());
    s.control<QRadioButton>("Option1")->click();
    QVERIFY(s.control<QLineEdit>("Text1")->isEnabled());
}

// The cleared field stores "", and the restart keeps it empty; only an absent key falls back to
// the desktop, as in firstStartShowsDefaultsAndStoresThem.
void TestMainWindow::emptiedOutputFolderStaysEmptyAfterRestart()
{
    Session s;
    s.open();
    s.control<QLineEdit>("Text3")->clear();
    QCOMPARE(s.stored(QStringLiteral("Local Folder")), QString());
    s.open();
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QString());
}

// Real mouse clicks go through the event path. Each click stores both options of its pair and
// switches Frame4 on or off.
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
    // The restart shows that the FAST choice made by clicking survives.
    s.open();
    QVERIFY(s.control<QRadioButton>("Option2")->isChecked());
}

// The slider needs focus to take the keys. Right moves it by one step (75 to 76) and PageDown by
// five (76 to 71); each change retitles Frame3 and stores the new value.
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
    // Exactly one dialog, a plain box with only OK and no icon.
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
    // Comparing against a one-item list also checks that exactly one box was shown.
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
    // The help button opens one box only.
    QTest::mouseClick(s.control<QPushButton>("PushButton4"), Qt::LeftButton);
    // One box: the advice and the contact first, then the players, then the keys.
    const auto boxes = s.dialogs.callsOf(FakeDialogs::Kind::MessageBox);
    QCOMPARE(boxes.size(), 1);
    const QString text = boxes[0].text;
    QVERIFY(text.startsWith(QStringLiteral("The video looks much better if the pictures have the same or similar "
                                           "dimensions (height and width).\n\nQuestions? Please contact Team Velmora "
                                           "at https://")));
    QCOMPARE(boxes[0].buttons, Dialogs::Buttons::Ok);
    QCOMPARE(boxes[0].icon, Dialogs::Icon::None);
    // The advice begins the text, so the players' part must come after position 0, and "Keys:"
    // after that.
    const qsizetype players = text.indexOf(QLatin1String("The videos play their full length in mpv"));
    const qsizetype keys = text.indexOf(QLatin1String("Keys:"));
    QVERIFY(players > 0 && keys > players);
    // Each key name is searched from "Keys:" onward, so a name that appears only earlier in the
    // text does not count.
    for (const char* key : {"Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Up", "Delete", "Escape", "Shift"})
        QVERIFY2(text.indexOf(QLatin1String(key), keys) > keys, key);
    QCOMPARE(s.dialogs.calls.size(), 1); // no web page is offered
}

// ---- output folder ----

void TestMainWindow::outputFolderButton()
{
    Session s;
    // LastFolderDot holds the last folder picked. It differs from the text typed below, so the
    // check shows which of the two the dialog starts from.
    s.preset(QStringLiteral("LastFolderDot"), QStringLiteral("/srv/earlier"));
    s.open();
    s.control<QLineEdit>("Text3")->setText(QStringLiteral("/typed/by/hand/"));
    // Folder answers are queued, one for each click and in order: a normal folder first, then the
    // root.
    s.dialogs.folderAnswers = {QStringLiteral("/home/me/Videos"), QStringLiteral("/")};

    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    const auto picks = s.dialogs.callsOf(FakeDialogs::Kind::PickFolder);
    QCOMPARE(picks.size(), 1);
    QCOMPARE(picks[0].text, QStringLiteral("Please select folder:"));
    QCOMPARE(picks[0].startFolder, QStringLiteral("/srv/earlier")); // the last pick, not the typed text
    // The field gets a trailing slash added, while LastFolderDot keeps the path as picked, without
    // one.
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/home/me/Videos/"));
    QCOMPARE(s.stored(QStringLiteral("LastFolderDot")), QStringLiteral("/home/me/Videos"));
    QCOMPARE(s.stored(QStringLiteral("Local Folder")), QStringLiteral("/home/me/Videos/"));

    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    // The second pick starts from the folder chosen by the first click.
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).at(1).startFolder, QStringLiteral("/home/me/Videos"));
    // "/" already ends in a slash, so none is added and it is not doubled to "//".
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/")); // the root keeps its one slash
}

void TestMainWindow::outputFolderButtonCancelled()
{
    Session s;
    // No folder answer is queued here; the checks expect the field kept and no last pick stored,
    // as for a cancelled pick.
    s.open();
    s.control<QLineEdit>("Text3")->setText(QStringLiteral("/kept/"));
    QTest::mouseClick(s.control<QPushButton>("PushButton11"), Qt::LeftButton);
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).size(), 1);
    // Nothing was preset or picked before, so the dialog starts from an empty folder and not from
    // the text in the field.
    QCOMPARE(s.dialogs.callsOf(FakeDialogs::Kind::PickFolder).at(0).startFolder, QString());
    QCOMPARE(s.control<QLineEdit>("Text3")->text(), QStringLiteral("/kept/"));
    QCOMPARE(s.stored(QStringLiteral("LastFolderDot")), QStringLiteral("<absent>"));
}
