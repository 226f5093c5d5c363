// SPDX-License-Identifier: MIT
#pragma once

#include "shell/ShellWindowsHost.h"

#include <QList>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace qrv::test {

// A host of the shell's windows that counts what the windows asked for and
// makes plain views.
class FakeShellWindowsHost final : public ShellWindowsHost {
public:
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

    // An empty settings view; the pages asked for are kept in order.
    QWidget* makeSettingsView(SettingsPage page, std::function<void()> close) override
    {
        settingsPages.append(page);
        closeSettings = std::move(close);
        return new QWidget;
    }
    // A view named "projects-content"; each is counted.
    QWidget* makeProjectsView() override
    {
        ++projectsViewsMade;
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("projects-content"));
        return content;
    }

    std::function<void()> completeSetup;
    int setupViewsMade = 0;
    QList<SettingsPage> settingsPages;
    std::function<void()> closeSettings;
    int projectsViewsMade = 0;

    int mainWindowCloses = 0;
    int mainWindowShows = 0;
    int continuePromptDeclines = 0;
    int quickInsertCloses = 0;
    int permissionRefreshes = 0;
    int permissionChecks = 0;
};

} // namespace qrv::test
