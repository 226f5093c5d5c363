// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

class QWidget;

namespace qrv {

// What the panel controller needs from the app around it: whether the app
// is quitting, the main window, the continue-dictation question, and the
// permission checks. The app delegate implements it; tests hand in a fake.
// Main thread only.
class PanelControllerHost {
public:
    virtual ~PanelControllerHost() = default;

    // While quitting every window closes freely.
    virtual bool isQuitting() const = 0;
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

protected:
    PanelControllerHost() = default;
    PanelControllerHost(const PanelControllerHost&) = default;
    PanelControllerHost& operator=(const PanelControllerHost&) = default;
};

} // namespace qrv
