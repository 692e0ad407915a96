// SPDX-License-Identifier: MIT
// The folder services and the folder scan on real trees: order, name and file rules, folders that
// cannot be read, links, and names the program cannot address.

#include <QTemporaryDir>
#include <QTest>

#include "ListTestSupport.h"
#include "core/AppError.h"
#include "folders/FolderScan.h"
#include "folders/FolderWalk.h"
#include "folders/NaturalOrder.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

// Each slot builds its tree in a fresh QTemporaryDir and judges FolderScan, FolderWalk,
// NaturalOrder and the Folders helpers only by what they return, so the expected lists pin both
// contents and order.
class TestFolderWalk : public QObject
{
    Q_OBJECT

private slots:
    void naturalOrder_data();
    void naturalOrder();
    void unusualCharacters_data();
    void unusualCharacters();
    void patterns_data();
    void patterns();

    void breadthFirstOrder();
    void nameAndFileRules_data();
    void nameAndFileRules();
    void filesInFolderAreSortedAndFiltered();
    void emptyAndMissingFolders();
    void deniedFoldersDropOutAndSiblingsAreFound();
    void searchOnlyFolderDropsOut();
    void linkLoopsAndSecondLinksAreEnteredOnce();
    void unaddressableNamesAreNotEntered();
    void pathsUpToTheSystemLimitAreTaken();
    void trailingSlashGivesSinglySeparatedPaths();
    void failureBeforeTheFirstListingIsReported();
    void stopsWhenAsked();
};

// Each row gives the sign compare(a, b) must have, and the swapped call must give the opposite
// sign. With equal values, the run with fewer leading zeros comes first, and with equal letters
// the upper-case name comes first.
void TestFolderWalk::naturalOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("digits by value") << "img2.png"
                                     << "img10.png" << -1;
    QTest::newRow("case ignored") << "apple.png"
                                  << "Banana.png" << -1;
    QTest::newRow("case tie upper first") << "Photo.png"
                                          << "photo.png" << -1;
    QTest::newRow("leading zeros tie") << "img2.png"
                                       << "img02.png" << -1;
    QTest::newRow("leading zeros by value") << "img010.png"
                                            << "img9.png" << 1;
    QTest::newRow("prefix shorter first") << "img"
                                          << "img1" << -1;
    QTest::newRow("equal") << "a1b"
                           << "a1b" << 0;
    // Both numbers are above 2^64, so the row passes only if digit runs too long for a 64-bit
    // integer are still ordered by value.
    QTest::newRow("big numbers") << "x99999999999999999999"
                                 << "x100000000000000000000" << -1;
}

void TestFolderWalk::naturalOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int forward = NaturalOrder::compare(a, b);
    const int backward = NaturalOrder::compare(b, a);
    // Folded to -1, 0 or 1 because compare need only return a negative, zero or positive value.
    // Checking both directions also catches a compare that is not antisymmetric.
    QCOMPARE(forward < 0 ? -1 : (forward > 0 ? 1 : 0), sign);
    QCOMPARE(backward < 0 ? -1 : (backward > 0 ? 1 : 0), -sign);
}

void TestFolderWalk::unusualCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unusual");
    QTest::newRow("plain") << "holiday 2021" << false;
    QTest::newRow("latin-1 letters") << QString::fromUtf8("Ferienbilder \u00e4\u00f6\u00fc") << false;
    QTest::newRow("beyond latin-1 is addressable here") << QString::fromUtf8("\u65e5\u672c") << false;
    // Names are bytes here: only what could not be decoded cannot be addressed.
    QTest::newRow("question mark") << "what?" << false;
    // Control characters, DEL and the C1 range are all expected to be addressable, like the
    // letters above.
    QTest::newRow("control character") << QStringLiteral("a\x01b") << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("DEL") << QString(QChar(127)) << false;
    QTest::newRow("C1 control 159") << QString(QChar(159)) << false;
    QTest::newRow("160 is fine") << QString(QChar(160)) << false;
    // fromUtf8 turns the invalid byte into a replacement character, and only that row must be
    // reported as unusual.
    QTest::newRow("undecodable bytes") << QString::fromUtf8("bad\xff") << true;
}

void TestFolderWalk::unusualCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, unusual);
    QCOMPARE(Folders::hasUnusualCharacters(text), unusual);
}

