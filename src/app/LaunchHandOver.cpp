// SPDX-License-Identifier: MIT
#include "app/LaunchHandOver.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The window answers with this byte once it has the whole list, so the sender knows nothing was lost.
constexpr char kTaken = 'k';
} // namespace

LaunchHandOver::LaunchHandOver(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

LaunchHandOver::~LaunchHandOver() = default;

QString LaunchHandOver::ownFolder()
{
    QString temp = QFileInfo(QDir::tempPath()).absoluteFilePath();
    while (temp.size() > 1 && temp.endsWith(QLatin1Char('/')))
        temp.chop(1);
    return temp + QStringLiteral("/pictoreel-window-%1").arg(::geteuid());
}

// In the session's private runtime folder where there is one, so only this user's session meets it (and a
// test or a screenshot with a runtime folder of its own gets a window of its own). Otherwise in a folder that
// holds nothing else: never at the work folder's name in the temporary folder, where the run and the window would
// each keep the other from its place.
QString LaunchHandOver::defaultName()
{
    WorkFolder folder;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && folder.open(QFileInfo(runtime).absoluteFilePath()).isEmpty())
        return folder.filePath(QStringLiteral("pictoreel-%1.socket").arg(::geteuid()));
    const QString own = ownFolder();
    const QByteArray native = QFile::encodeName(own);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken bits its owner needs; set through the descriptor, never through a link.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    // Someone else's folder, a link or an open folder at that name: no hand-over rather than a socket others reach.
    if (!folder.open(own).isEmpty())
        return {};
    return folder.filePath(QStringLiteral("socket"));
}

bool LaunchHandOver::handToRunningWindow(const QStringList& paths, int timeoutMs) const
{
    if (m_name.isEmpty())
        return false;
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
    if (m_name.isEmpty())
        return false;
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
