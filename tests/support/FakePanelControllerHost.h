// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PanelControllerHost.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace qrv::test {

// A panel controller host that counts what the panels asked for.
class FakePanelControllerHost final : public PanelControllerHost {
public:
    bool isQuitting() const override { return quitting; }
    void closeMainWindow() override { ++mainWindowCloses; }
    void showMainWindowActivating() override { ++mainWindowShows; }
    void declinePendingContinuePrompt() override { ++continuePromptDeclines; }
    void closeQuickInsertPanel() override { ++quickInsertCloses; }
    void refreshPermissions() override { ++permissionRefreshes; }
    void schedulePermissionCheck() override { ++permissionChecks; }
    // A setup window with one button that runs `completeSetup`, then `onDone`.
    QWidget* makeSetupView(std::function<void()> onDone) override
    {
        auto* view = new QWidget;
        auto* finish = new QPushButton(QStringLiteral("Finish"), view);
        (new QVBoxLayout(view))->addWidget(finish);
        QObject::connect(finish, &QPushButton::clicked, view, [this, onDone] {
            if (completeSetup)
                completeSetup();
            onDone();
        });
        ++setupViewsMade;
        return view;
    }

    std::function<void()> completeSetup;
    int setupViewsMade = 0;

    bool quitting = false;
    int mainWindowCloses = 0;
    int mainWindowShows = 0;
    int continuePromptDeclines = 0;
    int quickInsertCloses = 0;
    int permissionRefreshes = 0;
    int permissionChecks = 0;
};

} // namespace qrv::test
