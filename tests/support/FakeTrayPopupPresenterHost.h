// SPDX-License-Identifier: MIT
#pragma once

#include "shell/TrayPopupPresenterHost.h"

#include <QWidget>

namespace qrv::test {

// A host for the main window's presenter: a tray icon that is always there
// at a fixed place, a recording flag, and an empty content widget.
class FakeTrayPopupPresenterHost final : public TrayPopupPresenterHost {
public:
    bool installTrayIcon() override { return true; }
    QRect trayIconRect() const override { return iconRect; }
    bool isRecording() const override { return recording; }
    QWidget* makeMainContent() override { return new QWidget; }

    QRect iconRect{1200, 0, 24, 24};
    bool recording = false;
};

} // namespace qrv::test
