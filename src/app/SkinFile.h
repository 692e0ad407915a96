// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The optional skin beside the executable is a Qt style sheet in UTF-8.
namespace SkinFile {
// The file's text. Throws AppError when it cannot be read or is not UTF-8 text.
QString read(const QString& path);
// Puts the style sheet on the widget. Throws AppError when Qt cannot parse it; the widget then keeps the
// look it had.
void apply(QWidget& widget, const QString& styleSheet);
} // namespace SkinFile
