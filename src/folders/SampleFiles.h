// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

// Shift every character by the key character at the same place (the key repeats), in the Latin-1 code
// page: v = a + k, less 255 from 256 on. A character outside Latin-1 counts as "?". The yield runs once per
// character, so a long text does not freeze the window.
QString scrambleText(const QString& text, const QString& key, const std::function<void()>& yield = {});
// The reverse: v = a - k, plus 255 at 0 or below. Gives back every text of codes 1 to 255.
QString unscrambleText(const QString& text, const QString& key, const std::function<void()>& yield = {});

} // namespace SampleFiles
