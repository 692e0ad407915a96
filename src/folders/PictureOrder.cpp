// SPDX-License-Identifier: MIT
#include "folders/PictureOrder.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <limits>

#include "core/Paths.h"
#include "folders/NaturalOrder.h"
#include "folders/PictureTime.h"

namespace {

struct Item
{
    QString path;
    QString name;
    // For Key::Name this stays 0 and is never read.
    qint64 time = 0; // milliseconds since the epoch
};

// A file that cannot be looked at goes after every other.
qint64 modifiedAt(const QString& path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    // An unreadable file gets the largest time, so it sorts after every file that has a time.
    return modified.isValid() ? modified.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
}

bool byName(const Item& a, const Item& b)
{
    const int names = NaturalOrder::compare(a.name, b.name);
    // Equal names, such as the same file name in two folders, fall back to the whole path, so ties
    // depend only on duplicate paths.
    return names != 0 ? names < 0 : NaturalOrder::less(a.path, b.path);
}

} // namespace

PictureOrder::Sorted PictureOrder::sort(const QStringList& paths, Key key, const std::function<bool()>& stop)
{
    Sorted sorted;
    QList<Item> items;
    items.reserve(paths.size());
    for (const QString& path : paths) {
        // Stopping returns the input order unchanged and drops any untimed paths gathered so far.
        if (stop && stop())
            return {paths, {}};
        Item item{path, Paths::fileNameOf(path)};
        // The time taken is read only for Key::Taken; a picture without one falls back to its
        // modification time below.
        const std::optional<QDateTime> taken = key == Key::Taken ? PictureTime::takenAt(path) : std::nullopt;
        if (taken)
            item.time = taken->toMSecsSinceEpoch();
        else if (key != Key::Name)
            item.time = modifiedAt(path);
        // Untimed pictures are recorded in input order, not sorted order.
        if (key == Key::Taken && !taken)
            sorted.untimed.append(path);
        items.append(item);
    }
    // The stable sort keeps input order among items that compare equal.
    if (key == Key::Name)
        std::stable_sort(items.begin(), items.end(), byName);
    else
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            // Earlier times first; equal times are ordered by name and then path.
            return a.time != b.time ? a.time < b.time : byName(a, b);
        });
    for (const Item& item : std::as_const(items))
        sorted.paths.append(item.path);
    return sorted;
}

std::optional<PictureOrder::Key> PictureOrder::keyNamed(const QString& name)
{
    // Matching is exact and case-sensitive; any other text gives an empty optional.
    if (name == QLatin1String("name"))
        return Key::Name;
    if (name == QLatin1String("taken"))
        return Key::Taken;
    if (name == QLatin1String("modified"))
        return Key::Modified;
    return {};
}

QString PictureOrder::untimedNote(const QStringList& untimed)
{
    if (untimed.isEmpty())
        return {};
    if (untimed.size() == 1)
        return QStringLiteral(
            "1 picture has no time taken in it; it was placed by the time its file was last changed.");
    return QStringLiteral("%1 pictures have no time taken in them; they were placed by the time their files were last "
                          "changed.")
        .arg(untimed.size());
}
