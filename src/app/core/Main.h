#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The path and file procedures that the run and the list operations share. Paths use "/" as separator.
// The two tests answer "no" on any failure and the deletions never fail visibly; only the two writers
// let a failure (an AppError with the system's description) reach their caller.
namespace Main {

// Lets the window process its pending events; an empty function does nothing.
using YieldFunction = std::function<void()>;

// True when the path names something whose modification time can be read (a file or a folder).
bool FileExists(const QString& path);
// True when the path names an existing folder; false for a file, a missing path and the empty text.
bool FolderExists(const QString& path);
// The text after the last "/"; the whole text when there is none.
QString FileNameOf(const QString& path);
// The text up to and including the last "/"; the empty text when there is none.
QString FolderOf(const QString& path);
// Collapses doubled "/" in one pass from left to right (a run of n becomes ceil(n / 2)). A leading run of two
// or more becomes exactly "//"; a single leading "/" (every absolute path) stays single.
QString CollapseBackslashes(const QString& path);

// Yields, then deletes every file matching the pattern (wildcards "*" and "?" in the last part; "*.*" means
// every file), yielding again between files once 20 ms have passed. When nothing matched or a deletion failed
// it tries once more with DeleteFilesForced.
void DeleteFiles(const QString& pattern, const YieldFunction& yield = {});
// Deletes every file matching the pattern, read-only ones included; failures are ignored.
void DeleteFilesForced(const QString& pattern);

// Yields, then writes the block to the path unless something of that path exists already.
void WriteResourceFile(const QByteArray& block, const QString& path, const YieldFunction& yield = {});
// Creates or empties the file and writes the text followed by one line end ("\n": the files are read by sh).
void WriteTextFile(const QString& text, const QString& path);

} // namespace Main
