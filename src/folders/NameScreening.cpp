// SPDX-License-Identifier: MIT
#include "folders/NameScreening.h"

#include <QFile>
#include <QHash>

#include "core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NameScreening {

namespace {

bool isVisibleRegularFile(const QByteArray& path, const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    struct stat st = {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A row's own file, by its exact name: "*" and "?" are ordinary characters of a name on this system, and the
// run opens exactly that name.
bool isFound(const QString& path)
{
    const QString name = Paths::fileNameOf(path);
    return !name.trimmed().isEmpty() && isVisibleRegularFile(QFile::encodeName(path), name);
}

} // namespace

bool isFoundByLookup(const QString& path)
{
    return isFound(path);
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

QSet<QString> seenByScan(const QStringList& listedFiles)
{
    QSet<QString> seen;
    for (const QString& path : listedFiles) {
        if (!Paths::fileNameOf(path).startsWith(QLatin1Char('.')))
            seen.insert(path);
    }
    return seen;
}

Result screen(const QStringList& rows, const QSet<QString>& seenJustNow)
{
    Result result;
    QList<bool> found(rows.size(), false);
    // Plain rows grouped by folder, in the order the folders first appear.
    QHash<QString, QList<qsizetype>> byFolder;
    QStringList folderOrder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& text = rows.at(i);
        if (seenJustNow.contains(text)) {
            found[i] = true;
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
            found[i] = isFound(rows.at(i));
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
        renameList +=
            QLatin1Char('\n') + Paths::folderOf(name) + QStringLiteral("x.") + extensionOf(name) + QLatin1Char('\n');
    QString text = QStringLiteral("The following files: \n");
    for (const QString& name : badNames)
        text += name + QLatin1Char('\n');
    text += QStringLiteral("\nwere not added because it has unsupported characters in the filenames.\n\n"
                           "Please try to rename the files to:") +
            renameList + QStringLiteral("\nand try again.\n\n");
    return text;
}

} // namespace NameScreening
