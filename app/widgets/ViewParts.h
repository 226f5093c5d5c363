// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QFrame;
class QPushButton;
class QWidget;

namespace qrv {

// Small pieces the auxiliary windows share.

// A thin horizontal line across the window.
QFrame* makeDivider(QWidget* parent);

// A button whose tooltip is `tooltip` (its own label when empty), in the
// small caption size when `small`.
enum class ButtonSize { regular, small };
QPushButton* makeButton(const QString& text, ButtonSize size, QWidget* parent, const QString& tooltip = {});

// Makes Return and Enter anywhere in `view` press `button`, the view's
// default action; the button is drawn as the default one.
void makeDefaultAction(QWidget* view, QPushButton* button);

} // namespace qrv
