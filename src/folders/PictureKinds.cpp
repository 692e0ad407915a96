// SPDX-License-Identifier: MIT
#include "folders/PictureKinds.h"

#include "core/Paths.h"

const QList<PictureKinds::Kind>& PictureKinds::all()
{
    // The list is built once, on the first call, and its order is the order namesFound reports
    // kinds in.
    static const QList<Kind> kinds{
        {QStringLiteral("PNG"), {QStringLiteral("png")}},
        {QStringLiteral("JPEG"), {QStringLiteral("jpg"), QStringLiteral("jpeg")}},
        {QStringLiteral("HEIC"), {QStringLiteral("heic")}},
        {QStringLiteral("HEIF"), {QStringLiteral("heif")}},
        {QStringLiteral("AVIF"), {QStringLiteral("avif")}},
        {QStringLiteral("WebP"), {QStringLiteral("webp")}},
        {QStringLiteral("TIFF"), {QStringLiteral("tif"), QStringLiteral("tiff")}},
        {QStringLiteral("BMP"), {QStringLiteral("bmp")}},
    };
    return kinds;
}

QStringList PictureKinds::otherPatterns()
{
    QStringList patterns;
    // mid(1) skips the first entry, so this relies on PNG staying first in all().
    for (const Kind& kind : all().mid(1)) {
        for (const QString& extension : kind.extensions)
            patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns;
}

QStringList PictureKinds::allPatterns()
{
    // The result is "*.png" followed by the others in table order: "*.jpg", "*.jpeg", "*.heic",
    // and so on.
    return QStringList{QStringLiteral("*.png")} + otherPatterns();
}

QString PictureKinds::kindOf(const QString& path)
{
    const QString name = Paths::fileNameOf(path);
    // The last dot of the file name alone is used, so a dot in a folder name is ignored:
    // "a.tar.JPG" gives "jpg" and so "JPEG", while a name with no dot gives "".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot + 1).toLower();
    for (const Kind& kind : all()) {
        if (kind.extensions.contains(extension))
            return kind.name;
    }
    return {};
}

QString PictureKinds::namesFound(const QStringList& paths)
{
    // The kinds are gathered in first-seen order, then the second loop reorders them by all():
    // paths ending in "heic" then "jpg" give "JPEG, HEIC".
    QStringList present;
    for (const QString& path : paths) {
        const QString kind = kindOf(path);
        if (!kind.isEmpty() && !present.contains(kind))
            present.append(kind);
    }
    QStringList names;
    for (const Kind& kind : all()) {
        if (present.contains(kind.name))
            names.append(kind.name);
    }
    return names.join(QStringLiteral(", "));
}

QString PictureKinds::otherPicturesQuestion(const QStringList& others, bool besidePng)
{
    // One picture takes the singular wording; any other count, zero included, takes the plural.
    const QString count =
        others.size() == 1 ? QStringLiteral("1 other picture") : QStringLiteral("%1 other pictures").arg(others.size());
    if (besidePng)
        return QStringLiteral("The folder also has %1 (%2). Add those too?").arg(count, namesFound(others));
    return QStringLiteral("This folder has no PNG pictures, but %1 (%2). Add those?").arg(count, namesFound(others));
}
