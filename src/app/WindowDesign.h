// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// What the window's look is made of, shared by its layout (MainWindowLayout.cpp) and the window itself.
namespace WindowDesign {

// The window's designed size, at which it opens where the screen holds it. Growing, the list takes what is added;
// shrinking, the list gives it up, down to a list of two or three rows: then the window still fits a 1366 x 768
// screen at 125 % (614 pixels high, less a panel and the title bar).
constexpr QSize kDesignedSize(536, 683);
constexpr QSize kSmallestSize(536, 560);

QString startCaption();  // "&Start Creating MP4 File"
QString cancelCaption(); // "Cancel", the start button during a run
// Desktops show their text at 9 to 11 points out of the box, and the window is drawn for those. A larger desktop
// font (the user's choice of larger text) grows the window, its places, fonts and pictures, in step with it, as far
// as roomHeight (the screen's free height less a title bar) holds the smallest window; a smaller one keeps it as
// drawn. The scale of the window's layout for that font.
constexpr qreal kUsualDesktopPointSize = 11;
qreal layoutScale(qreal desktopPointSize, int roomHeight);
QSize scaled(QSize size, qreal scale);
// Scales the edges, so controls side by side stay side by side.
QRect scaled(const QRect& rect, qreal scale);

QFont formFont(qreal scale = 1);
QFont buttonFont(qreal scale = 1);
QIcon programIcon();
// Fills the widget with the colour, as the design's frames and the skin want it.
void setBackground(QWidget* w, const QColor& colour);

} // namespace WindowDesign
