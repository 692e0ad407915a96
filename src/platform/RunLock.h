// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class WorkFolder;

// Keeps a second program from running a video in the same work folder: both would share the frame
// folder and the encoder script. The lock is an advisory lock on "pictoreel.lock" in the folder; the
// system drops it when the holder ends, even when it crashes, so no stale lock is ever left behind.
class RunLock
{
public:
    // The lock file's name inside the work folder.
    static constexpr const char* kFileName = "pictoreel.lock";

    // The lock file is opened relative to the folder's descriptor, never through a link. The folder must stay open
    // while the lock is held.
    explicit RunLock(const WorkFolder& folder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock without waiting. False when another holder has it, the folder is not open or the lock file
    // cannot be opened.
    bool tryLock();
    void unlock();
    // Why tryLock() failed.
    QString errorString() const { return m_error; }
    bool heldByAnother() const { return m_heldByAnother; }

private:
    QString m_error;
    int m_folderFd = -1;
    int m_fd = -1;
    bool m_heldByAnother = false;
};
