// SPDX-License-Identifier: MIT
#include "app/DesktopBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace {

// A file manager that is started by the request may take a moment to answer; the window waits no longer.
constexpr int kShowItemTimeoutMs = 5000;
const QString kDesktopEntry = QStringLiteral("io.github.velmora.Pictoreel");

} // namespace

namespace DesktopBus {

bool showItem(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void notify(const QString& appName, const QString& title, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), kDesktopEntry);
    // Daemons that read markup in the body would take a '<' or '&' of a file name as markup.
    call << appName << uint(0) << QStringLiteral("pictoreel") << title << body.toHtmlEscaped() << QStringList() << hints
         << int(-1);
    bus.send(call);
}

} // namespace DesktopBus
