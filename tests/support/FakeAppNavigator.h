// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppNavigator.h"
#include "history/TranscriptionHistoryItem.h"

#include <QString>
#include <QStringList>

namespace qrv::test {

// Records every navigation as a line ("settings:speechRecognition",
// "projects", "feedback:<dictation id>", ...), in order, so a test can check what a click opened.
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
    void showOpenAIKeyHelp() override { calls << QStringLiteral("openAIKeyHelp"); }
    void repeatMainOnboarding() override { calls << QStringLiteral("repeatMainOnboarding"); }
    void checkForUpdates() override { calls << QStringLiteral("checkForUpdates"); }
    void showWhatsNewPreview() override { calls << QStringLiteral("whatsNewPreview"); }
    void showFeedback() override { calls << QStringLiteral("feedback"); }
    void showRecognitionFeedback(const TranscriptionHistoryItem& item) override
    {
        calls << QStringLiteral("feedback:") + item.id.toString(QUuid::WithoutBraces).toUpper();
    }
    void closeFeedback() override { calls << QStringLiteral("closeFeedback"); }

    QStringList calls;
};

} // namespace qrv::test
