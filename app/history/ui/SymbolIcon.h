// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

namespace qrv {

// The small monochrome symbols of the main window and the history list.
// Each is an SVG of our own under ":/icons/mainview/<name>.svg", drawn in
// black and tinted to the colour asked for; a name without a file falls back
// to the desktop's icon theme.
QPixmap symbolPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& name, const QColor& color, int size);

// Colours of the desktop palette by the role they play in the views, so light
// and dark themes follow the desktop.
namespace ViewColors {
QColor accent(const QWidget* widget);
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor control(const QWidget* widget);           // the fill of a button
QColor controlBackground(const QWidget* widget); // the fill of a card or field
QColor separator(const QWidget* widget);
QColor windowBackground(const QWidget* widget);
QColor orange();
QColor red();
QColor green();
QColor withAlpha(QColor color, double opacity);
// The colour as a style-sheet value, alpha included.
QString css(const QColor& color);
} // namespace ViewColors

} // namespace qrv
