// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The folder that holds the program's own files: the converter, the sample pictures and the optional pointer
// and skin files. In a build that is the executable's folder; an installed copy keeps them in a private folder,
// <prefix>/lib/pictoreel, while the executables sit in <prefix>/bin. Tests point it elsewhere with setOverride().
class ProgramFolder
{
public:
    // The private folder relative to the executable's folder in an installed copy.
    static constexpr const char* kInstalledRelative = "../lib/pictoreel";

    // The folder of the program's files, without a trailing "/".
    static QString path();
    // The folder of the program's files for an executable in executableFolder: that folder when it holds
    // pictoreel-convert, else executableFolder/../lib/pictoreel when that folder exists, else executableFolder.
    static QString resolve(const QString& executableFolder);
    // Replaces the answer of path() until called again with an empty text.
    static void setOverride(const QString& folder);
};
