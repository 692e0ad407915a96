// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;
class SettingsStore;

// Where the window opens: where and as large as it was when it last closed, but never larger than the screen's
// free area (without panels and docks) or outside it, so a place kept from a larger screen, a screen no longer
// there or a higher scale still opens whole on this one. The first time it opens centred at its own size.
namespace WindowPlacement {

// The settings keys: "x,y,width,height" of the window's inside, in the desktop's logical pixels, and whether it
// was maximised.
inline constexpr const char* kPlaceKey = "WindowPlace";
inline constexpr const char* kMaximizedKey = "WindowMaximized";

// Before a window is shown its frame is not known yet (the window manager adds it): a title bar is taken to be
// about two lines of the desktop's text high.
int titleBarAllowance();

// The inside of a window of the wanted place brought into the free area, with room for its frame around it: as
// large as it wanted but no larger than the area holds, moved as little as it takes to lie inside it.
QRect fitted(const QRect& wanted, const QRect& available, const QMargins& frame);

// Places (and sizes) the window before it is shown: the stored place when there is one, else the window's own
// size centred; then fitted to the free area of the screen it falls on.
void restore(QWidget& window, const SettingsStore& settings);
// Keeps the window's place and size (its place before it was maximised, when it is).
void save(const QWidget& window, SettingsStore& settings);

} // namespace WindowPlacement
