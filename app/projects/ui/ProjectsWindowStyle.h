// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>

class QWidget;

namespace qrv {

// The type sizes of the projects window, in pixels so that they do not move
// with the desktop's point-to-pixel ratio.
namespace ProjectsWindowStyle {

QFont body(const QWidget* widget);         // 13 px
QFont headline(const QWidget* widget);     // semibold 13 px
QFont caption(const QWidget* widget);      // 11 px
QFont smallCaption(const QWidget* widget); // 10 px
QFont monospacedSmallCaption(const QWidget* widget);

// Sets the colour a label or a button draws its text in.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace ProjectsWindowStyle
} // namespace qrv
