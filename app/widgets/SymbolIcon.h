// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qrv {

// The small monochrome symbols of the app's windows.
// Each is an SVG of our own under ":/icons/mainview/<name>.svg" (or, for the
// setup window's symbols, ":/icons/setup/<name>.svg"), drawn in
// black and tinted to the colour asked for; a name without a file falls back
// to the desktop's icon theme.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int size);

} // namespace qrv
