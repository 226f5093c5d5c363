// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsPage.h"

#include <functional>

class QWidget;

namespace qrv {

// What the shell's windows need from the app around them: the main window,
// the continue-dictation question, the permission checks, and the views of
// the setup, settings and projects windows (one factory each). The app
// delegate implements it; tests hand in a fake. Main thread only.
class ShellWindowsHost {
public:
    virtual ~ShellWindowsHost() = default;

    virtual void closeMainWindow() = 0;
    // The main window, taking the focus (after setup).
    virtual void showMainWindowActivating() = 0;
    // A pending continue-dictation question is answered no (the setup window takes over).
    virtual void declinePendingContinuePrompt() = 0;
    // Closes the quick-insert panel (setup takes the screen).
    virtual void closeQuickInsertPanel() = 0;
    virtual void refreshPermissions() = 0;
    // The permission check a launch after setup runs.
    virtual void schedulePermissionCheck() = 0;
    // The content of a new setup window; `onDone` runs once setup has been
    // completed in it.
    virtual QWidget* makeSetupView(std::function<void()> onDone) = 0;
    // The content of a new settings window on `page`; `close` closes the
    // window.
    virtual QWidget* makeSettingsView(SettingsPage page, std::function<void()> close) = 0;
    // The content of a new projects window.
    virtual QWidget* makeProjectsView() = 0;

protected:
    ShellWindowsHost() = default;
    ShellWindowsHost(const ShellWindowsHost&) = default;
    ShellWindowsHost& operator=(const ShellWindowsHost&) = default;
};

} // namespace qrv
