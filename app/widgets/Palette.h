// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace qrv {

// The colours of the app's own windows, by the role they play, in one place.
// The role colours come from the desktop palette of the widget asked about
// (the application's palette for none), so light and dark themes follow the
// desktop; the named colours are fixed.
namespace Palette {

// Roles taken from the desktop palette.
QColor accent(const QWidget* widget);
QColor primary(const QWidget* widget);           // text and symbols
QColor secondary(const QWidget* widget);         // the primary colour at 62 %
QColor control(const QWidget* widget);           // the fill of a button
QColor controlBackground(const QWidget* widget); // the fill of a card or field
QColor separator(const QWidget* widget);         // the primary colour at 16 %
QColor windowBackground(const QWidget* widget);

// Fixed colours.
QColor orange();     // #ff9500: warnings and the report action
QColor red();        // #ff3b30: recording, deleting, the recording tray icon
QColor green();      // #28a745: done and copied
QColor yellow();     // #ffcc00: a model that works on this machine, without being its best fit
QColor blue();       // #0a84ff: the tray icon while the text is being fixed
QColor inkOnColor(); // white: text and symbols on a coloured or dark fill
QColor shadow();     // black at 40 of 255: the soft shadow under a raised shape

QColor withAlpha(QColor color, double opacity);
// The colour t of the way from a to b (each channel and alpha), for fades.
QColor mix(const QColor& a, const QColor& b, double t);
// The colour as a style-sheet value, alpha included.
QString css(const QColor& color);

} // namespace Palette
} // namespace qrv
