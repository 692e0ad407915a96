// SPDX-License-Identifier: MIT
// The name screening on real files: which rows count as bad, the order of removal, and the exact message.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "ListTestSupport.h"
#include "folders/NameScreening.h"

// Checks NameScreening on real files. badPositions counts rows from 1, so the first row is 1.
class TestNameScreening : public QObject
{
    Q_OBJECT

private slots:
    void extensionOf_data();
    void extensionOf();
    void lookup_data();
    void lookup();
    void nothingBadNoMessage();
    void badRowsPositionsAndExactMessage();
    void rowWithoutFolderGetsBareSuggestion();
    void undecodableNameIsBad();
    void manyRowsOfOneFolderAgreeWithSingleLookups();
    void unsearchableFolderRowsAreBad();
    void pathsSeenJustNowAreNotLookedUpAgain();
};

// extensionOf takes everything after the last dot of the whole path, folder part included. A dot
// only at index 0, or no dot at all, gives the whole path, and a final dot gives empty text.
void TestNameScreening::extensionOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("plain") << "/pics/a.png"
                           << "png";
    QTest::newRow("last dot wins") << "/pics/a.tar.gz"
                                   << "gz";
    QTest::newRow("dot at the end") << "/pics/a."
                                    << "";
    QTest::newRow("no dot: whole path") << "noext"
                                        << "noext";
    QTest::newRow("only dot first: whole path") << ".png"
                                                << ".png";
    // The last dot sits in the folder name, so the slash and c come with it.
    QTest::newRow("dot in a folder name") << "/a.b/c"
                                          << "b/c";
}

void TestNameScreening::extensionOf()
{
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QCOMPARE(NameScreening::extensionOf(path), extension);
}

// found is the expected answer of isFoundByLookup. It is true only for a file or a link to one
// under exactly this name, with letter case counting, and never for a hidden name.
void TestNameScreening::lookup_data()
{
    QTest::addColumn<QString>("row"); // relative to the fixture folder
    QTest::addColumn<bool>("found");
    QTest::newRow("existing file") << "a.png" << true;
    QTest::newRow("missing file") << "gone.png" << false;
    QTest::newRow("other letter case") << "A.PNG" << false;
    QTest::newRow("hidden file") << ".hidden.png" << false;
    QTest::newRow("folder") << "sub" << false;
    QTest::newRow("link to a file") << "link.png" << true;
    QTest::newRow("dangling link") << "dangling.png" << false;
    // "*" and "?" are characters of a name, not wildcards: the run opens the name as it stands.
    QTest::newRow("star is no wildcard") << "*.png" << false;
    QTest::newRow("question mark is no wildcard") << "?.png" << false;
    QTest::newRow("question mark name") << "why?.png" << true;
    QTest::newRow("star name") << "a*b.png" << true;
    QTest::newRow("question mark name, other file") << "wh??.png" << false;
    QTest::newRow("trailing slash") << "sub/" << false;
    QTest::newRow("missing folder") << "nowhere/a.png" << false;
}

void TestNameScreening::lookup()
{
    QFETCH(QString, row);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "a.png");
    makeFile(r, ".hidden.png");
    makeFile(r, "why?.png");
    makeFile(r, "a*b.png");
    makeFolder(r, "sub");
    QVERIFY(QFile::link(r + "/a.png", r + "/link.png"));
    QVERIFY(QFile::link(r + "/none.png", r + "/dangling.png"));
    QCOMPARE(NameScreening::isFoundByLookup(r + "/" + row), found);
}

void TestNameScreening::nothingBadNoMessage()
{
    QTemporaryDir dir;
    const QString a = makeFile(dir.path(), "a.png");
    const QString b = makeFile(dir.path(), "b.png");
    // A repeated row is not bad because it repeats, and an empty list gives neither positions nor
    // a message.
    NameScreening::Result result = NameScreening::screen({a, b, a});
    QVERIFY(result.badPositions.isEmpty());
    QVERIFY(result.message.isEmpty());
    result = NameScreening::screen({});
    QVERIFY(result.badPositions.isEmpty());
    QVERIFY(result.message.isEmpty());
}

void TestNameScreening::badRowsPositionsAndExactMessage()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    const QString a = makeFile(r, "p/a.png");
    const QString b = r + "/p/b.png"; // never there
    const QString c = makeFile(r, "q/c.png");
    const QString d = makeFile(r, "q/d.jpg");
    // d was listed and then removed, so it must come out bad even though it once existed.
    QVERIFY(QFile::remove(d)); // deleted after it was listed
    const QString e = makeFile(r, "q/.e.png");
    const QString f = makeFile(r, "q/f.png");

    const NameScreening::Result result = NameScreening::screen({a, b, c, d, e, f});
    // b never existed, d was removed and e is a hidden name, which makes rows 2, 4 and 5.
    QCOMPARE(result.badPositions, QList<int>({2, 4, 5}));
    QCOMPARE(result.badNames, QStringList({b, d, e}));
    // The bad names come first, in row order, followed by one suggestion per folder and extension:
    // p/x.png for b, q/x.jpg for d and q/x.png for e, each followed by a blank line. Every
    // character of the message is compared.
    const QString expected = "The following files: \n" + b + "\n" + d + "\n" + e + "\n" +
                             "\nwere not added because it has unsupported characters in the filenames.\n\n" +
                             "Please try to rename the files to:" + "\n" + r + "/p/x.png\n" + "\n" + r + "/q/x.jpg\n" +
                             "\n" + r + "/q/x.png\n" + "\nand try again.\n\n";
    QCOMPARE(result.message, expected);
}

