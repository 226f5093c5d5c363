// SPDX-License-Identifier: MIT
#pragma once

class QFrame;
class QWidget;

namespace qrv {

// A horizontal rule in the separator colour of `parent`'s palette.

// One pixel tall: the lists of the main window and the history put it
// between rows that bring their own spacing.
QFrame* makeThinSeparatorRule(QWidget* parent);

// As tall as a plain frame line asks to be, so it keeps the frame's own
// margin above and below the line; the settings sections use it between
// their rows.
QFrame* makeSeparatorRule(QWidget* parent);

} // namespace qrv
