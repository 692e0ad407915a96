// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The kinds of picture the program reads (pictoreel-convert decodes each by its content), known here by their
// file name endings: the open-file dialog's filter, the folder scans and pictoreel-cli take them from this one place.
// PNG comes first; the others follow in a fixed order, the order their names are listed in.
class PictureKinds
{
public:
    struct Kind
    {
        QString name;           // "JPEG"
        QStringList extensions; // lower case, without the dot
    };

    static const QList<Kind>& all();

    // "*.png"-style patterns of every kind but PNG, or of every kind.
    static QStringList otherPatterns();
    static QStringList allPatterns();

    // The name of the kind a file's name ends in (case does not matter), or "" for none of ours.
    static QString kindOf(const QString& path);

    // The names of the kinds among the paths, each once, in the fixed order: "JPEG, HEIC".
    static QString namesFound(const QStringList& paths);

    // What the window asks when a folder holds no PNG pictures but these others, or (besidePng) these others as
    // well as the PNG pictures it took.
    static QString otherPicturesQuestion(const QStringList& others, bool besidePng = false);
};
