// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A folder the run keeps to itself, held by an open descriptor for the whole run.
//
// The folder is checked through its descriptor, not its name: it is opened without following a symbolic link and
// must be a folder of this user that no one else may enter. Every folder above it must be one that only this user
// or root can change, or a sticky one (like /tmp): otherwise another user could rename it away mid-run and put her
// own in its place. Once checked, its path stays valid for the run, and the started programs (which cannot share
// our descriptor) are given that path. Our own files in it are made and removed relative to the descriptor,
// without following links and, for new files, only when the name is free.
class WorkFolder
{
public:
    enum class Check {
        Private, // owned by this user, mode without any group or other bit, in a safe place
        Owned,   // owned by this user only: a folder the caller vouches for (tests hand one in)
    };

    WorkFolder() = default;
    ~WorkFolder();
    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Opens and checks an existing folder; returns why it may not be used, or "".
    QString open(const QString& path, Check check = Check::Private);
    // Creates a folder "pictoreel-<uid>-XXXXXX" in parent and opens it; returns why it could not, or "".
    // Such a folder belongs to one run: removeIfFresh() takes it away again. It carries our marker (MarkedFolder),
    // so that one left by a killed run is removed by a later one; such leftovers in parent go first.
    QString makeFresh(const QString& parent);
    // Creates (when missing) and opens the folder name inside parent; it must be this user's and no link.
    QString openSub(const WorkFolder& parent, const QString& name);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Absolute, without symbolic links, without a trailing "/".
    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // Opens a file in the folder (O_NOFOLLOW and O_CLOEXEC added); -1 with errno on failure.
    int openFile(const QString& name, int flags, mode_t mode = 0600) const;
    // Replaces the file with a new one holding text and a line end; returns the open descriptor (read position
    // at the start) or -1 with the reason in error. A link, a folder or a pipe of that name is never written.
    int writeNewFile(const QString& name, const QByteArray& text, QString* error) const;
    // Removes the file (never a folder); true when it is gone.
    bool removeFile(const QString& name) const;
    // True when the entry name is the very file open at fd.
    bool holds(const QString& name, int fd) const;
    // True when the folder's path still leads to the folder held.
    bool pathLeadsHere() const;
    // True when folder is this folder or lies anywhere inside it (links resolved).
    bool contains(const QString& folder) const;
    // The names of the entries in the folder, "." and ".." left out.
    QStringList entries() const;
    // Removes the folder when makeFresh() made it and it is empty except for the listed names.
    void removeIfFresh(const QStringList& ownNames);

    // Why a folder whose path is given may not hold a private folder, or "": every folder from "/" down to it
    // must be owned by this user or root and be writable by no one else unless sticky.
    static QString placeUnsafeReason(const QString& folder);
    // Why the folder open at fd may not be used, or "".
    static QString unsafeReason(int fd, Check check);

private:
    void close();

    int m_fd = -1;
    int m_markerFd = -1; // a fresh folder's marker, locked while it is open
    QString m_path;
    bool m_fresh = false;
};
