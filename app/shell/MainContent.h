// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace qrv {

class AppDelegate;

// The main window's content, made once for the popover.
QWidget* makeMainContent(AppDelegate& delegate);

} // namespace qrv
