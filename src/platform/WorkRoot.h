// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The folder the video run works in: its frame folder, marker, script and lock live there.
// TEMP is used when it names a folder that only this user can write to; otherwise the run uses a private
// folder "pictoreel-<uid>" in the system's temporary folder, created with mode 0700. Another user must not
// be able to swap the frames or the encoder script under a running video.
class WorkRoot
{
public:
    struct Location
    {
        QString path;  // without a trailing "/"; empty when no safe folder was found
        QString error; // why no folder could be used
        bool ok() const { return !path.isEmpty(); }
    };

    // Reads TEMP afresh at every call.
    static Location locate();

    // Why TEMP's folder may not be used ("" when it may): it must be an existing folder owned by this user
    // and writable by no one else.
    static QString tempUnsafeReason(const QString& folder);
    // Why the private folder may not be used ("" when it may): owned by this user, mode 0700, no symbolic link.
    static QString privateUnsafeReason(const QString& folder);
    // The private folder's path in the given temporary folder.
    static QString privateFolderIn(const QString& tempFolder);
};
