// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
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

// What a window manager's title bar and borders add to a window at most,
// counted before the window is shown and its frame known.
inline constexpr QSize kFrameAllowance{16, 40};

// The size a top-level window that wants `wanted` gets inside `area`: no
// larger than the area less the frame's allowance, no smaller than
// `minimum` (a minimum the area cannot hold is kept, and the window's
// top edge stays inside when it is placed).
QSize sizeWithin(QSize wanted, QSize minimum, const QRect& area);

// Moves the top-level `window` inside the available area of the screen it
// is on (by its frame), keeping its size.
void keepOnScreen(QWidget* window);

// Where a window of its own goes (help, the legal documents, the feedback
// form). Coordinates are Qt's: y grows downwards, and a window's origin is
// the top-left corner of its frame.

// `origin` moved so that a window of `size` lies inside `visibleFrame` (the
// screen less panels and docks). An empty frame leaves the origin as it is.
// Unlike fittedOrigin(), a window wider than the frame keeps its right edge
// inside and runs off on the left; one taller than the frame keeps its top
// edge (the title bar) inside and runs off at the bottom.
QPoint clampedWindowOrigin(QPoint origin, QSize size, const QRect& visibleFrame);

// The same inside `screen`'s available area; without a screen, the primary
// screen, else the first one; with none at all the origin is unchanged.
QPoint clampedWindowOrigin(QPoint origin, QSize size, const QScreen* screen);

// The origin that centres a window of `size` on `anchor`, clamped into
// `screen` (the anchor's screen).
QPoint originCenteredOn(const QRect& anchor, QSize size, const QScreen* screen);

} // namespace qrv::ScreenFit
