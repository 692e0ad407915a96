// SPDX-License-Identifier: MIT
#include "app/LaunchHandOver.h"

#include <QDataStream>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {
// The window answers with this byte once it has the whole list, so the sender knows nothing was lost.
constexpr char kTaken = 'k';
} // namespace

LaunchHandOver::LaunchHandOver(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

LaunchHandOver::~LaunchHandOver() = default;

// In the session's private runtime folder where there is one, so only this user's session meets it (and a
// test or a screenshot with a runtime folder of its own gets a window of its own); in the temporary folder
// otherwise, where the user id keeps users apart.
QString LaunchHandOver::defaultName()
{
    const QString name = QStringLiteral("pictoreel-%1").arg(::getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QLatin1Char('/') + name + QStringLiteral(".socket");
    return name;
}

bool LaunchHandOver::handToRunningWindow(const QStringList& paths, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // A window that does not confirm (hung, or gone in the meantime) counts as none.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kTaken;
}

bool LaunchHandOver::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        // A socket file left behind by a window that crashed: nobody answers on it (the caller tried), so it
        // can go.
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name))
            return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &LaunchHandOver::takeConnection);
    return true;
}

void LaunchHandOver::takeConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction())
                return; // the rest is still on its way
            socket->putChar(kTaken);
            socket->flush();
            emit pathsArrived(paths);
        });
    }
}
