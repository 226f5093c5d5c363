// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace qrv::ScreenFit {

// The available area (without panels and docks) of the screen that holds
// `point`; the primary screen's when no screen does, 1440 x 900 at the
// origin when there is no screen at all.
QRect availableAreaAt(const QPoint& point);

// The top-left corner that moves `rect` (not resized) inside `area`. A rect
// wider or taller than the area is aligned with the area's left or top edge,
// so its start stays readable.
QPoint fittedOrigin(const QRect& rect, const QRect& area);

// The corner for a window of `size` that wants to sit `gap` px above
// `anchor` (a rectangle in screen coordinates, aligned with its left edge):
// below the anchor instead when the area has no room above it, and moved
// inside `area` in any case.
QPoint besideAnchor(const QRect& anchor, QSize size, const QRect& area, int gap);

// Moves the top-level `window` inside the available area of the screen it
// is on (by its frame), keeping its size.
void keepOnScreen(QWidget* window);

} // namespace qrv::ScreenFit
