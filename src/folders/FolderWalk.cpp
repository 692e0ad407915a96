// SPDX-License-Identifier: MIT
#include "folders/FolderWalk.h"

#include <QFile>

#include "core/ErrorReport.h"
#include "core/Paths.h"
#include "folders/NaturalOrder.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Folders {

namespace {

// The system's limits, in bytes of the encoded name: a longer path cannot be opened, a longer name cannot exist.
constexpr qsizetype kMaxPathBytes = PATH_MAX - 1; // PATH_MAX counts the closing zero
constexpr qsizetype kMaxNameBytes = NAME_MAX;

class SilentReporter : public ErrorReporter
{
public:
    void reportError(const QString&, const QString&, int) override {}
};

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A name read from disk is usable only when its text leads back to the same bytes; otherwise the
// program could list it but never open it.
bool decodeExactly(const QByteArray& raw, QString& name)
{
    name = QFile::decodeName(raw);
    return QFile::encodeName(name) == raw;
}

bool matchesAny(const QString& name, const QStringList& patterns)
{
    return std::any_of(patterns.cbegin(), patterns.cend(),
                       [&name](const QString& pattern) { return matchesPattern(name, pattern, Qt::CaseInsensitive); });
}

} // namespace

QString scanLocation()
{
    return ErrorReport::location(QStringLiteral("Orvantis"), QStringLiteral("AddFolder"),
                                 QStringLiteral("GetSubDirectories2016"));
}

bool hasUnusualCharacters(const QString& text)
{
    return text.contains(QChar(QChar::ReplacementCharacter));
}

bool fitsPathLimits(const QByteArray& encodedFolder, const QByteArray& encodedName)
{
    // encodedFolder ends in "/", so the two simply follow each other.
    return encodedName.size() <= kMaxNameBytes && encodedFolder.size() + encodedName.size() <= kMaxPathBytes;
}

bool matchesPattern(const QString& name, const QString& pattern, Qt::CaseSensitivity cs)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    auto same = [cs](QChar a, QChar b) {
        return cs == Qt::CaseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QStringList listFiles(const QString& folder, const QString& pattern)
{
    FolderWalk walk;
    QStringList names;
    return walk.filesInFolder(folder, pattern);
}

FolderWalk::FolderWalk(ScanHooks hooks) : m_hooks(std::move(hooks)) {}

bool FolderWalk::stopNow()
{
    if (!m_stopped && m_hooks.stopRequested && m_hooks.stopRequested())
        m_stopped = true;
    return m_stopped;
}

bool FolderWalk::folderExists(const QString& folder) const
{
    // A folder this walk has just seen as a folder in its parent's listing is not asked about again.
    return m_knownFolders.contains(folder) || Paths::folderExists(folder);
}

void FolderWalk::remember(const QString& folder)
{
    if (m_knownFolders.contains(folder))
        return; // its device and inode were taken from its parent's listing
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        m_seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
}

// One entry of a folder's listing: a sub-folder joins subFolders, anything else the listing's files. Denied when the
// folder turns out to be readable but not searchable.
FolderWalk::ListResult FolderWalk::sortEntry(int fd, const char* name, unsigned char type, Listing& listing,
                                             QList<SubFolder>& subFolders, bool& searchKnown)
{
    if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st = {};
        if (::fstatat(fd, name, &st, 0) == 0) {
            searchKnown = true;
            listing.searchable = true;
            if (S_ISDIR(st.st_mode)) {
                SubFolder sub{QFile::decodeName(name), QByteArray(name), {quint64(st.st_dev), quint64(st.st_ino)}};
                if (QFile::encodeName(sub.name) != sub.raw)
                    sub.name += QChar(QChar::ReplacementCharacter); // cannot be addressed
                subFolders.append(sub);
                return ListResult::Ok;
            }
        } else if (errno == EACCES && type == DT_DIR) {
            // The folder can be read but not searched: nothing inside it can be reached.
            return ListResult::Denied;
        }
    }
    if (type != DT_DIR)
        listing.files.append({QByteArray(name), type});
    return ListResult::Ok;
}

