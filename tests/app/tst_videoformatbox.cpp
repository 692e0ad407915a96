// SPDX-License-Identifier: MIT
// The window's "Video size" row: what it offers, what it stores the moment a choice changes, what it reads back.
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/VideoFormatBox.h"
#include "platform/SettingsStore.h"

class TestVideoFormatBox : public QObject
{
    Q_OBJECT

private slots:
    void firstStartOffersTheChoicesWithTodaysVideoChosen()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        VideoFormatBox box(settings);
        box.restore();
        QCOMPARE(box.title(), QStringLiteral("Video size"));
        QStringList labels;
        for (int i = 0; i < box.sizeChoice()->count(); ++i)
            labels << box.sizeChoice()->itemText(i);
        QCOMPARE(labels, (QStringList{"As the largest picture", "3840 × 2160", "1920 × 1080", "1280 × 720",
                                      "1080 × 1920 (vertical)", "1080 × 1080 (square)"}));
        QCOMPARE(box.format(), VideoFormat());
        QVERIFY(box.backgroundChoice()->isEnabled());
        // Restoring writes nothing back: a first start leaves the store as it found it.
        QVERIFY(!settings.contains(QStringLiteral("VideoSize")));
    }

    // Each change is stored at once, under its own key; a fresh box over the same store shows it again.
    void choicesAreRememberedAsTheyChange()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        {
            SettingsStore settings(ini);
            VideoFormatBox box(settings);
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
        VideoFormatBox box(settings);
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
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        settings.save(QStringLiteral("VideoSize"), size);
        settings.save(QStringLiteral("Fill"), fill);
        settings.save(QStringLiteral("Background"), background);
        VideoFormatBox box(settings);
        box.restore();
        QCOMPARE(box.sizeChoice()->currentText(), sizeText);
        QCOMPARE(box.backgroundChoice()->currentText(), backgroundText);
        QCOMPARE(box.format().scaling == VideoFormat::Scaling::Fill, filled);
        // What was stored stays as it was until the user changes a choice.
        QCOMPARE(settings.value(QStringLiteral("VideoSize"), {}), size);
    }

    // The frame rate: 25 at first, the five standard rates offered, the one chosen kept; a stored rate not offered
    // leaves 25.
    void frameRateIsOfferedAndKept()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("s.ini"));
        {
            SettingsStore settings(ini);
            VideoFormatBox box(settings);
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
            VideoFormatBox box(settings);
            box.restore();
            QCOMPARE(box.framesPerSecond(), 60);
            settings.save(QStringLiteral("FrameRate"), QStringLiteral("29.97"));
        }
        SettingsStore settings(ini);
        VideoFormatBox box(settings);
        box.restore();
        QCOMPARE(box.framesPerSecond(), 25);
    }
};

QTEST_MAIN(TestVideoFormatBox)
#include "tst_videoformatbox.moc"
