// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

class QWidget;

namespace qrv {

// What the main window's presenter needs from the app around it: the tray
// icon it hangs under, the recording state, and the window's content. The
// app delegate implements it; tests hand in a fake. Main thread only.
class TrayPopupPresenterHost {
public:
    virtual ~TrayPopupPresenterHost() = default;

    // Installs the tray icon when there is none; false when there is none after.
    virtual bool installTrayIcon() = 0;
    // The tray icon's rectangle on screen (empty when the tray gives none).
    virtual QRect trayIconRect() const = 0;
    virtual bool isRecording() const = 0;
    // Makes the main window's content (once).
    virtual QWidget* makeMainContent() = 0;

protected:
    TrayPopupPresenterHost() = default;
    TrayPopupPresenterHost(const TrayPopupPresenterHost&) = default;
    TrayPopupPresenterHost& operator=(const TrayPopupPresenterHost&) = default;
};

} // namespace qrv