FolderWalk::ListResult FolderWalk::listFolder(const QString& folder, QList<SubFolder>& subFolders)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return ListResult::Denied;
        if (errno == ENOENT || errno == ENOTDIR)
            return ListResult::NotFound;
        return ListResult::Other;
    }
    ListResult result = ListResult::Ok;
    Listing listing;
    bool searchKnown = false;
    // The listing is read in large blocks straight from the kernel: the per-folder bookkeeping of a
    // directory stream costs more system calls than a big tree can afford.
    alignas(8) char block[32768];
    for (;;) {
        const ssize_t got = ::getdents64(fd, block, sizeof block);
        if (got == 0)
            break;
        if (got < 0) {
            result = ListResult::Other;
            break;
        }
        for (ssize_t at = 0; at < got && result == ListResult::Ok;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            if (!isDotOrDotDot(entry->d_name))
                result = sortEntry(fd, entry->d_name, entry->d_type, listing, subFolders, searchKnown);
        }
        if (result != ListResult::Ok)
            break;
    }
    // Whether the files can be reached at all, asked once for the folder rather than once per file.
    if (result != ListResult::Denied && !searchKnown && !listing.files.isEmpty())
        listing.searchable = ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
    ::close(fd);
    if (result != ListResult::Denied)
        m_files.insert(withSlash(folder), listing);
    return result;
}

// Appends to found the sub-folders of parent (ending in "/") that the walk enters, in the given order.
void FolderWalk::takeSubFolders(const QString& parent, const QList<SubFolder>& subFolders, QStringList& found)
{
    const QByteArray encodedParent = QFile::encodeName(parent);
    for (const SubFolder& sub : subFolders) {
        if (stopNow())
            return;
        const QString& name = sub.name;
        if (hasUnusualCharacters(name)) {
            if (m_hooks.passedOver)
                m_hooks.passedOver(encodedParent + sub.raw);
            continue;
        }
        // The "/" that follows a folder's name counts: its files' paths begin with it.
        if (!fitsPathLimits(encodedParent, sub.raw + '/') || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!m_seen.insert(sub.id).second)
            continue; // that real folder is in the scan already
        const QString path = parent + name + QLatin1Char('/');
        m_knownFolders.insert(path);
        found.append(path);
    }
}

// Before the walk's first listing a failure of the question is the scan's report (line 104) and the walk goes on;
// later it leaves that folder unexamined.
FolderWalk::Ask FolderWalk::askBeforeListing(ErrorTrap& trap, bool first)
{
    if (first) {
        bool stop = false;
        trap.line(104, [&] { stop = stopNow(); });
        return stop ? Ask::Stop : Ask::Go;
    }
    try {
        return stopNow() ? Ask::Stop : Ask::Go;
    } catch (const std::exception&) {
        return Ask::Skip;
    }
}

void FolderWalk::collectSubFolders(QStringList& set, bool recurse)
{
    SilentReporter silent;
    ErrorTrap trap(m_hooks.reporter ? *m_hooks.reporter : silent, scanLocation());

    QStringList found;
    QStringList kept;
    kept.reserve(set.size());
    bool listingStarted = false;
    for (const QString& folder : std::as_const(set)) {
        if (!folderExists(folder)) {
            kept.append(folder);
            continue;
        }
        const Ask ask = askBeforeListing(trap, !listingStarted);
        if (ask == Ask::Stop)
            break;
        if (ask == Ask::Skip) {
            kept.append(folder);
            continue;
        }
        // Every folder may be entered here: the hidden-and-system folders that are passed over elsewhere
        // do not exist on this file system.
        listingStarted = true;
        remember(folder);
        QList<SubFolder> subFolders;
        const ListResult result = listFolder(folder, subFolders);
        if (result == ListResult::Denied || result == ListResult::NotFound) {
            m_knownFolders.remove(folder);
            continue; // drops out of the set, and its files are not taken either
        }
        kept.append(folder);
        std::sort(subFolders.begin(), subFolders.end(),
                  [](const SubFolder& a, const SubFolder& b) { return NaturalOrder::less(a.name, b.name); });
        try {
            takeSubFolders(withSlash(folder), subFolders, found);
        } catch (const std::exception&) {
            // The examination of this folder ends here; what it found so far stays.
        }
    }
    set = kept;
    if (m_stopped)
        return;

    if (recurse && !found.isEmpty())
        trap.line(110, [&] { collectSubFolders(found, true); });

    trap.line(112, [&] {
        for (const QString& folder : std::as_const(found)) {
            if (folderExists(folder))
                set.append(folder);
        }
    });
}

