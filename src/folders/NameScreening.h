// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The screening of the image list for rows the program cannot use: each row's path is looked up as a
// plain file by its exact name ("*" and "?" are ordinary characters), and a row whose lookup finds no
// visible regular file is bad. A name whose bytes were not valid UTF-8 reaches the list with U+FFFD in
// its text, which names no file, so it is bad too. Widget-free; the list controller removes the bad rows and shows
// the message built here.
namespace NameScreening {

struct Result
{
    QList<int> badPositions; // 1-based, increasing
    QStringList badNames;    // the rows' texts, in list order
    QString message;         // empty when there is no bad row
};

// Looks at every row; positions in the result are 1-based. Rows whose text is in seenJustNow (paths of
// visible regular files that a folder scan has listed a moment ago) are taken as found without asking the
// file system again.
Result screen(const QStringList& rows, const QSet<QString>& seenJustNow = {});

// Of the files a folder scan listed a moment ago, those screen() may take as found without asking again: the ones
// whose name does not begin with "." (those are looked up, and left out).
QSet<QString> seenByScan(const QStringList& listedFiles);

// True when the path names a regular file (links followed) whose name does not begin with ".".
bool isFoundByLookup(const QString& path);

// The text after the last "." of the whole path; empty for an empty path or a path ending in "."; the whole
// path when it holds no "." or only one at its very start.
QString extensionOf(const QString& path);

// The message that names the bad rows and suggests a new name for each.
QString message(const QStringList& badNames);

} // namespace NameScreening
