// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QWidget;

// What the window's look is made of, shared by its layout (MainWindowLayout.cpp) and the window itself.
namespace WindowDesign {

// The fonts the window was drawn for, in points; the layouts give each control its designed size at these.
constexpr qreal kFormPoints = 9;
constexpr qreal kButtonPoints = 11.25;

QString startCaption();  // "&Start Creating MP4 File"
QString cancelCaption(); // "Cancel", the start button during a run
// Desktops show their text at 9 to 11 points out of the box, and the window is drawn for those. A larger desktop
// font (the user's choice of larger text) makes the window's fonts larger in step with it, and Qt's layouts grow
// the controls around them; a smaller one keeps them as drawn. The factor for that font.
constexpr qreal kUsualDesktopPointSize = 11;
qreal fontScale(qreal desktopPointSize);

QFont formFont(qreal scale = 1);
QFont buttonFont(qreal scale = 1);
QIcon programIcon();
// Fills the widget with the colour, as the design's frames and the skin want it.
void setBackground(QWidget* w, const QColor& colour);

} // namespace WindowDesign