const FolderWalk::Listing& FolderWalk::listingOf(const QString& folder)
{
    const QString key = withSlash(folder);
    auto it = m_files.constFind(key);
    if (it == m_files.constEnd()) {
        QList<SubFolder> ignored;
        listFolder(key, ignored);
        it = m_files.constFind(key);
        if (it == m_files.constEnd())
            it = m_files.insert(key, Listing{});
    }
    return *it;
}

// What a listed entry of the folder open as dfd is, links followed (a file that cannot be read still counts: it is
// looked at, not opened).
FolderWalk::FileKind FolderWalk::fileKind(int dfd, const RawEntry& raw, const QString& name)
{
    struct stat st = {};
    if (::fstatat(dfd, raw.name.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
        return FileKind::NotAFile;
    if (!name.startsWith(QLatin1Char('.')) || (st.st_mode & S_IWUSR) == 0)
        return FileKind::File;
    bool isLink = raw.type == DT_LNK;
    if (raw.type == DT_UNKNOWN) {
        struct stat own = {};
        isLink = ::fstatat(dfd, raw.name.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    }
    return isLink ? FileKind::File : FileKind::PrivateDotFile;
}

QStringList FolderWalk::filesInFolder(const QString& folder, const QString& pattern)
{
    const QString key = withSlash(folder);
    const Listing& listing = listingOf(key);
    QStringList result;
    if (listing.files.isEmpty())
        return result;
    const int dfd = ::open(QFile::encodeName(key).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return result;
    for (const RawEntry& raw : listing.files) {
        QString name;
        if (!decodeExactly(raw.name, name) || !matchesPattern(name, pattern, Qt::CaseInsensitive))
            continue;
        if (fileKind(dfd, raw, name) != FileKind::NotAFile)
            result.append(name);
    }
    ::close(dfd);
    std::sort(result.begin(), result.end(), NaturalOrder::less);
    return result;
}

QStringList FolderWalk::pathsTaken(const QString& folder, const QString& pattern)
{
    return pathsTaken(folder, QStringList{pattern});
}

QStringList FolderWalk::pathsTaken(const QString& folder, const QStringList& patterns)
{
    const QString key = withSlash(folder);
    const Listing& listing = listingOf(key);
    QList<std::pair<QString, QString>> taken; // name to sort by, path
    if (listing.files.isEmpty() || !listing.searchable)
        return {};
    const QByteArray encodedKey = QFile::encodeName(key);
    int dfd = -1;
    for (const RawEntry& raw : listing.files) {
        if (raw.name.startsWith('~') || !fitsPathLimits(encodedKey, raw.name))
            continue;
        QString name;
        const bool exact = decodeExactly(raw.name, name);
        if ((!exact && !m_hooks.standIn) || !matchesAny(name, patterns))
            continue;
        const bool hidden = raw.name.startsWith('.');
        if (exact && raw.type == DT_REG && !hidden) {
            // A plain file of a searchable folder, listed a moment ago: it opens, and without a leading "." it is
            // no private dot-file. No need to ask the file system again.
            taken.append({name, key + name});
            continue;
        }
        if (dfd < 0) {
            dfd = ::open(encodedKey.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dfd < 0)
                break;
        }
        if (fileKind(dfd, raw, name) != FileKind::File)
            continue;
        const QString path = exact ? key + name : m_hooks.standIn(encodedKey + raw.name);
        if (!path.isEmpty())
            taken.append({name, path});
    }
    if (dfd >= 0)
        ::close(dfd);
    std::sort(taken.begin(), taken.end(),
              [](const auto& a, const auto& b) { return NaturalOrder::less(a.first, b.first); });
    QStringList paths;
    paths.reserve(taken.size());
    for (const auto& entry : std::as_const(taken))
        paths.append(entry.second);
    return paths;
}

} // namespace Folders
