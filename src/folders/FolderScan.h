// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "folders/FolderWalk.h"

// Every file of a folder tree that the list takes, in the order the list takes them: the folder's own
// files first, then its sub-folders' level by level (breadth-first), each folder's files in natural name
// order. Names that begin with "~", files that cannot be opened, dot-files their owner may write (an editor's lock
// or swap file, a program's state) and names that are not valid UTF-8 (unless the hooks give a stand-in) are left
// out. Widget-free: the folder button, dropped folders and pictoreel-cli share it.
class FolderScan
{
public:
    // Receives the paths of one folder as soon as that folder has been read.
    using FolderSink = std::function<void(const QStringList& paths)>;

    // The files of the tree under folder whose names match pattern (case-insensitive; "*.*" takes all).
    static QStringList collectFiles(const QString& folder, const QString& pattern, const Folders::ScanHooks& hooks = {},
                                    const FolderSink& sink = {});
    // The same for names that match any of the patterns ("*.jpg", "*.heic"): one walk, one natural order.
    static QStringList collectFiles(const QString& folder, const QStringList& patterns,
                                    const Folders::ScanHooks& hooks = {}, const FolderSink& sink = {});

    // The folder button's rule: PNG files only.
    static QStringList collectPngFiles(const QString& folder, const Folders::ScanHooks& hooks = {},
                                       const FolderSink& sink = {});
};
