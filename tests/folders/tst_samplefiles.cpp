// SPDX-License-Identifier: MIT
// The sample list: recording the sample folder, and the reversible scrambling it is stored with.

#include <QTemporaryDir>
#include <QTest>

#include "ListTestSupport.h"
#include "folders/SampleFiles.h"
#include "platform/SettingsStore.h"

class TestSampleFiles : public QObject
{
    Q_OBJECT

private slots:
    void scrambleCodes_data();
    void scrambleCodes();
    void roundTripEveryCode();
    void outsideLatin1BecomesQuestionMark();
    void yieldsOncePerCharacter();
    void storedFormSurvivesTheSettingsFile();
    void sampleListText();
    void samplePaths();
};

void TestSampleFiles::scrambleCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("scrambled");
    // The key begins with "c" (99).
    QTest::newRow("plain sum") << 97 << 196;
    QTest::newRow("sum 255 stays") << 156 << 255;
    QTest::newRow("sum 256 gives 1") << 157 << 1;
    QTest::newRow("sum 300 gives 45") << 201 << 45;
    QTest::newRow("sum 354 gives 99") << 255 << 99;
}

void TestSampleFiles::scrambleCodes()
{
    QFETCH(int, code);
    QFETCH(int, scrambled);
    const QString plain{QChar(char16_t(code))};
    const QString out = SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey);
    QCOMPARE(out.size(), 1);
    QCOMPARE(int(out.at(0).unicode()), scrambled);
    QCOMPARE(SampleFiles::unscrambleText(out, SampleFiles::kScrambleKey), plain);
}

void TestSampleFiles::roundTripEveryCode()
{
    QString all;
    for (int code = 1; code <= 255; ++code)
        all.append(QChar(char16_t(code)));
    all += all; // every code under every key position
    const QString scrambled = SampleFiles::scrambleText(all, SampleFiles::kScrambleKey);
    QCOMPARE(scrambled.size(), all.size());
    QVERIFY(scrambled != all);
    QCOMPARE(SampleFiles::unscrambleText(scrambled, SampleFiles::kScrambleKey), all);
    // The key repeats: "corvilan" is 8 long, so characters 1 and 9 are shifted alike.
    const QString same = SampleFiles::scrambleText(QStringLiteral("aaaaaaaaa"), SampleFiles::kScrambleKey);
    QCOMPARE(same.at(0), same.at(8));
    QVERIFY(same.at(0) != same.at(1));
}

void TestSampleFiles::outsideLatin1BecomesQuestionMark()
{
    const QString key = SampleFiles::kScrambleKey;
    QCOMPARE(SampleFiles::scrambleText(QString::fromUtf8("\u20ac\u65e5"), key), SampleFiles::scrambleText("??", key));
    QCOMPARE(SampleFiles::unscrambleText(SampleFiles::scrambleText(QString::fromUtf8("/p/\u65e5.png"), key), key),
             QStringLiteral("/p/?.png"));
}

void TestSampleFiles::yieldsOncePerCharacter()
{
    int yields = 0;
    SampleFiles::scrambleText(QStringLiteral("abcdef"), SampleFiles::kScrambleKey, [&] { ++yields; });
    QCOMPARE(yields, 6);
    SampleFiles::unscrambleText(QStringLiteral("abc"), SampleFiles::kScrambleKey, [&] { ++yields; });
    QCOMPARE(yields, 9);
}

void TestSampleFiles::storedFormSurvivesTheSettingsFile()
{
    // Scrambled text is full of control characters and codes above 127; the settings file must give it back.
    QTemporaryDir dir;
    const QString plain = QStringLiteral("/opt/Pictoreel/Samples/01-harbour.png|/opt/Pictoreel/Samples/caf\u00e9.png");
    const QString scrambled = SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey);
    {
        SettingsStore store(dir.path() + "/settings.ini");
        store.save(SampleFiles::kSettingKey, scrambled);
    }
    SettingsStore again(dir.path() + "/settings.ini");
    const QString read = again.value(SampleFiles::kSettingKey, QString());
    QCOMPARE(read, scrambled);
    QCOMPARE(SampleFiles::unscrambleText(read, SampleFiles::kScrambleKey), plain);
}

void TestSampleFiles::sampleListText()
{
    QTemporaryDir dir;
    const QString p = dir.path();
    QCOMPARE(SampleFiles::sampleListText(p), QString()); // no sample folder
    makeFolder(p, "Samples");
    QCOMPARE(SampleFiles::sampleListText(p), QString()); // an empty one
    makeFile(p, "Samples/b.png");
    makeFile(p, "Samples/a.png");
    makeFile(p, "Samples/.directory", "[Desktop Entry]\n"); // kept by the file manager: recorded too
    makeFolder(p, "Samples/sub");
    QCOMPARE(SampleFiles::sampleListText(p), p + "/Samples/.directory|" + p + "/Samples/a.png|" + p + "/Samples/b.png");
}

void TestSampleFiles::samplePaths()
{
    QCOMPARE(SampleFiles::samplePaths(QString()), QStringList());
    QCOMPARE(SampleFiles::samplePaths("/a.png"), QStringList({"/a.png"}));
    QCOMPARE(SampleFiles::samplePaths("/a.png|/b.png"), QStringList({"/a.png", "/b.png"}));
}

QTEST_GUILESS_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
