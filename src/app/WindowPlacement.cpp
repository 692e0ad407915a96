// SPDX-License-Identifier: MIT
#include "app/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <optional>

#include "platform/SettingsStore.h"

namespace {

QString key(const char* name)
{
    return QLatin1String(name);
}

// The stored place is "x,y,width,height", the form save() writes; a wrong count of parts, a part
// that is not an integer or a size that is not positive gives nothing, so "10,20,0,300" is
// refused.
std::optional<QRect> storedPlace(const SettingsStore& settings)
{
    const QStringList parts = settings.value(key(WindowPlacement::kPlaceKey), QString()).split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect place(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (place.width() <= 0 || place.height() <= 0)
        return std::nullopt;
    return place;
}

// The borders of a window not shown yet are left to the window manager.
QMargins frameOf(const QWidget& window)
{
    const QRect inside = window.geometry();
    const QRect outside = window.frameGeometry();
    // The real borders are the gap between the frame and the inner geometry, used only once the
    // window is visible and the two differ.
    if (window.isVisible() && outside != inside)
        return QMargins(inside.left() - outside.left(), inside.top() - outside.top(), outside.right() - inside.right(),
                        outside.bottom() - inside.bottom());
    // Otherwise only a title bar above is allowed for.
    return QMargins(0, WindowPlacement::titleBarAllowance(), 0, 0);
}

} // namespace

namespace WindowPlacement {

int titleBarAllowance()
{
    // The title bar is taken as twice the height of a line in the application font.
    return 2 * QFontMetrics(QApplication::font()).height();
}

QRect fitted(const QRect& wanted, const QRect& available, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    // The size is shrunk to the room first, so the upper bound in each qBound below is never below
    // the lower one.
    const QSize size(qMin(wanted.width(), room.width()), qMin(wanted.height(), room.height()));
    // Example: available 0,0 1920x1040 with a top frame of 30 gives a room of 0,30 1920x1010; a
    // wanted 800x600 at 1800,100 keeps its size and y, and x is pulled back to 1920 - 800 = 1120.
    const int x = qBound(room.left(), wanted.x(), room.left() + room.width() - size.width());
    const int y = qBound(room.top(), wanted.y(), room.top() + room.height() - size.height());
    return QRect(QPoint(x, y), size);
}

void restore(QWidget& window, const SettingsStore& settings)
{
    const std::optional<QRect> stored = storedPlace(settings);
    // The screen is the one holding the stored place's centre; when no screen holds that point,
    // the window's own screen is used and the place is fitted onto it.
    QScreen* screen = stored ? QGuiApplication::screenAt(stored->center()) : nullptr;
    if (!screen)
        screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect wanted = stored.value_or(QRect(QPoint(), window.size()));
    // With nothing stored, the window keeps its current size and is centred on the available area.
    if (!stored)
        wanted.moveCenter(available.center());
    window.setGeometry(fitted(wanted, available, frameOf(window)));
    // The maximized state is added on top of the fitted geometry just set.
    if (settings.value(key(kMaximizedKey), QString()).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void save(const QWidget& window, SettingsStore& settings)
{
    // For a maximized window normalGeometry() is its unmaximized place, so that place is stored
    // rather than the full screen.
    const QRect place = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    settings.save(key(kPlaceKey),
                  QStringLiteral("%1,%2,%3,%4").arg(place.x()).arg(place.y()).arg(place.width()).arg(place.height()));
    settings.save(key(kMaximizedKey), window.isMaximized() ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace WindowPlacement
