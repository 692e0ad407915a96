// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The application title: the caption of every message box that gives none of its own. The main window
// sets it while it loads; until then it is the product name.
namespace ApplicationTitle {
QString get();
void set(const QString& title);
// The title made from a product name: cut before the last space at least once, and again while the result
// is longer than 40 characters. A name without a space is taken whole.
QString fromProductName(const QString& productName);
} // namespace ApplicationTitle
