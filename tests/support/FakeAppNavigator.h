// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppNavigator.h"

#include <QString>
#include <QStringList>

namespace qrv::test {

// Records every navigation as a line ("settings:speechRecognition",
// "projects", ...), in order, so a test can check what a click opened.
class FakeAppNavigator final : public AppNavigator {
public:
    void showMainWindow() override { calls << QStringLiteral("mainWindow"); }
    void showSettings(std::optional<SettingsPage> page) override
    {
        calls << (page ? QStringLiteral("settings:") + settingsPageRawValue(*page) : QStringLiteral("settings"));
    }
    void closeSettings() override { calls << QStringLiteral("closeSettings"); }
    void showProjects() override { calls << QStringLiteral("projects"); }
    void showSetup() override { calls << QStringLiteral("setup"); }
    void showHelp() override { calls << QStringLiteral("help"); }
    void repeatMainOnboarding() override { calls << QStringLiteral("repeatMainOnboarding"); }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }
    void showWhatsNewPreview() override { calls << QStringLiteral("whatsNewPreview"); }

    QStringList calls;
};

} // namespace qrv::test
