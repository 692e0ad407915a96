// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QSize>
#include <QString>

class QWidget;

// What the window's look is made of, shared by its layout (MainWindowLayout.cpp) and the window itself.
namespace WindowDesign {

// The window's designed size; it opens at it and never gets smaller, only the list takes what is added.
constexpr QSize kDesignedSize(536, 683);

QString startCaption();  // "&Start Creating MP4 File"
QString cancelCaption(); // "Cancel", the start button during a run
QFont formFont();
QIcon programIcon();
// Fills the widget with the colour, as the design's frames and the skin want it.
void setBackground(QWidget* w, const QColor& colour);

} // namespace WindowDesign
