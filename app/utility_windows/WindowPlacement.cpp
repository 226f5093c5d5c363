// SPDX-License-Identifier: MIT
#include "utility_windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace qrv {

QPoint clampedWindowOrigin(QPoint origin, QSize size, const QRect& visibleFrame)
{
    if (visibleFrame.isEmpty())
        return origin;
    const int right = visibleFrame.x() + visibleFrame.width();
    const int bottom = visibleFrame.y() + visibleFrame.height();
    // Horizontally the left bound comes first and the right one last;
    // vertically the other way round, so that the title bar stays reachable.
    const int x = std::min(right - size.width(), std::max(origin.x(), visibleFrame.x()));
    const int y = std::max(visibleFrame.y(), std::min(origin.y(), bottom - size.height()));
    return {x, y};
}

QPoint clampedWindowOrigin(QPoint origin, QSize size, const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        const auto screens = QGuiApplication::screens();
        screen = screens.isEmpty() ? nullptr : screens.first();
    }
    return clampedWindowOrigin(origin, size, screen ? screen->availableGeometry() : QRect());
}

QPoint originCenteredOn(const QRect& anchor, QSize size, const QScreen* screen)
{
    const QPoint center = anchor.center();
    const QPoint proposed(center.x() - size.width() / 2, center.y() - size.height() / 2);
    return clampedWindowOrigin(proposed, size, screen);
}

} // namespace qrv
