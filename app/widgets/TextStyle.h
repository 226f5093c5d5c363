// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace qrv {

// The type sizes of the auxiliary windows, relative to the desktop's font.
enum class TextStyle {
    title2,      // window headings, semibold
    title3,      // document titles, semibold
    headline,    // section titles, bold
    body,
    callout,     // help rows
    subheadline, // permission titles, semibold
    caption,     // descriptions and small buttons
    caption2,    // the copyright line and links
};

// Sets the widget's font to the style (weight included).
void applyTextStyle(QWidget* widget, TextStyle style);

// A label or button in the secondary text colour.
void applySecondaryColor(QWidget* widget);

} // namespace qrv
