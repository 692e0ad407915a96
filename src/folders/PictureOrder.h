// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The orders pictures can be sorted into, for the list's context menu and pictoreel-cli --sort: by name (the file
// name in natural order), by the time each was taken (PictureTime), or by the time each file was last changed.
// Pictures that tie keep their order between them. Widget-free; it reads the files, so the window runs it on a worker.
class PictureOrder
{
public:
    enum class Key { Name, Taken, Modified };

    struct Sorted
    {
        QStringList paths;
        // By time taken: the pictures that have no such time; each went by its modification time among the others.
        QStringList untimed;
    };

    // stop, asked between pictures, ends the sort early: the paths then come back as given.
    static Sorted sort(const QStringList& paths, Key key, const std::function<bool()>& stop = {});

    // "name", "taken", "modified".
    static std::optional<Key> keyNamed(const QString& name);

    // What is said when pictures had no time taken (none: "").
    static QString untimedNote(const QStringList& untimed);
};