// Every row is checked in both case modes. Only * and ? act as wildcards: brackets match
// themselves, and *.* matches a name with no dot at all.
void TestFolderWalk::patterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("insensitive");
    QTest::addColumn<bool>("sensitive");
    QTest::newRow("png") << "a.png"
                         << "*.png" << true << true;
    QTest::newRow("PNG") << "photo.PNG"
                         << "*.png" << true << false;
    QTest::newRow("png inside") << "a.png.txt"
                                << "*.png" << false << false;
    QTest::newRow("star dot star takes no-dot names") << "README"
                                                      << "*.*" << true << true;
    QTest::newRow("question one char") << "a1.png"
                                       << "a?.png" << true << true;
    QTest::newRow("question not zero chars") << "a.png"
                                             << "a?.png" << false << false;
    QTest::newRow("star empty run") << ".png"
                                    << "*.png" << true << true;
    QTest::newRow("brackets are literal") << "[a].png"
                                          << "[a].png" << true << true;
    QTest::newRow("bracket no class") << "a.png"
                                      << "[a].png" << false << false;
    // The first "ab" is followed by 'c' rather than 'd', so the row matches only if the star
    // reaches past it to the second "abd".
    QTest::newRow("backtracking") << "abcabd.png"
                                  << "*abd.png" << true << true;
}

void TestFolderWalk::patterns()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, insensitive);
    QFETCH(bool, sensitive);
    QCOMPARE(Folders::matchesPattern(name, pattern, Qt::CaseInsensitive), insensitive);
    QCOMPARE(Folders::matchesPattern(name, pattern, Qt::CaseSensitive), sensitive);
}

void TestFolderWalk::breadthFirstOrder()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "b.png");
    makeFile(r, "a10.png");
    makeFile(r, "a2.png");
    makeFile(r, "Sub1/x.png");
    makeFile(r, "Sub1/deep/z.png");
    makeFile(r, "Sub1/deep/deeper/v.png");
    makeFile(r, "sub2/y.png");
    makeFile(r, "sub2/deeper/w.png");
    makeFile(r, "sub10/q.png");
    makeFolder(r, "sub3-empty");

    // collectSubFolders appends to the list it is given, in place. The starting entry keeps its
    // trailing slash, and every added folder ends in one.
    QStringList set{r + "/"};
    Folders::FolderWalk walk;
    walk.collectSubFolders(set, true);
    // Breadth first: the four children of the top in natural order with case ignored (Sub1, sub2,
    // sub3-empty, sub10), then the second level, then the third. The empty folder is listed even
    // though it holds no file.
    const QStringList expectedSet{r + "/",       r + "/Sub1/",      r + "/sub2/",        r + "/sub3-empty/",
                                  r + "/sub10/", r + "/Sub1/deep/", r + "/sub2/deeper/", r + "/Sub1/deep/deeper/"};
    QCOMPARE(set, expectedSet);

    // Files follow the folder order above. Each folder's own files are sorted naturally, with a2
    // before a10, before the next folder's files. sub3-empty adds nothing.
    const QStringList expected{r + "/a2.png",          r + "/a10.png",           r + "/b.png",
                               r + "/Sub1/x.png",      r + "/sub2/y.png",        r + "/sub10/q.png",
                               r + "/Sub1/deep/z.png", r + "/sub2/deeper/w.png", r + "/Sub1/deep/deeper/v.png"};
    QCOMPARE(FolderScan::collectPngFiles(r), expected);

    // One level only without recursion.
    QStringList oneLevel{r + "/"};
    Folders::FolderWalk().collectSubFolders(oneLevel, false);
    // Without recursion the list gets only the top and its four children, which are the first five
    // entries.
    QCOMPARE(oneLevel, expectedSet.mid(0, 5));
}

