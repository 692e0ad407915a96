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

    // What can be known before the run of whether the video can take the name videoPath (replacing the file there
    // when replace): "" when nothing stands in the way, else why not (a name longer than its folder's file system
    // takes, another user's file in a folder that lets only its owner replace it).
    static QString nameProblem(const QString& videoPath, bool replace);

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
    // partial video was reserved in. 0, or the error number (ENOENT when the folder was moved or removed). Not to
    // replace a file, the name is taken only while no file has it (where the folder's file system refuses the
    // no-replace rename, as network and FUSE ones do, by a hard link, else by creating the name exclusively and
    // renaming over that); a name another file took meanwhile is left to it, and the video is kept under the next
    // free one ("video (2).mp4" ...). placedAs, when given, gets the name the video was given.
    int place(const QString& videoFolder, const QString& name, bool replace = true, QString* placedAs = nullptr);
    // Removes the folder and what is in it.
    void discard() { m_folder.remove(); }

    // The file system steps place() takes, to be replaced by tests with steps that fail as some file systems do.
    struct Steps
    {
        int (*renameNoReplace)(int fromFd, const char* from, int toFd, const char* to);
        int (*link)(int fromFd, const char* from, int toFd, const char* to);
    };
    static Steps systemSteps();
    static void setSteps(const Steps& steps);

private:
    int takeFreeName(const QByteArray& name);

    MarkedFolder m_folder;
};
