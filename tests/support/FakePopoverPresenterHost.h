// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PopoverPresenterHost.h"

#include <QWidget>

namespace qrv::test {

// A host for the main window's presenter: a tray icon that is always there
// at a fixed place, a recording flag, and an empty content widget.
class FakePopoverPresenterHost final : public PopoverPresenterHost {
public:
    bool installTrayIcon() override { return true; }
    QRect trayIconRect() const override { return iconRect; }
    bool isRecording() const override { return recording; }
    QWidget* makeMainContent() override { return new QWidget; }

    QRect iconRect{1200, 0, 24, 24};
    bool recording = false;
};

} // namespace qrv::test
