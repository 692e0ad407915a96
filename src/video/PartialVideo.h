// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/MarkedFolder.h"

// The video while the encoder writes it: the file "video.mp4" in a folder of the run's own (".pictoreel-XXXXXX",
// mode 0700, marked as ours) inside the video's folder. The video's folder may be one that other users can write
// into; no one else can enter ours, so no one can swap what the encoder writes for a link to another file. The
// encoder is given the folder through our descriptor (/proc/<pid>/fd/<n>), so that renaming the folder away and
// putting something else under its name changes nothing either. The finished file is renamed from there over
// video.mp4 (the same file system: one step, and the earlier video stays whole until then). Unless placed, the
// folder goes with whatever is in it; one that a killed run left is recognised by its marker and removed by the
// next run that saves into the same folder.
class PartialVideo
{
public:
    static constexpr const char* kFileName = "video.mp4";
    static constexpr const char* kFolderPrefix = ".pictoreel-";

    PartialVideo() = default;
    PartialVideo(const PartialVideo&) = delete;
    PartialVideo& operator=(const PartialVideo&) = delete;
    ~PartialVideo() { discard(); }

    // Removes the partial videos of killed runs from outputFolder and makes this run's folder there; false with
    // the reason in error when none can be made.
    bool reserve(const QString& outputFolder, QString* error);
    bool isReserved() const { return m_folder.isMade(); }
    // The folder as the encoder is to name it: through our descriptor where /proc shows it, else by its path.
    QString encoderFolder() const;
    // The size of what the encoder wrote; -1 when there is no file.
    qint64 size() const;
    // Removes what an encoder wrote, before another one starts.
    void clear() const;
    // Renames the finished file over name in the video's folder, while videoFolder still leads to the folder the
    // partial video was reserved in. 0, or the error number (ENOENT when the folder was moved or removed; EEXIST
    // when a file has that name and it is not to be replaced).
    int place(const QString& videoFolder, const QString& name, bool replace = true);
    // Removes the folder and what is in it.
    void discard() { m_folder.remove(); }

private:
    MarkedFolder m_folder;
};
