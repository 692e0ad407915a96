// SPDX-License-Identifier: MIT
#include "folders/FolderScan.h"

#include "core/Paths.h"

QStringList FolderScan::collectFiles(const QString& folder, const QString& pattern, const Folders::ScanHooks& hooks,
                                     const FolderSink& sink)
{
    return collectFiles(folder, QStringList{pattern}, hooks, sink);
}

QStringList FolderScan::collectFiles(const QString& folder, const QStringList& patterns,
                                     const Folders::ScanHooks& hooks, const FolderSink& sink)
{
    Folders::FolderWalk walk(hooks);
    // The start folder with one trailing "/": the root folder stays "/", so its files read "/a.png".
    QStringList set{folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')};
    // collectSubFolders replaces set with the start folder followed by the reachable sub-folders,
    // level by level; a folder found denied or missing while listing drops out.
    walk.collectSubFolders(set, true);

    QStringList all;
    for (const QString& entry : std::as_const(set)) {
        // A stop, whether the walk saw it or the hook reports it now, ends the scan between
        // folders; the paths gathered so far are still returned.
        if (walk.stopped() || (hooks.stopRequested && hooks.stopRequested()))
            break;
        QStringList paths = walk.pathsTaken(entry, patterns);
        for (QString& path : paths)
            path = Paths::collapseSlashes(path);
        if (paths.isEmpty())
            continue;
        // The sink sees each folder's paths once, as soon as they are taken; empty folders are
        // skipped.
        if (sink)
            sink(paths);
        all.append(paths);
    }
    return all;
}

QStringList FolderScan::collectPngFiles(const QString& folder, const Folders::ScanHooks& hooks, const FolderSink& sink)
{
    return collectFiles(folder, QStringLiteral("*.png"), hooks, sink);
}
