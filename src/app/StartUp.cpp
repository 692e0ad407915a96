// SPDX-License-Identifier: MIT
#include "app/StartUp.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "app/LaunchHandOver.h"
#include "app/MainWindow.h"

namespace StartUp {

QStringList pathsFromArguments(const QStringList& arguments)
{
    QStringList paths;
    // Index 0 is the program itself and is skipped, and empty arguments are dropped; each other
    // one is made absolute against the current folder and cleaned, so "pics/../a.png" started in
    // /tmp becomes "/tmp/a.png".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments.at(i).isEmpty())
            paths.append(QDir::cleanPath(QFileInfo(arguments.at(i)).absoluteFilePath()));
    }
    return paths;
}

void takeHandedPaths(LaunchHandOver& handOver, MainWindow& window)
{
    // The window is the connection's context, so the lambda goes away with the window; it comes
    // forward even when the list of paths is empty.
    QObject::connect(&handOver, &LaunchHandOver::pathsArrived, &window, [&window](const QStringList& paths) {
        if (window.isMinimized())
            window.showNormal();
        window.raise();
        window.activateWindow();
        if (!paths.isEmpty())
            window.openPaths(paths);
    });
}

} // namespace StartUp
