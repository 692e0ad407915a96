// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A folder of the program's own: made fresh (mkdtemp, mode 0700) inside a parent folder and marked as ours by a
// marker file inside it, which its owner keeps locked (flock) for as long as it lives.
//
// The folder belongs to one owner: it is removed with everything in it when the owner lets go of it. A folder
// whose owner was killed (SIGKILL, power loss) keeps its marker but no longer its lock; a later call of
// removeStale() on the same parent recognises it by that marker, never by its name or its age, and removes it.
// A folder of the user's that happens to have a name like ours has no marker and is never touched; a live
// owner's folder is locked and is never taken for a stale one.
//
// The marker is made under a passing name, locked, and only then given its name, so that a marker seen under its
// name is always either locked by a live owner or left by a dead one.
class MarkedFolder
{
public:
    // The marker's name inside a marked folder.
    static constexpr const char* kMarkerName = ".pictoreel-owner";

    MarkedFolder() = default;
    ~MarkedFolder() { remove(); }
    MarkedFolder(MarkedFolder&& other) noexcept;
    MarkedFolder& operator=(MarkedFolder&& other) noexcept;
    MarkedFolder(const MarkedFolder&) = delete;
    MarkedFolder& operator=(const MarkedFolder&) = delete;

    // Makes a folder "<prefix>XXXXXX" in parent and marks it; returns why it could not, or "".
    QString make(const QString& parent, const QString& prefix);

    bool isMade() const { return m_fd >= 0; }
    // The folder's descriptor, open for the owner's life.
    int fd() const { return m_fd; }
    QString path() const { return m_path; }
    // The folder's name in its parent, and the parent's descriptor, held since the folder was made.
    QByteArray name() const { return m_name; }
    int parentFd() const { return m_parentFd; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    // Removes the folder with everything in it (never following a link out of it), and lets go of it.
    void remove();

    // Marks the folder open at folderFd as ours; returns the marker's descriptor (to keep open: it holds the
    // lock), or -1 with the reason in error.
    static int markInside(int folderFd, QString* error);
    // Removes every folder directly in parent that is this user's, carries the marker and whose owner is gone (only
    // those whose name starts with namePrefix, when given). Returns how many were removed. beforeRemoval, when given,
    // is shown each such folder (its descriptor) first.
    static int removeStale(const QString& parent, const std::function<void(int folderFd)>& beforeRemoval = {},
                           const char* namePrefix = nullptr);

private:
    int m_fd = -1;
    int m_markerFd = -1;
    int m_parentFd = -1;
    QByteArray m_name; // the folder's name in its parent
    QString m_path;
};
