// SPDX-License-Identifier: MIT
// The window's "Video size" row: what it offers, what it stores the moment a choice changes, what it reads back.
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "FakeDialogs.h"
#include "app/VideoFormatBox.h"
#include "platform/SettingsStore.h"

class TestVideoFormatBox : public QObject
{
    Q_OBJECT

private slots:
    void firstStartOffersTheChoicesWithTodaysVideoChosen()
    {
        FakeDialogs dialogs;
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        VideoFormatBox box(settings, dialogs);
        box.restore();
        QCOMPARE(box.title(), QStringLiteral("Video size"));
        QStringList labels;
        for (int i = 0; i < box.sizeChoice()->count(); ++i)
            labels << box.sizeChoice()->itemText(i);
        QCOMPARE(labels, (QStringList{"As the largest picture", "3840 × 2160", "1920 × 1080", "1280 × 720",
                                      "1080 × 1920 (vertical)", "1080 × 1080 (square)"}));
        QStringList colours;
        for (int i = 0; i < box.backgroundChoice()->count(); ++i)
            colours << box.backgroundChoice()->itemText(i);
        QCOMPARE(colours, (QStringList{"White bars", "Black bars", "Other colour…"}));
        QCOMPARE(box.format(), VideoFormat());
        QVERIFY(box.backgroundChoice()->isEnabled());
        // Restoring writes nothing back: a first start leaves the store as it found it.
        QVERIFY(!settings.contains(QStringLiteral("VideoSize")));
    }

    // Each change is stored at once, under its own key; a fresh box over the same store shows it again.
    void choicesAreRememberedAsTheyChange()
    {
        FakeDialogs dialogs;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        {
            SettingsStore settings(ini);
            VideoFormatBox box(settings, dialogs);
            box.restore();
            box.sizeChoice()->setCurrentIndex(4);
            QCOMPARE(settings.value(QStringLiteral("VideoSize"), {}), QStringLiteral("1080x1920"));
            QCOMPARE(settings.value(QStringLiteral("Fill"), {}), QStringLiteral("False"));
            QCOMPARE(settings.value(QStringLiteral("Background"), {}), QStringLiteral("white"));
            box.backgroundChoice()->setCurrentIndex(1);
            QCOMPARE(settings.value(QStringLiteral("Background"), {}), QStringLiteral("black"));
            box.scalingChoice()->setCurrentIndex(1);
            QCOMPARE(settings.value(QStringLiteral("Fill"), {}), QStringLiteral("True"));
            // A filled frame has no bars: their colour is not asked for.
            QVERIFY(!box.backgroundChoice()->isEnabled());
        }
        SettingsStore settings(ini);
        VideoFormatBox box(settings, dialogs);
        box.restore();
        VideoFormat expected;
        expected.size = QSize(1080, 1920);
        expected.scaling = VideoFormat::Scaling::Fill;
        expected.background = 0;
        QCOMPARE(box.format(), expected);
        QCOMPARE(box.sizeChoice()->currentText(), QStringLiteral("1080 × 1920 (vertical)"));
        QVERIFY(!box.backgroundChoice()->isEnabled());
        box.sizeChoice()->setCurrentIndex(0);
        QCOMPARE(settings.value(QStringLiteral("VideoSize"), {}), QStringLiteral("largest"));
    }

