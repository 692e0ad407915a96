// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The texts a run shows: its final messages and the names of pictures and tools within them. A line break in a
// message is "\n".
namespace RunMessages {

// The video is finished at videoPath.
QString done(const QString& videoPath);
QString workFolderBusy(const QString& workRoot);
// "The video could not be made." and why.
QString notMade(const QString& why);
// The video was kept under another name, as its own was taken during the run.
QString takenName(const QString& wanted, const QString& placed);
// A stage failed that every later one depends on: "The video was not made: " and why.
QString stageStopped(const QString& why);
// The video's folder was removed or renamed while the run worked.
QString folderGone(const QString& folder);
// The video's folder takes no new file.
QString cannotWrite(const QString& folder, const QString& why);
// "video.mp4 already exists in <folder>."
QString alreadyExists(const QString& videoPath);
// The video's folder is not there: "Folder does not exist" with its name.
QString folderMissing(const QString& folder);
// The video's path is taken by a folder.
QString outputIsFolder(const QString& videoPath);
// The list of pictures left out, as a section to append to the final message ("" when none).
QString skippedSection(const QStringList& skipped);
// A name as one line of text: control characters are shown escaped, the way the converter shows them.
QString oneLine(const QString& name);
bool hasLineBreak(const QString& text);
// Why the converter made no frame of a picture: its reason in its own words when it gave one (reason), else how it
// ended (code: its status, Processes::kCrashed or a not-started code).
QString conversionFailure(qint32 code, const QString& reason);
// Why the encoder made no video: its exit code (or not-started code) and the last line of its log.
QString encoderFailure(qint32 code, const QString& lastLine);

} // namespace RunMessages