// takenAsPng is the answer of collectPngFiles, and takenAsAny is that of collectFiles with *.*.
// Both links point at zz-target.bin, which is no picture, so a link is judged by its own name.
void TestFolderWalk::nameAndFileRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("takenAsPng");
    QTest::addColumn<bool>("takenAsAny");
    QTest::newRow("plain") << "a.png" << true << true;
    QTest::newRow("upper-case extension") << "photo.PNG" << true << true;
    QTest::newRow("tilde first") << "~draft.png" << false << false;
    QTest::newRow("tilde last") << "draft~.png" << true << true;
    QTest::newRow("dot-file its owner may write") << ".hidden.png" << false << false;
    QTest::newRow("read-only dot-file") << ".readonly.png" << true << true;
    QTest::newRow("read-only") << "readonly.png" << true << true;
    QTest::newRow("unreadable (looked at, not opened)") << "noaccess.png" << true << true;
    QTest::newRow("link to a picture") << "link.png" << true << true;
    QTest::newRow("link with a dot name") << ".link.png" << true << true;
    QTest::newRow("dangling link") << "dangling.png" << false << false;
    QTest::newRow("folder named like a picture") << "folder.png" << false << false;
    QTest::newRow("text file") << "notes.txt" << false << true;
    QTest::newRow("no extension") << "README" << false << true;
    QTest::newRow("png inside the name") << "a.png.bak" << false << true;
}

void TestFolderWalk::nameAndFileRules()
{
    QFETCH(QString, name);
    QFETCH(bool, takenAsPng);
    QFETCH(bool, takenAsAny);
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "zz-target.bin");
    const QString path = r + "/" + name;
    // endsWith catches both link.png and .link.png.
    if (name.endsWith("link.png")) {
        QVERIFY(QFile::link(r + "/zz-target.bin", path));
    } else if (name == "dangling.png") {
        QVERIFY(QFile::link(r + "/gone", path));
    } else if (name == "folder.png") {
        makeFolder(r, name);
    } else {
        makeFile(r, name);
        // Both readonly rows get mode 0444. noaccess gets mode 0, so the row expects the scan to
        // take the file without opening it.
        if (name.contains("readonly"))
            setMode(path, 0444);
        if (name == "noaccess.png")
            setMode(path, 0);
    }
    // contains is used because the folder also holds zz-target.bin, so only this row's path is
    // judged.
    QCOMPARE(FolderScan::collectPngFiles(r).contains(path), takenAsPng);
    QCOMPARE(FolderScan::collectFiles(r, "*.*").contains(path), takenAsAny);
}

void TestFolderWalk::filesInFolderAreSortedAndFiltered()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    // The mixed-case names check that the listing ignores case and reads digits by value:
    // img1.PNG, IMG9.png, img10.png.
    for (const char* name : {"img10.png", "IMG9.png", "img1.PNG", "~x.png", ".h.png", "skip.jpg"})
        makeFile(r, name);
    // This folder's name fits *.png, so listFiles must still leave it out as it returns files
    // only.
    makeFolder(r, "sub.png");
    // The listing itself keeps tilde names and hidden files; the callers decide about them.
    QCOMPARE(Folders::listFiles(r, "*.png"), QStringList({".h.png", "img1.PNG", "IMG9.png", "img10.png", "~x.png"}));
    // With *.* and a trailing slash, all six files come back, skip.jpg included, while the folder
    // sub.png is still left out.
    QCOMPARE(Folders::listFiles(r + "/", "*.*").size(), 6);
}

// A missing folder is expected to give an empty result just like an empty one. Any exception would
// fail the test.
void TestFolderWalk::emptyAndMissingFolders()
{
    QTemporaryDir dir;
    QVERIFY(Folders::listFiles(dir.path(), "*.*").isEmpty());
    QVERIFY(Folders::listFiles(dir.path() + "/missing", "*.*").isEmpty());
    QVERIFY(FolderScan::collectPngFiles(dir.path()).isEmpty());
    QVERIFY(FolderScan::collectPngFiles(dir.path() + "/missing").isEmpty());
}

