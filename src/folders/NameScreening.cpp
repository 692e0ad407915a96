// SPDX-License-Identifier: MIT
#include "folders/NameScreening.h"

#include <QFile>
#include <QHash>

#include "folders/FolderWalk.h"
#include "core/Paths.h"
#include "folders/NaturalOrder.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NameScreening {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

bool isVisibleRegularFile(const QByteArray& path, const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular, not hidden files of a folder in natural name order.
QStringList visibleFiles(const QString& folder)
{
    QStringList names;
    const QByteArray encoded = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st = {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            const QString name = QFile::decodeName(entry->d_name);
            if (QFile::encodeName(name) == QByteArray(entry->d_name))
                names.append(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NaturalOrder::less);
    return names;
}

// The first name the lookup finds, or "" when it finds none.
QString firstMatch(const QString& path, QHash<QString, QStringList>* listings)
{
    const QString name = Paths::fileNameOf(path);
    if (name.isEmpty())
        return QString();
    if (!hasWildcard(name))
        return isVisibleRegularFile(QFile::encodeName(path), name) ? name : QString();
    const QString folder = Paths::folderOf(path);
    QStringList local;
    const QStringList* names = &local;
    if (listings) {
        auto it = listings->find(folder);
        if (it == listings->end())
            it = listings->insert(folder, visibleFiles(folder));
        names = &*it;
    } else {
        local = visibleFiles(folder);
    }
    for (const QString& candidate : *names) {
        if (Folders::matchesPattern(candidate, name, Qt::CaseSensitive))
            return candidate;
    }
    return QString();
}

} // namespace

bool isFoundByLookup(const QString& path)
{
    return !firstMatch(path, nullptr).trimmed().isEmpty();
}

QString extensionOf(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= 1)
        return path.mid(dot + 1);
    return path;
}

namespace {

// A folder holding this many of the rows is read once instead of looking each row up on its own.
constexpr qsizetype kRowsWorthAListing = 6;

// Looks the rows of one folder up in a single reading of it. Gives up (false) when the folder cannot be
// read or turns out much larger than the rows looked for, so a few rows in a huge folder stay cheap.
bool lookUpByListing(const QString& folder, const QStringList& rows, const QList<qsizetype>& indexes,
                     QList<bool>& found)
{
    const QByteArray encodedFolder = QFile::encodeName(folder);
    const int fd = ::open(encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const qsizetype limit = 16 * indexes.size() + 4096;
    QHash<QByteArray, unsigned char> entries; // visible names and their types
    alignas(8) char block[32768];
    bool complete = true;
    for (;;) {
        const ssize_t got = ::getdents64(fd, block, sizeof block);
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(block + at);
            at += entry->d_reclen;
            if (entry->d_name[0] != '.')
                entries.insert(QByteArray(entry->d_name), entry->d_type);
        }
        if (entries.size() > limit) {
            complete = false;
            break;
        }
    }
    if (!complete) {
        ::close(fd);
        return false;
    }
    const bool searchable = ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
    for (const qsizetype i : indexes) {
        const QString name = Paths::fileNameOf(rows.at(i));
        bool ok = false;
        if (searchable && !name.trimmed().isEmpty()) {
            const QByteArray encoded = QFile::encodeName(name);
            const auto it = entries.constFind(encoded);
            if (it != entries.constEnd()) {
                if (*it == DT_REG) {
                    ok = true;
                } else if (*it == DT_LNK || *it == DT_UNKNOWN) {
                    struct stat st = {};
                    ok = ::fstatat(fd, encoded.constData(), &st, 0) == 0 && S_ISREG(st.st_mode);
                }
            }
        }
        found[i] = ok;
    }
    ::close(fd);
    return true;
}

} // namespace

Result screen(const QStringList& rows, const QSet<QString>& seenJustNow)
{
    Result result;
    QList<bool> found(rows.size(), false);
    QHash<QString, QStringList> listings; // folders listed for wildcard rows, once per screening
    // Plain rows grouped by folder, in the order the folders first appear.
    QHash<QString, QList<qsizetype>> byFolder;
    QStringList folderOrder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& text = rows.at(i);
        if (seenJustNow.contains(text)) {
            found[i] = true;
            continue;
        }
        const QString name = Paths::fileNameOf(text);
        if (name.isEmpty() || hasWildcard(name)) {
            found[i] = !firstMatch(text, &listings).trimmed().isEmpty();
            continue;
        }
        const QString folder = Paths::folderOf(text);
        auto it = byFolder.find(folder);
        if (it == byFolder.end()) {
            it = byFolder.insert(folder, {});
            folderOrder.append(folder);
        }
        it->append(i);
    }
    for (const QString& folder : std::as_const(folderOrder)) {
        const QList<qsizetype>& indexes = byFolder[folder];
        if (indexes.size() >= kRowsWorthAListing &&
            lookUpByListing(folder.isEmpty() ? QStringLiteral(".") : folder, rows, indexes, found))
            continue;
        for (const qsizetype i : indexes)
            found[i] = !firstMatch(rows.at(i), nullptr).trimmed().isEmpty();
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (found.at(i))
            continue;
        result.badNames.append(rows.at(i));
        result.badPositions.append(int(i + 1));
    }
    if (!result.badNames.isEmpty())
        result.message = message(result.badNames);
    return result;
}

QString message(const QStringList& badNames)
{
    QString renameList;
    for (const QString& name : badNames)
        renameList += kCrLf + Paths::folderOf(name) + QStringLiteral("x.") + extensionOf(name) + kCrLf;
    QString text = QStringLiteral("The following files: ") + kCrLf;
    for (const QString& name : badNames)
        text += name + kCrLf;
    text += kCrLf + QStringLiteral("were not added because it has unsupported characters in the filenames.") + kCrLf +
            kCrLf + QStringLiteral("Please try to rename the files to:") + renameList + kCrLf +
            QStringLiteral("and try again.") + kCrLf + kCrLf;
    return text;
}

} // namespace NameScreening
