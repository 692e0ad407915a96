// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <utility>

class ErrorReporter;
class ErrorTrap;

// The folder services that the ways of filling the image list share: the breadth-first collection of a
// folder's sub-folders, the listing of the files of one folder that match a pattern, and the small tests
// the scan makes on names and files. Widget-free, so the command-line tool scans folders the same way.
namespace Folders {

// Location text of the folder scan's error report.
QString scanLocation();

// True when a name holds U+FFFD, which is what bytes that are not valid UTF-8 decode to: such a name cannot
// be addressed through its text. Every other character, "?" and control characters included, is ordinary here.
bool hasUnusualCharacters(const QString& text);

// True when a file or folder name fits the system's limits (NAME_MAX bytes), and so does the path made of the
// folder (encoded, ending in "/") and the name (PATH_MAX bytes with the closing zero). Longer ones cannot be
// opened by their path.
bool fitsPathLimits(const QByteArray& encodedFolder, const QByteArray& encodedName);

// Wildcard match of a whole name: "*" any run of characters, "?" exactly one; "*.*" matches every name.
bool matchesPattern(const QString& name, const QString& pattern, Qt::CaseSensitivity cs);

// The names of the regular files of a folder that match the pattern (case-insensitive), hidden files
// included, in natural name order. Empty when nothing qualifies or the folder cannot be read.
QStringList listFiles(const QString& folder, const QString& pattern);

// What a scan may need from its caller: when to stop, where to report failures (none: failures are dropped
// silently), and what to do with names that are not valid UTF-8 (none: such files and folders are passed over
// silently).
struct ScanHooks
{
    // Asked before each folder and sub-folder the walk takes and before each folder's files; true ends the scan
    // there (what it found so far is kept). Runs on the scan's thread, so a scan on a worker can be cancelled.
    std::function<bool()> stopRequested;
    ErrorReporter* reporter = nullptr;
    // For a file the scan would take but whose name is not valid UTF-8, given its path's bytes: a path that
    // reaches the same file, taken in its place, or "" to leave it out.
    std::function<QString(const QByteArray& rawPath)> standIn;
    // For a sub-folder not entered because its name is not valid UTF-8 (nor anything below it): its path's bytes.
    std::function<void(const QByteArray& rawPath)> passedOver;
};

// One scan of a folder tree. It remembers every real folder it has entered (device and inode), so a
// symbolic link back up the tree, or a second link to the same folder, cannot repeat a subtree. It also
// keeps each folder's listing from the sub-folder pass, so the file pass does not read the folder again.
class FolderWalk
{
public:
    explicit FolderWalk(ScanHooks hooks = {});

    // Appends to the set (folder paths ending in "/") all sub-folders of its folders, breadth-first: each
    // level in natural name order, grouped by parent in the parent's order. Folders whose listing is
    // denied or vanished drop out of the set; sub-folders whose name cannot be addressed or whose path is too
    // long for the system are not entered. With recurse false only one level is added.
    void collectSubFolders(QStringList& set, bool recurse);

    // True once stopRequested said so: the walk takes nothing more.
    bool stopped() const { return m_stopped; }

    // listFiles for one folder.
    QStringList filesInFolder(const QString& folder, const QString& pattern);

    // The files of one folder that the list takes from a tree, as paths (folder + name) in natural name order:
    // those of filesInFolder, less names that begin with "~", private dot-files (FileKind::PrivateDotFile) and
    // files whose path would be too long to open. A name that is not valid UTF-8 is taken through the standIn
    // hook, in the place its decoded name sorts to.
    QStringList pathsTaken(const QString& folder, const QString& pattern);
    // The same for names that match any of the patterns.
    QStringList pathsTaken(const QString& folder, const QStringList& patterns);

private:
    struct RawEntry
    {
        QByteArray name;
        unsigned char type = 0; // d_type of the listing
    };
    struct SubFolder
    {
        QString name;                   // U+FFFD marks a name that is not valid UTF-8
        QByteArray raw;                 // the name's bytes
        std::pair<quint64, quint64> id; // device, inode
    };
    struct Listing
    {
        QList<RawEntry> files;   // the folder's entries that are not folders
        bool searchable = false; // its entries can be reached
    };
    enum class ListResult { Ok, Denied, NotFound, Other };
    // What a listed entry is to the walk.
    enum class FileKind {
        NotAFile,       // a folder, a dangling link, a device, or gone since the listing
        File,           // a regular file, or a link to one
        PrivateDotFile, // a regular file (not through a link) named with a leading "." that its owner may write: an
                        // editor's lock or swap file, a program's state; the walk passes it over. A read-only one is
                        // taken, and so is a link so named: the list's screening judges those by their names.
    };

    static FileKind fileKind(int dfd, const RawEntry& raw, const QString& name);

    ListResult listFolder(const QString& folder, QList<SubFolder>& subFolders);
    static ListResult sortEntry(int fd, const char* name, unsigned char type, Listing& listing,
                                QList<SubFolder>& subFolders, bool& searchKnown);
    void takeSubFolders(const QString& parent, const QList<SubFolder>& subFolders, QStringList& found);
    const Listing& listingOf(const QString& folder);
    bool folderExists(const QString& folder) const;
    void remember(const QString& folder);
    // Asks the hook whether to stop; remembers a yes.
    bool stopNow();
    enum class Ask { Go, Stop, Skip };
    Ask askBeforeListing(ErrorTrap& trap, bool first);

    ScanHooks m_hooks;
    std::set<std::pair<quint64, quint64>> m_seen;
    QSet<QString> m_knownFolders;    // folders seen as folders in their parent's listing
    QHash<QString, Listing> m_files; // folder (with "/") -> its listing
    bool m_stopped = false;
};

} // namespace Folders
