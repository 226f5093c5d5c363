// SPDX-License-Identifier: MIT
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace qrv {

// Where an auxiliary window goes. Coordinates are Qt's: y grows downwards,
// and a window's origin is the top-left corner of its frame.

// `origin` moved so that a window of `size` lies inside `visibleFrame` (the
// screen less panels and docks). An empty frame leaves the origin as it is.
// A window wider than the frame keeps its right edge inside and runs off on
// the left; one taller than the frame keeps its top edge (the title bar)
// inside and runs off at the bottom.
QPoint clampedWindowOrigin(QPoint origin, QSize size, const QRect& visibleFrame);

// The same inside `screen`'s available area; without a screen, the primary
// screen, else the first one; with none at all the origin is unchanged.
QPoint clampedWindowOrigin(QPoint origin, QSize size, const QScreen* screen);

// The origin that centres a window of `size` on `anchor`, clamped into
// `screen` (the anchor's screen).
QPoint originCenteredOn(const QRect& anchor, QSize size, const QScreen* screen);

} // namespace qrv
