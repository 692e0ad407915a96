#pragma once

#include <QString>

// The folder the running program sits in; the converter and the sample pictures are found beside it.
// Tests point it elsewhere with setOverride().
class ProgramFolder
{
public:
    // The folder of the running executable, without a trailing "/".
    static QString path();
    // Replaces the answer of path() until called again with an empty text.
    static void setOverride(const QString& folder);
};