void TestFolderWalk::deniedFoldersDropOutAndSiblingsAreFound()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "top.png");
    makeFile(r, "a-open/a.png");
    makeFile(r, "b-locked/b.png");
    makeFile(r, "b-locked/inner/bi.png");
    makeFile(r, "c-open/c.png");
    makeFile(r, "c-open/d-locked/d.png");
    makeFile(r, "c-open/e/e.png");
    // Mode 0 shuts both folders. b-locked sits at the top, and d-locked sits one level down beside
    // the open e, so dropping out is checked at both depths.
    setMode(r + "/b-locked", 0);
    setMode(r + "/c-open/d-locked", 0);

    QStringList found;
    QStringList set{r + "/"};
    {
        // Results are only gathered in this scope, and the comparisons come after the modes are
        // restored. A failing QCOMPARE returns at once, so it cannot leave mode-0 folders that
        // QTemporaryDir would fail to remove.
        WithoutPermissionOverride asUser;
        // A user whose access ignores modes would still read b-locked. The modes are reset before
        // QSKIP for the same cleanup reason.
        if (!WithoutPermissionOverride::permissionsHold(r + "/b-locked")) {
            setMode(r + "/b-locked", 0755);
            setMode(r + "/c-open/d-locked", 0755);
            QSKIP("folder permissions cannot be made to hold for this user");
        }
        found = FolderScan::collectPngFiles(r);
        Folders::FolderWalk().collectSubFolders(set, true);
    }
    setMode(r + "/b-locked", 0755);
    setMode(r + "/c-open/d-locked", 0755);

    // Every file under a shut folder is missing, inner levels included, while the open siblings
    // and their subfolders remain.
    QCOMPARE(found, QStringList({r + "/top.png", r + "/a-open/a.png", r + "/c-open/c.png", r + "/c-open/e/e.png"}));
    QCOMPARE(set, QStringList({r + "/", r + "/a-open/", r + "/c-open/", r + "/c-open/e/"}));
}

void TestFolderWalk::searchOnlyFolderDropsOut()
{
    // Readable but not searchable: its names can be listed, but nothing in it can be reached.
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "a/a.png");
    makeFile(r, "noexec/n.png");
    makeFile(r, "noexec/sub/s.png");
    makeFile(r, "z/z.png");
    // Mode 0444 keeps read permission but drops search permission.
    setMode(r + "/noexec", 0444);
    QStringList found;
    {
        WithoutPermissionOverride asUser;
        // If sub can still be found through the unsearchable folder, modes do not hold for this
        // user, so the mode is undone and the test skipped.
        if (::faccessat(AT_FDCWD, QFile::encodeName(r + "/noexec/sub").constData(), F_OK, AT_EACCESS) == 0) {
            setMode(r + "/noexec", 0755);
            QSKIP("folder permissions cannot be made to hold for this user");
        }
        found = FolderScan::collectPngFiles(r);
    }
    setMode(r + "/noexec", 0755);
    // Neither n.png nor anything under sub appears, and z, which comes after noexec, is still
    // reached.
    QCOMPARE(found, QStringList({r + "/a/a.png", r + "/z/z.png"}));
}

void TestFolderWalk::linkLoopsAndSecondLinksAreEnteredOnce()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "a/x.png");
    makeFile(r, "b/y.png");
    QVERIFY(QFile::link(r, r + "/a/up"));          // back to the top: a loop
    QVERIFY(QFile::link(r + "/a", r + "/b/to-a")); // a second way into a
    QVERIFY(QFile::link(r + "/b", r + "/c-link")); // a link into b, seen after b itself
    // Each folder may be entered only once. Without that, up would lead back to the top again and
    // again, and to-a and c-link would repeat x.png and y.png under other paths.
    const QStringList found = FolderScan::collectPngFiles(r);
    QCOMPARE(found, QStringList({r + "/a/x.png", r + "/b/y.png"}));

    // A link seen before the real folder is the one that is entered.
    QTemporaryDir dir2;
    const QString r2 = dir2.path();
    makeFile(r2, "z-real/p.png");
    QVERIFY(QFile::link(r2 + "/z-real", r2 + "/a-link"));
    // a-link sorts before z-real, so its path is the reported one, and z-real is then passed by as
    // a second way in.
    QCOMPARE(FolderScan::collectPngFiles(r2), QStringList({r2 + "/a-link/p.png"}));
}

