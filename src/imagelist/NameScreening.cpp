/*
 * Checks whether list rows name files that can be found. A plain name must be a visible regular
 * file. A name with * or ? must match a visible regular file in its folder, and the first match in
 * natural name order is the one taken. screen runs this check over all rows and lists each folder
 * only once per call. It collects the rows that fail, with their 1-based positions, and a message
 * that suggests new names. isFoundByLookup checks one path without any caching.
 */
#include "NameScreening.h"

#include <QFile>
#include <QHash>

#include "AddFolder.h"
#include "Main.h"
#include "NaturalOrder.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NameScreening {

namespace {

// Every line of the message ends in CRLF.
const QString kCrLf = QStringLiteral("\r\n");

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// A name beginning with a dot counts as hidden. stat follows symlinks, so a link to a regular file
// passes.
bool isVisibleRegularFile(const QByteArray& path, const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The regular, not hidden files of a folder in natural name order.
QStringList visibleFiles(const QString& folder)
{
    QStringList names;
    // A path with no folder part is looked up in the current directory.
    const QByteArray encoded = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    // O_DIRECTORY makes open fail on anything that is not a folder. Any failure gives an empty
    // listing, so wildcard rows there match nothing.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        // Skips hidden names along with "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
            const QString name = QFile::decodeName(entry->d_name);
            // Drops names whose bytes do not come back the same after decoding and re-encoding. A
            // path built from such a decoded name would not reach this file.
            if (QFile::encodeName(name) == QByteArray(entry->d_name))
                names.append(name);
        }
    }
    ::closedir(dir);
    // Sorting makes the first match the first name in natural order, not the first in directory
    // order.
    std::sort(names.begin(), names.end(), NaturalOrder::less);
    return names;
}

// The first name the lookup finds, or "" when it finds none.
QString firstMatch(const QString& path, QHash<QString, QStringList>* listings)
{
    const QString name = Main::FileNameOf(path);
    // A path that ends in a separator has no name, so it is never found.
    if (name.isEmpty())
        return QString();
    if (!hasWildcard(name))
        return isVisibleRegularFile(QFile::encodeName(path), name) ? name : QString();
    const QString folder = Main::FolderOf(path);
    QStringList local;
    const QStringList* names = &local;
    if (listings) {
        auto it = listings->find(folder);
        // The cache is keyed by the folder text exactly as written. The same folder written
        // differently is listed again.
        if (it == listings->end())
            it = listings->insert(folder, visibleFiles(folder));
        names = &*it;
    } else {
        local = visibleFiles(folder);
    }
    for (const QString& candidate : *names) {
        if (AddFolder::MatchesPattern(candidate, name, Qt::CaseSensitive))
            return candidate;
    }
    return QString();
}

} // namespace

bool isFoundByLookup(const QString& path)
{
    // A match made only of whitespace counts as not found, as it does in screen.
    return !firstMatch(path, nullptr).trimmed().isEmpty();
}

QString ExtensionOf(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The search covers the whole path. "a/b.png" gives "png", a leading dot or no dot returns the
    // whole path, and "v1.2/file" gives "2/file".
    if (dot >= 1)
        return path.mid(dot + 1);
    return path;
}

Result screen(const QStringList& rows)
{
    Result result;
    QHash<QString, QStringList> listings; // folders listed for wildcard rows, once per screening
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString& text = rows.at(i);
        if (!firstMatch(text, &listings).trimmed().isEmpty())
            continue;
        result.badNames.append(text);
        // Positions are 1-based: the first row is 1.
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
        renameList += kCrLf + Main::FolderOf(name) + QStringLiteral("x.") + ExtensionOf(name) + kCrLf;
    QString text = QStringLiteral("The following files: ") + kCrLf;
    for (const QString& name : badNames)
        text += name + kCrLf;
    text += kCrLf + QStringLiteral("were not added because it has unsupported characters in the filenames.") + kCrLf +
            kCrLf + QStringLiteral("Please try to rename the files to:") + renameList + kCrLf +
            QStringLiteral("and try again.") + kCrLf + kCrLf;
    return text;
}

} // namespace NameScreening
