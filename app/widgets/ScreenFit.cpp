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

} // namespace qrv::ScreenFit