    // Stored by hand or by another version: a size or colour the lists do not offer joins them; what cannot be read
    // leaves that choice at its default.
    void storedValues_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("backgroundText");
        QTest::addColumn<bool>("filled");
        QTest::newRow("offered") << "1280x720"
                                 << "False"
                                 << "black"
                                 << "1280 × 720"
                                 << "Black bars" << false;
        QTest::newRow("another size and colour") << "2560x1440"
                                                 << "False"
                                                 << "#336699"
                                                 << "2560 × 1440"
                                                 << "#336699 bars" << false;
        QTest::newRow("true in small letters") << "largest"
                                               << "true"
                                               << "white"
                                               << "As the largest picture"
                                               << "White bars" << true;
        QTest::newRow("odd size, colour name") << "1921x1080"
                                               << "yes"
                                               << "red"
                                               << "As the largest picture"
                                               << "White bars" << false;
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "As the largest picture"
                               << "White bars" << false;
    }
    void storedValues()
    {
        QFETCH(QString, size);
        QFETCH(QString, fill);
        QFETCH(QString, background);
        QFETCH(QString, sizeText);
        QFETCH(QString, backgroundText);
        QFETCH(bool, filled);
        FakeDialogs dialogs;
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        settings.save(QStringLiteral("VideoSize"), size);
        settings.save(QStringLiteral("Fill"), fill);
        settings.save(QStringLiteral("Background"), background);
        VideoFormatBox box(settings, dialogs);
        box.restore();
        QCOMPARE(box.sizeChoice()->currentText(), sizeText);
        QCOMPARE(box.backgroundChoice()->currentText(), backgroundText);
        QCOMPARE(box.format().scaling == VideoFormat::Scaling::Fill, filled);
        // What was stored stays as it was until the user changes a choice.
        QCOMPARE(settings.value(QStringLiteral("VideoSize"), {}), size);
    }

    void largestIsNamedAndWarnedAbout_data()
    {
        QTest::addColumn<QSize>("largest");
        QTest::addColumn<int>("wide"); // pictures of 16:9 among the list's sizes
        QTest::addColumn<int>("square");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no picture known") << QSize() << 0 << 0 << "As the largest picture"
                                          << "Video size";
        QTest::newRow("full HD") << QSize(1920, 1080) << 3 << 0 << "As the largest picture (1920 × 1080)"
                                 << "Video size: 1920 × 1080";
        QTest::newRow("odd, made even") << QSize(1921, 1081) << 3 << 0 << "As the largest picture (1920 × 1080)"
                                        << "Video size: 1920 × 1080";
        QTest::newRow("one square giant among wallpapers")
            << QSize(4096, 4096) << 33 << 7 << "As the largest picture (4096 × 4096)"
            << "Video size: ⚠ too large for TVs and phones: choose 3840 × 2160";
        QTest::newRow("mostly square") << QSize(4096, 4096) << 2 << 5 << "As the largest picture (4096 × 4096)"
                                       << "Video size: ⚠ too large for TVs and phones: choose 1080 × 1080 (square)";
    }

    // The first size names what it makes for the list as it stands, and so does the frame's caption; beyond what TVs
    // and phones play, the caption says so and names the size for the shape of most pictures. A fixed size chosen
    // leaves the caption plain.
    void largestIsNamedAndWarnedAbout()
    {
        QFETCH(QSize, largest);
        QFETCH(int, wide);
        QFETCH(int, square);
        QFETCH(QString, label);
        QFETCH(QString, caption);
        FakeDialogs dialogs;
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        VideoFormatBox box(settings, dialogs);
        box.restore();
        QList<QSize> pictures(wide, QSize(2560, 1440));
        pictures += QList<QSize>(square, QSize(1000, 1000));
        box.showLargest(largest, pictures);
        QCOMPARE(box.sizeChoice()->itemText(0), label);
        QCOMPARE(box.title(), caption);
        box.sizeChoice()->setCurrentIndex(2);
        QCOMPARE(box.title(), QStringLiteral("Video size"));
        QCOMPARE(box.format().size, QSize(1920, 1080));
        QVERIFY(!settings.value(QStringLiteral("VideoSize"), {}).contains(QLatin1Char('(')));
    }

    // "Other colour…" asks the desktop's chooser from the colour shown; the colour chosen joins the list, is stored
    // and is what the run reads; a cancel keeps the colour before.
    void barsTakeAnyColour()
    {
        FakeDialogs dialogs;
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        VideoFormatBox box(settings, dialogs);
        box.restore();
        QComboBox* colours = box.backgroundChoice();
        colours->setCurrentIndex(1); // black
        dialogs.colourAnswers = {0x336699};
        colours->setCurrentIndex(colours->count() - 1);
        QCOMPARE(dialogs.callsOf(FakeDialogs::Kind::ChooseColour).size(), 1);
        QCOMPARE(dialogs.callsOf(FakeDialogs::Kind::ChooseColour).first().colour, quint32(0));
        QCOMPARE(colours->currentText(), QStringLiteral("#336699 bars"));
        QCOMPARE(box.format().background, quint32(0x336699));
        QCOMPARE(settings.value(QStringLiteral("Background"), {}), QStringLiteral("#336699"));
        QCOMPARE(colours->itemText(colours->count() - 1), QStringLiteral("Other colour…"));

        colours->setCurrentIndex(colours->count() - 1); // and cancelled
        QCOMPARE(dialogs.callsOf(FakeDialogs::Kind::ChooseColour).last().colour, quint32(0x336699));
        QCOMPARE(box.format().background, quint32(0x336699));
        QCOMPARE(settings.value(QStringLiteral("Background"), {}), QStringLiteral("#336699"));
    }

    // The frame rate: 25 at first, the five standard rates offered, the one chosen kept; a stored rate not offered
    // leaves 25.
    void frameRateIsOfferedAndKept()
    {
        FakeDialogs dialogs;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        {
            SettingsStore settings(ini);
            VideoFormatBox box(settings, dialogs);
            box.restore();
            QCOMPARE(box.framesPerSecond(), 25);
            QStringList labels;
            for (int i = 0; i < box.rateChoice()->count(); ++i)
                labels << box.rateChoice()->itemText(i);
            QCOMPARE(labels, (QStringList{"24 fps", "25 fps", "30 fps", "50 fps", "60 fps"}));
            box.rateChoice()->setCurrentIndex(4);
            QCOMPARE(settings.value(QStringLiteral("FrameRate"), {}), QStringLiteral("60"));
        }
        {
            SettingsStore settings(ini);
            VideoFormatBox box(settings, dialogs);
            box.restore();
            QCOMPARE(box.framesPerSecond(), 60);
            settings.save(QStringLiteral("FrameRate"), QStringLiteral("29.97"));
        }
        SettingsStore settings(ini);
        VideoFormatBox box(settings, dialogs);
        box.restore();
        QCOMPARE(box.framesPerSecond(), 25);
    }
};

QTEST_MAIN(TestVideoFormatBox)
#include "tst_videoformatbox.moc"
