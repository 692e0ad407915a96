// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One window per user: the first launch listens on a local socket, and a later launch hands its pictures
// and folders to it instead of opening a second window. The socket's name holds the user id, so two users
// on one machine each have their own window.
class LaunchHandOver : public QObject
{
    Q_OBJECT
public:
    explicit LaunchHandOver(QString name = defaultName(), QObject* parent = nullptr);
    ~LaunchHandOver() override;

    static QString defaultName();

    // Gives the paths to a window that is already open; true when that window took them.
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
