// SPDX-License-Identifier: MIT
#pragma once

#include <QCursor>
#include <QString>

#include <optional>

// Reads a Windows cursor file (.cur) with Qt's image readers, keeping the hot spot that the file names.
// Nothing when the file cannot be read as a picture.
std::optional<QCursor> loadCursorFile(const QString& path);
