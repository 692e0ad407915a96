// SPDX-License-Identifier: MIT
// The sample list: recording the sample folder, and the reversible scrambling it is stored with.

#include <QFileInfo>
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
    void everyNameRoundTrips_data();
    void everyNameRoundTrips();
    void listStoredOneLatin1CodePerCharacterStillReads();
    void storedFormSurvivesTheSettingsFile();
    void sampleListText();
    void samplePaths();
};

void TestSampleFiles::scrambleCodes_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QList<int>>("scrambled");
    // The key begins with "c" (99), "o" (111), "r" (114), "v" (118). Letters beyond ASCII are shifted byte by
    // byte in their UTF-8 form; ASCII keeps one code per character.
    QTest::newRow("plain sum") << "a" << QList<int>{196};
    QTest::newRow("ascii path") << "/p/a.png" << QList<int>{146, 223, 161, 215, 151, 220, 207, 213};
    QTest::newRow("two bytes, sum 294 gives 39") << QString::fromUtf8("\u00e9") << QList<int>{39, 25};
    QTest::newRow("sum 255 stays") << QString::fromUtf8("\u00d0") << QList<int>{39, 255};
    QTest::newRow("sum 256 gives 1") << QString::fromUtf8("\u00d1") << QList<int>{39, 1};
    QTest::newRow("cyrillic") << QString::fromUtf8("\u042f") << QList<int>{52, 31};
    QTest::newRow("four bytes") << QString::fromUtf8("\U0001F600") << QList<int>{84, 15, 11, 246};
}

void TestSampleFiles::scrambleCodes()
{
    QFETCH(QString, plain);
    QFETCH(QList<int>, scrambled);
    const QString out = SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey);
    QList<int> codes;
    for (const QChar c : out)
        codes.append(c.unicode());
    QCOMPARE(codes, scrambled);
    QCOMPARE(SampleFiles::unscrambleText(out, SampleFiles::kScrambleKey), plain);
}

void TestSampleFiles::roundTripEveryCode()
{
    QString all;
    for (int code = 1; code <= 255; ++code)
        all.append(QChar(char16_t(code)));
    all += all; // every code under every key position
    const QString scrambled = SampleFiles::scrambleText(all, SampleFiles::kScrambleKey);
    QCOMPARE(scrambled.size(), all.toUtf8().size());
    QVERIFY(scrambled != all);
    QCOMPARE(SampleFiles::unscrambleText(scrambled, SampleFiles::kScrambleKey), all);
    // The key repeats: "corvilan" is 8 long, so characters 1 and 9 are shifted alike.
    const QString same = SampleFiles::scrambleText(QStringLiteral("aaaaaaaaa"), SampleFiles::kScrambleKey);
    QCOMPARE(same.at(0), same.at(8));
    QVERIFY(same.at(0) != same.at(1));
}

void TestSampleFiles::everyNameRoundTrips_data()
{
    QTest::addColumn<QString>("plain");
    QTest::newRow("cyrillic folder") << QString::fromUtf8(
        "/home/\u0438\u0432\u0430\u043d/\u041f\u0440\u0438\u043c\u0435\u0440/Samples/a.png");
    QTest::newRow("cjk and symbols") << QString::fromUtf8("/p/\u65e5\u672c/\u20ac \u00e9.png|/p/b.png");
    QTest::newRow("outside the basic plane") << QString::fromUtf8("/p/\U0001F600/x.png");
    QTest::newRow("every character of a name")
        << QString::fromUtf8("/p/ !\"#$%&'()*+,-.:;<=>?@[\\]^_`{}~\x7f\u00a0\u00ff.png");
}

void TestSampleFiles::everyNameRoundTrips()
{
    QFETCH(QString, plain);
    const QString scrambled = SampleFiles::scrambleText(plain, SampleFiles::kScrambleKey);
    for (const QChar c : scrambled)
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    QCOMPARE(SampleFiles::unscrambleText(scrambled, SampleFiles::kScrambleKey), plain);
}

void TestSampleFiles::listStoredOneLatin1CodePerCharacterStillReads()
{
    // Before names were kept as UTF-8, a Latin-1 letter was stored as one shifted code.
    const QString plain = QString::fromUtf8("/opt/Samples/caf\u00e9 \u00c5r\u00f8.png");
    const QByteArray key = SampleFiles::kScrambleKey.toLatin1();
    QString stored;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        int v = plain.at(i).unicode() + key.at(i % key.size());
        stored.append(QChar(char16_t(v >= 256 ? v - 255 : v)));
    }
    QCOMPARE(SampleFiles::unscrambleText(stored, SampleFiles::kScrambleKey), plain);
}

void TestSampleFiles::storedFormSurvivesTheSettingsFile()
{
    // Scrambled text is full of control characters and codes above 127; the settings file must give it back.
    QTemporaryDir dir;
    const QString plain =
        QString::fromUtf8("/opt/Pictoreel/Samples/01-harbour.png|/opt/Pictoreel/Samples/caf\u00e9.png|"
                          "/home/\u041f\u0440\u0438\u043c\u0435\u0440/Samples/\u65e5.png");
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

    // Under a folder named in Cyrillic letters the recorded list, scrambled and read back, names the files.
    const QString cyrillic = makeFolder(p, QString::fromUtf8("\u041f\u0440\u0438\u043c\u0435\u0440"));
    makeFile(cyrillic, QString::fromUtf8("Samples/\u0434\u043e\u043c.png"));
    const QString stored = SampleFiles::scrambleText(SampleFiles::sampleListText(cyrillic), SampleFiles::kScrambleKey);
    const QStringList paths = SampleFiles::samplePaths(SampleFiles::unscrambleText(stored, SampleFiles::kScrambleKey));
    QCOMPARE(paths, QStringList({cyrillic + QString::fromUtf8("/Samples/\u0434\u043e\u043c.png")}));
    QVERIFY(QFileInfo::exists(paths.first()));
}

void TestSampleFiles::samplePaths()
{
    QCOMPARE(SampleFiles::samplePaths(QString()), QStringList());
    QCOMPARE(SampleFiles::samplePaths("/a.png"), QStringList({"/a.png"}));
    QCOMPARE(SampleFiles::samplePaths("/a.png|/b.png"), QStringList({"/a.png", "/b.png"}));
}

QTEST_GUILESS_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