void TestNameScreening::rowWithoutFolderGetsBareSuggestion()
{
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    // The current folder is switched to an empty temporary one, so the bare name finds nothing. It
    // is restored before any check, so a failing QCOMPARE cannot leave it changed.
    QDir::setCurrent(dir.path());
    const NameScreening::Result result = NameScreening::screen({"nofolder.png"});
    QDir::setCurrent(before);
    QCOMPARE(result.badPositions, QList<int>({1}));
    // With no folder part in the row, the suggestion is just x.png.
    QVERIFY(result.message.contains("Please try to rename the files to:\nx.png\n\nand try again."));
}

void TestNameScreening::undecodableNameIsBad()
{
    // A file whose name is not valid UTF-8 reaches the list with a replacement character in its text,
    // which names no file.
    QTemporaryDir dir;
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.png";
    FILE* f = ::fopen(raw.constData(), "w");
    QVERIFY(f);
    ::fclose(f);
    // The file is unlinked by its raw bytes before the check, so it is removed even if the
    // comparison fails.
    const QString listed = QFile::decodeName(raw);
    const NameScreening::Result result = NameScreening::screen({listed});
    ::unlink(raw.constData());
    QCOMPARE(result.badPositions, QList<int>({1}));
}

void TestNameScreening::manyRowsOfOneFolderAgreeWithSingleLookups()
{
    // Many rows of one folder are looked up together; the answers must be those of one row at a time.
    QTemporaryDir dir;
    const QString r = dir.path();
    for (int i = 0; i < 8; ++i)
        makeFile(r, QStringLiteral("p%1.png").arg(i));
    makeFile(r, ".hidden.png");
    makeFolder(r, "folder.png");
    QVERIFY(QFile::link(r + "/p0.png", r + "/link.png"));
    QVERIFY(QFile::link(r + "/gone.png", r + "/dangling.png"));
    QVERIFY(QFile::link(r, r + "/dirlink.png"));
    // The bad rows are missing (3), other case (4), hidden (6), a folder (7), a dangling link (9),
    // a link to a folder (10) and a literal ?-name (12). p4.png appears twice (13 and 14) and is
    // fine both times.
    const QStringList names{"p0.png",      "p1.png",     "missing.png", "P2.PNG",       "p3.png",
                            ".hidden.png", "folder.png", "link.png",    "dangling.png", "dirlink.png",
                            "p7.png",      "p?.png",     "p4.png",      "p4.png",       "p5.png"};
    QStringList rows;
    for (const QString& n : names)
        rows.append(r + "/" + n);
    const NameScreening::Result result = NameScreening::screen(rows);
    QList<int> expected;
    for (int i = 0; i < rows.size(); ++i) {
        if (!NameScreening::isFoundByLookup(rows.at(i)))
            expected.append(i + 1);
    }
    QCOMPARE(result.badPositions, expected);
    // The list is pinned as well, so grouped and single lookups cannot agree on a wrong answer.
    QCOMPARE(expected, QList<int>({3, 4, 6, 7, 9, 10, 12}));
}

void TestNameScreening::unsearchableFolderRowsAreBad()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    QStringList rows;
    for (int i = 0; i < 8; ++i)
        rows.append(makeFile(r, QStringLiteral("closed/p%1.png").arg(i)));
    rows.append(makeFile(r, "open/q.png"));
    // Mode 0644 drops search permission on the folder.
    setMode(r + "/closed", 0644); // names can be read, files cannot be reached
    NameScreening::Result grouped;
    NameScreening::Result single;
    {
        WithoutPermissionOverride asUser;
        if (::faccessat(AT_FDCWD, QFile::encodeName(rows.first()).constData(), F_OK, AT_EACCESS) == 0) {
            setMode(r + "/closed", 0755);
            QSKIP("folder permissions cannot be made to hold for this user");
        }
        grouped = NameScreening::screen(rows);
        // All nine rows go through the grouped path and two go through single ones. q.png in the
        // open folder stays fine in both.
        single = NameScreening::screen({rows.first(), rows.last()});
    }
    setMode(r + "/closed", 0755);
    QCOMPARE(grouped.badPositions, QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(single.badPositions, QList<int>({1}));
}

void TestNameScreening::pathsSeenJustNowAreNotLookedUpAgain()
{
    QTemporaryDir dir;
    const QString seen = dir.path() + "/seen-by-the-scan.png";
    const QString other = dir.path() + "/not-seen.png";
    // The second list names paths taken as already seen. Neither file is created, so rows 1 and 3
    // pass only through that list, and row 2 is bad.
    const NameScreening::Result result = NameScreening::screen({seen, other, seen}, {seen});
    QCOMPARE(result.badPositions, QList<int>({2}));
}

QTEST_GUILESS_MAIN(TestNameScreening)
#include "tst_namescreening.moc"
