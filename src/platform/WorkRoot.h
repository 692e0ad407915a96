// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "platform/WorkFolder.h"

// The folder the video run works in: its frame folder, marker, script and lock live there.
// TEMP (made absolute) is used when it names a folder of this user that no one else may open, in a place no one
// else can change; otherwise the run uses a private folder "pictoreel-<uid>" in the system's temporary folder,
// created with mode 0700. When that one fails the check too (a link, another user's folder, too open), the run
// does not stop: it makes a fresh private folder for itself beside it, or in /tmp. Another user must not be able
// to swap the frames or the encoder script under a running video, nor keep this user from making one.
class WorkRoot
{
public:
    struct Location
    {
        WorkFolder folder; // open and checked; not open when no safe folder was found
        QString path;      // the folder's path, without a trailing "/"
        QString error;     // why no folder could be used
        bool ok() const { return folder.isOpen(); }
    };

    // Reads TEMP afresh at every call.
    static Location locate();

    // The private folder's path in the given temporary folder.
    static QString privateFolderIn(const QString& tempFolder);
};
