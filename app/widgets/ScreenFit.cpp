// SPDX-License-Identifier: MIT
#include "widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qrv::ScreenFit {

QRect availableAreaAt(const QPoint& point)
{
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
}

QPoint fittedOrigin(const QRect& rect, const QRect& area)
{
    const int x = std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width()));
    const int y = std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height()));
    return {x, y};
}

QPoint besideAnchor(const QRect& anchor, QSize size, const QRect& area, int gap)
{
    int y = anchor.top() - gap - size.height();
    if (y < area.top())
        y = anchor.bottom() + 1 + gap;
    return fittedOrigin(QRect(QPoint(anchor.left(), y), size), area);
}

QSize sizeWithin(QSize wanted, QSize minimum, const QRect& area)
{
    if (area.isEmpty())
        return wanted.expandedTo(minimum);
    return wanted.boundedTo(area.size() - kFrameAllowance).expandedTo(minimum);
}

void keepOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    const QRect area = availableAreaAt(frame.center());
    const QPoint origin = fittedOrigin(frame, area);
    if (origin != frame.topLeft())
        window->move(window->pos() + (origin - frame.topLeft()));
}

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

} // namespace qrv::ScreenFit
