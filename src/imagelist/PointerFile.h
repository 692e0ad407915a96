// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QString>

#include <optional>

// Reads a pointer file beside the program (a Windows cursor .cur or icon .ico) with Qt's image readers,
// keeping the hot spot that a cursor file names. A file may hold the picture in several sizes; the one
// drawn for the given scale (1 for 100 %, 2 for 200 % ...) is taken, so the pointer stays sharp on a
// high-resolution screen. Nothing when the file cannot be read as a picture.
std::optional<QCursor> loadPointerFile(const QString& path, qreal scale = 1.0);
