// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The path and file procedures that the run and the list operations share. Paths use "/" as separator.
// The two tests answer "no" on any failure; only the writer lets a failure (an AppError with the system's
// description) reach its caller.
namespace Paths {

// True when the path names something whose modification time can be read (a file or a folder).
bool fileExists(const QString& path);
// True when the path names an existing folder; false for a file, a missing path and the empty text.
bool folderExists(const QString& path);
// The text after the last "/"; the whole text when there is none.
QString fileNameOf(const QString& path);
// The text up to and including the last "/"; the empty text when there is none.
QString folderOf(const QString& path);
// Collapses doubled "/" in one pass from left to right (a run of n becomes ceil(n / 2)). A leading run of two
// or more becomes exactly "//"; a single leading "/" (every absolute path) stays single.
QString collapseSlashes(const QString& path);
// A leading "~" as a shell expands it: "~" and "~/..." start in the home folder, "~name" and "~name/..." in that
// user's. Anything else, an unknown user included, is given back unchanged.
QString expandHome(const QString& path);

// Writes the block to the path unless something of that path exists already.
void writeResourceFile(const QByteArray& block, const QString& path);

} // namespace Paths
