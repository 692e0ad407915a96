// SPDX-License-Identifier: MIT
// The per-user settings store and the conversions its readers apply.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "platform/SettingsStore.h"

namespace {
QString g_configHome; // set before the first QSettings, which fixes the configuration folder for the process
}

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, and before each data row, giving it its own file named after
    // the function. For example, the letter-case test uses keysIgnoreLetterCase.ini. The file is
    // removed first, so every data row starts without one.
    void init();

    void storesInTheUserConfigurationFolder();
    void absentKeyGivesDefaultButEmptyTextDoesNot();
    void keysIgnoreLetterCase();
    void everyWriteIsOnDiskAtOnce();
    void textsComeBackUnchanged_data();
    void textsComeBackUnchanged();
    void booleanTexts_data();
    void booleanTexts();
    void wholeNumbers_data();
    void wholeNumbers();

private:
    QString m_ini;
    QTemporaryDir m_dir;
};

void TestSettingsStore::init()
{
    m_ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentTestFunction()));
    QFile::remove(m_ini);
}

void TestSettingsStore::storesInTheUserConfigurationFolder()
{
    // The default store lives in an organisation folder under the configuration home, as a file
    // named after the application.
    const QString expected = g_configHome + QStringLiteral("/Velmora/Pictoreel.ini");
    QFile::remove(expected);
    {
        SettingsStore store;
        QCOMPARE(store.fileName(), expected);
        store.save(QStringLiteral("Text1"), QStringLiteral("3"));
    }
    QSettings raw(expected, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Pictoreel/Text1")).toString(), QStringLiteral("3"));
    // Keys are kept in one group named after the application, and no other group exists.
    QCOMPARE(raw.childGroups(), QStringList{QStringLiteral("Pictoreel")});
}

void TestSettingsStore::absentKeyGivesDefaultButEmptyTextDoesNot()
{
    SettingsStore store(m_ini);
    QCOMPARE(store.value(QStringLiteral("Local Folder"), QStringLiteral("/home/me/Desktop/")),
             QStringLiteral("/home/me/Desktop/"));
    QVERIFY(!store.contains(QStringLiteral("Local Folder")));
    // Saving an empty text still creates the key. A fresh store then returns that empty text, not
    // the default.
    store.save(QStringLiteral("Local Folder"), QString());
    QVERIFY(store.contains(QStringLiteral("Local Folder")));
    SettingsStore again(m_ini);
    QCOMPARE(again.value(QStringLiteral("Local Folder"), QStringLiteral("/home/me/Desktop/")), QString());
}

void TestSettingsStore::keysIgnoreLetterCase()
{
    SettingsStore store(m_ini);
    store.save(QStringLiteral("LastFolderDot"), QStringLiteral("/a"));
    QCOMPARE(store.value(QStringLiteral("lastfolderdot"), QString()), QStringLiteral("/a"));
    store.save(QStringLiteral("LASTFOLDERDOT"), QStringLiteral("/b"));
    QCOMPARE(store.value(QStringLiteral("LastFolderDot"), QString()), QStringLiteral("/b"));
    // One value per key, whatever spelling wrote it.
    QSettings raw(m_ini, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Pictoreel"));
    // After two spellings of the same key, only one key remains in the group.
    QCOMPARE(raw.childKeys().size(), 1);
    // "LastFolder" is a different key, not a prefix match.
    QCOMPARE(store.value(QStringLiteral("LastFolder"), QStringLiteral("none")), QStringLiteral("none"));
}

void TestSettingsStore::everyWriteIsOnDiskAtOnce()
{
    SettingsStore writer(m_ini);
    writer.save(QStringLiteral("Text1"), QStringLiteral("1"));
    // A separate reader opened right after each save already sees the value, so a save does not
    // wait for the store to be destroyed.
    QSettings reader(m_ini, QSettings::IniFormat);
    QCOMPARE(reader.value(QStringLiteral("Pictoreel/Text1")).toString(), QStringLiteral("1"));
    writer.save(QStringLiteral("Text1"), QStringLiteral("10"));
    QSettings reader2(m_ini, QSettings::IniFormat);
    QCOMPARE(reader2.value(QStringLiteral("Pictoreel/Text1")).toString(), QStringLiteral("10"));
    // Another copy of the program sees the last write.
    SettingsStore other(m_ini);
    QCOMPARE(other.value(QStringLiteral("Text1"), QString()), QStringLiteral("10"));
}

// Texts holding characters that the INI format treats specially, such as commas, quotes,
// backslashes, semicolons, a leading @ and line breaks, plus non-ASCII text.
void TestSettingsStore::textsComeBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << "a,b";
    QTest::newRow("comma and space") << "/x/one, two/";
    QTest::newRow("spaces around") << "  padded  ";
    QTest::newRow("at sign first") << "@Variant(x)";
    QTest::newRow("quotes and backslashes") << "say \"hi\" \\\\server\\share\\";
    QTest::newRow("semicolon and hash") << "a;b#c";
    QTest::newRow("non-ASCII") << QStringLiteral("/home/jürgen/Vidéos/写真/");
    QTest::newRow("scrambled bytes") << QString::fromLatin1("\x01\x7f\xe9\xff|\x02");
    QTest::newRow("line breaks") << "two\r\nlines";
    QTest::newRow("True as text") << "True";
}

void TestSettingsStore::textsComeBackUnchanged()
{
    QFETCH(QString, text);
    {
        SettingsStore store(m_ini);
        store.save(QStringLiteral("Text1"), text);
    }
    SettingsStore store(m_ini);
    QCOMPARE(store.value(QStringLiteral("Text1"), QString()), text);
}

void TestSettingsStore::booleanTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 not a Boolean
    // Letter case is ignored, and so are surrounding spaces. Any nonzero number counts as true,
    // for example "-1" and "2.5", while "0.0" is false. Empty text, a word, or a number followed
    // by letters gives no value.
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("False") << "False" << 0;
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("FALSE") << "FALSE" << 0;
    QTest::newRow("1 (default of Option1)") << "1" << 1;
    QTest::newRow("0 (default of Option2)") << "0" << 0;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("0.0") << "0.0" << 0;
    QTest::newRow("2.5") << "2.5" << 1;
    QTest::newRow("spaces") << " True " << 1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("1abc") << "1abc" << -1;
}

