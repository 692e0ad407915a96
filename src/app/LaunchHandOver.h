// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One window per user: the first launch listens on a local socket, and a later launch hands its pictures
// and folders to it instead of opening a second window. The socket lives in a folder only this user can enter, so
// two users on one machine each have their own window and no one else can listen in their place.
class LaunchHandOver : public QObject
{
    Q_OBJECT
public:
    explicit LaunchHandOver(QString name = defaultName(), QObject* parent = nullptr);
    ~LaunchHandOver() override;

    // The socket's path: in $XDG_RUNTIME_DIR when it is a private folder of this user, else in a folder of its own,
    // "pictoreel-window-<uid>" in the temporary folder (made with mode 0700 and used only when it proves to be this
    // user's, private and no link). "" when neither is safe: then there is no hand-over, each launch opens a window.
    static QString defaultName();
    // The folder of its own in the temporary folder.
    static QString ownFolder();

    // Gives the paths to a window that is already open; true when that window took them. A name is either a path
    // or, without a "/", a name in the temporary folder (tests).
    bool handToRunningWindow(const QStringList& paths, int timeoutMs = 5000) const;
    // Starts taking paths from later launches; false when the socket cannot be made.
    bool listen();

signals:
    void pathsArrived(const QStringList& paths);

private:
    void takeConnection();

    QString m_name;
    QLocalServer* m_server = nullptr;
};