void TestFolderWalk::unaddressableNamesAreNotEntered()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "ok/a.png");
    makeFile(r, "what?/q.png");                       // ordinary characters on this system
    makeFile(r, QStringLiteral("ctl\x01name/c.png")); // ordinary characters on this system
    // A folder and a file whose names are not valid UTF-8.
    const QByteArray badFolder = QFile::encodeName(r) + "/bad\xff"
                                                        "folder";
    // The folder and files are made with raw mkdir and fopen on byte paths, because these names
    // exist only as bytes.
    QVERIFY(::mkdir(badFolder.constData(), 0755) == 0);
    const QByteArray rawInside = badFolder + "/inside.png";
    FILE* inside = ::fopen(rawInside.constData(), "w");
    QVERIFY(inside);
    ::fclose(inside);
    const QByteArray badFile = QFile::encodeName(r) + "/ok/bad\xfe.png";
    FILE* f = ::fopen(badFile.constData(), "w");
    QVERIFY(f);
    ::fclose(f);

    // c.png sorts after the bad name in the same folder, so the hook result must land between
    // a.png and c.png.
    makeFile(r, "ok/c.png");
    // A writable dot-file: left out before any stand-in is asked for.
    const QByteArray badDotFile = QFile::encodeName(r) + "/ok/.hidden\xfe.png";
    FILE* dot = ::fopen(badDotFile.constData(), "w");
    QVERIFY(dot);
    ::fclose(dot);

    // Without hooks, both scans leave out the bad file and everything in the bad folder,
    // inside.png included.
    const QStringList png = FolderScan::collectPngFiles(r);
    const QStringList all = FolderScan::collectFiles(r, "*.*");
    // With hooks, the file is taken through its stand-in, in the place its name sorts to; the folder is named.
    QList<QByteArray> asked;
    QList<QByteArray> passedOver;
    Folders::ScanHooks hooks;
    // Each call records the raw bytes and returns a numbered path, so the result shows which call
    // filled which slot.
    hooks.standIn = [&](const QByteArray& raw) {
        asked.append(raw);
        return QStringLiteral("/stand-in/%1").arg(asked.size());
    };
    // Records the raw path of each folder that is not entered.
    hooks.passedOver = [&](const QByteArray& raw) { passedOver.append(raw); };
    const QStringList withHooks = FolderScan::collectPngFiles(r, hooks);
    // These names cannot be removed through their decoded text either.
    ::unlink(rawInside.constData());
    ::rmdir(badFolder.constData());
    ::unlink(badFile.constData());
    ::unlink(badDotFile.constData());
    const QStringList expected{r + QStringLiteral("/ctl\x01name/c.png"), r + "/ok/a.png", r + "/ok/c.png",
                               r + "/what?/q.png"};
    QCOMPARE(png, expected);
    QCOMPARE(all, expected);
    // Only badFile reaches standIn, and only once. The writable dot-file is dropped before that,
    // and the file inside the bad folder is never reached.
    QCOMPARE(withHooks, QStringList({r + QStringLiteral("/ctl\x01name/c.png"), r + "/ok/a.png", "/stand-in/1",
                                     r + "/ok/c.png", r + "/what?/q.png"}));
    QCOMPARE(asked, QList<QByteArray>({badFile}));
    // The folder is reported by its raw bytes, with no trailing slash.
    QCOMPARE(passedOver, QList<QByteArray>({badFolder}));
}

