// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The desktop's session-bus services that the window hands work to. Each call gives up quietly where the
// service is missing (no session bus, no file manager or notification daemon running).
namespace DesktopBus {

// Asks the file manager to show its folder with the file selected; false when no file manager took the request.
bool showItem(const QString& path);

// Sends a notification; fire and forget.
void notify(const QString& appName, const QString& title, const QString& body);

} // namespace DesktopBus
