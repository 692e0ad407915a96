// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The sample pictures beside the executable: the recorded list of their paths, kept scrambled in the
// settings under "Snapshot", and the reversible scrambling itself. Widget-free; the list controller adds
// the files and asks the question.
namespace SampleFiles {

inline const QString kSettingKey = QStringLiteral("Snapshot");
inline const QString kScrambleKey = QStringLiteral("corvilan");

// programFolder + "/Samples".
QString sampleFolder(const QString& programFolder);

// The sample list as recorded: programFolder + "/Samples/" + name for every file of the sample folder, in
// natural name order, joined by "|"; "" when the folder is missing or empty.
QString sampleListText(const QString& programFolder);

// The paths of a sample list; an empty text gives none.
QStringList samplePaths(const QString& sampleList);

// Shifts every byte of the text's UTF-8 form by the key's byte at the same place (the key repeats): v = a + k,
// less 255 from 256 on; each result is one character of code 1 to 255. ASCII text gives one character per
// character, as lists have always been stored. A byte a step: even a list of thousands of paths takes well under a
// millisecond, so the window's thread does it in place.
QString scrambleText(const QString& text, const QString& key);
// The reverse: v = a - k, plus 255 at 0 or below, and the bytes read as UTF-8. Gives back every text
// scrambleText made; a list stored one Latin-1 code per character (bytes that are not UTF-8) is read as such.
QString unscrambleText(const QString& text, const QString& key);

} // namespace SampleFiles