void TestFolderWalk::pathsUpToTheSystemLimitAreTaken()
{
    // A chain of folders with 240-byte names (120 two-byte letters) down past PATH_MAX, one picture in each. Paths
    // this deep can only be made and removed relative to open folders.
    QTemporaryDir dir;
    const QString r = dir.path();
    // Each level adds 241 bytes: a slash and the name. With a 20-byte temporary path and PATH_MAX
    // at 4096, level 16 gives a picture path of 20 + 16·241 + 6 = 3882 bytes and is expected,
    // while level 17 gives 4123 bytes and is not.
    const QString name(120, QChar(0x042F));
    const QByteArray encodedName = QFile::encodeName(name);
    QCOMPARE(encodedName.size(), 240);
    // fds holds one open descriptor per level, the top first. Each new folder is made and opened
    // relative to the previous one, so no call here is handed the full long path.
    QList<int> fds{::open(QFile::encodeName(r).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    QStringList expected;
    QString path = r;
    for (int level = 1; level <= 18; ++level) {
        QVERIFY(::mkdirat(fds.last(), encodedName.constData(), 0755) == 0);
        fds.append(::openat(fds.last(), encodedName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        QVERIFY(fds.last() >= 0);
        const int file = ::openat(fds.last(), "p.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(file >= 0);
        ::close(file);
        path += "/" + name;
        // Only paths under PATH_MAX in bytes are expected, and every one of them must be found.
        if (QFile::encodeName(path + "/p.png").size() < PATH_MAX)
            expected.append(path + "/p.png");
    }
    // Scanned before the tree is removed, and compared only after that, so a failing comparison
    // cannot leave this deep tree behind.
    const QStringList found = FolderScan::collectPngFiles(r);
    // Works from the deepest level up: remove that level's picture, close it, then remove its
    // folder through the parent's descriptor. Index 0 is the top and is closed last.
    for (int level = int(fds.size()) - 1; level > 0; --level) {
        ::unlinkat(fds.at(level), "p.png", 0);
        ::close(fds.at(level));
        ::unlinkat(fds.at(level - 1), encodedName.constData(), AT_REMOVEDIR);
    }
    ::close(fds.first());
    // Far beyond 260 characters, yet the deepest levels are past what the system can open by path.
    QVERIFY(expected.size() >= 12 && expected.size() < 18);
    // Counted in QString characters, with each level adding 121.
    QVERIFY(expected.last().size() > 1000);
    QCOMPARE(found, expected);
}

void TestFolderWalk::trailingSlashGivesSinglySeparatedPaths()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "a.png");
    makeFile(r, "s/b.png");
    const QStringList expected{r + "/a.png", r + "/s/b.png"};
    // Whether r is given with or without a trailing slash, no result path may contain a double
    // slash.
    QCOMPARE(FolderScan::collectPngFiles(r + "/"), expected);
    QCOMPARE(FolderScan::collectPngFiles(r), expected);
}

void TestFolderWalk::failureBeforeTheFirstListingIsReported()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    makeFile(r, "a.png");
    makeFile(r, "s/b.png");
    RecordingReporter reporter;
    Folders::ScanHooks hooks;
    hooks.reporter = &reporter;
    int calls = 0;
    // Only the first call throws, and it comes before anything is listed. Later calls let the scan
    // run to its end.
    hooks.stopRequested = [&] {
        if (++calls == 1)
            throw AppError(QStringLiteral("window gone"));
        return false;
    };
    // The report names the scan, and the scan goes on as if the step had worked.
    QCOMPARE(FolderScan::collectPngFiles(r, hooks), QStringList({r + "/a.png", r + "/s/b.png"}));
    // Exactly one report comes from the single throw, and the result above is still complete.
    QCOMPARE(reporter.reports.size(), 1);
    QCOMPARE(reporter.reports.first().description, QStringLiteral("window gone"));
    // The exact location text and line number handed to the reporter are fixed here.
    QCOMPARE(reporter.reports.first().location,
             QStringLiteral("in Orvantis2021/08/31.AddFolder.GetSubDirectories2016 "));
    QCOMPARE(reporter.reports.first().line, 104);
}

// Asked before every folder and each folder's files, a stop ends the scan there: what came before is kept, in
// order, and the hook is not asked again.
void TestFolderWalk::stopsWhenAsked()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    // Five top folders, each with one subfolder holding a picture, make 11 folders counting the
    // top.
    for (int i = 0; i < 5; ++i)
        makeFile(r, QStringLiteral("f%1/g/a.png").arg(i));
    // The unhooked scan gives the reference order, with all five pictures at the second level.
    const QStringList all = FolderScan::collectPngFiles(r);
    QCOMPARE(all.size(), 5);
    int asked = 0;
    int stopAt = 1;
    Folders::ScanHooks hooks;
    // The hook answers stop from the stopAt-th question on, and asked counts every call.
    hooks.stopRequested = [&] { return ++asked >= stopAt; };
    // stopAt rises until it passes the number of questions a whole scan asks. 100 leaves room
    // above the 22 or more of a full run.
    for (stopAt = 1; stopAt < 100; ++stopAt) {
        asked = 0;
        const QStringList found = FolderScan::collectPngFiles(r, hooks);
        // Whatever was found before the stop must be a prefix of the full result.
        QCOMPARE(found, all.mid(0, found.size()));
        if (asked < stopAt) {
            // Never told to stop: it asked before each of the 11 folders and again before each one's files.
            QCOMPARE(found, all);
            QVERIFY2(asked >= 11 + 11, qPrintable(QString::number(asked)));
            return;
        }
        // For example, with stopAt at 1 the very first question stops the scan, so asked is 1 and
        // found is empty.
        QCOMPARE(asked, stopAt);
    }
    QFAIL("the scan never ended by itself");
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "tst_folderwalk.moc"