void TestSettingsStore::booleanTexts()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The optional result is turned into 1, 0 or -1 so that each row needs only one comparison.
    const std::optional<bool> value = SettingValue::toBoolean(text);
    QCOMPARE(value.has_value() ? int(*value) : -1, expected);
}

void TestSettingsStore::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // Halves round to even: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2. A leading number is
    // read and the rest ignored, so "42abc" gives 42 and "12,7" gives 12. Overflow clamps to the
    // largest int, and unreadable text gives 0.
    QTest::newRow("75") << "75" << 75;
    QTest::newRow("12.5 halves to even") << "12.5" << 12;
    QTest::newRow("13.5 halves to even") << "13.5" << 14;
    QTest::newRow("0.5") << "0.5" << 0;
    QTest::newRow("12.51") << "12.51" << 13;
    QTest::newRow("-2.5") << "-2.5" << -2;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("leading part") << "42abc" << 42;
    QTest::newRow("leading spaces") << "  7" << 7;
    QTest::newRow("dot first") << ".6" << 1;
    QTest::newRow("trailing dot") << "9." << 9;
    QTest::newRow("exponent") << "1e2" << 100;
    QTest::newRow("dangling exponent") << "5e" << 5;
    QTest::newRow("comma is no decimal point") << "12,7" << 12;
    QTest::newRow("huge") << "1e400" << std::numeric_limits<int>::max();
    QTest::newRow("tiny") << "1e-400" << 0;
    QTest::newRow("sign only") << "-" << 0;
}

void TestSettingsStore::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(SettingValue::toWholeNumber(text), expected);
}

// A custom main is needed because the configuration home must be set before the application object
// and the first QSettings exist.
int main(int argc, char** argv)
{
    // The temporary folder lives until main returns, so it outlasts every test.
    QTemporaryDir config;
    g_configHome = config.path();
    qputenv("XDG_CONFIG_HOME", g_configHome.toLocal8Bit());
    QCoreApplication app(argc, argv);
    TestSettingsStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsstore.moc"
