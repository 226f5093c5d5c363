// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PanelControllerHost.h"

namespace qrv::test {

// A panel controller host that counts what the panels asked for.
class FakePanelControllerHost final : public PanelControllerHost {
public:
    bool isQuitting() const override { return quitting; }
    void closeMainWindow() override { ++mainWindowCloses; }
    void showMainWindowActivating() override { ++mainWindowShows; }
    void declinePendingContinuePrompt() override { ++continuePromptDeclines; }
    void refreshPermissions() override { ++permissionRefreshes; }
    void schedulePermissionCheck() override { ++permissionChecks; }

    bool quitting = false;
    int mainWindowCloses = 0;
    int mainWindowShows = 0;
    int continuePromptDeclines = 0;
    int permissionRefreshes = 0;
    int permissionChecks = 0;
};

} // namespace qrv::test
