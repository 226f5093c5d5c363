// SPDX-License-Identifier: MIT
#pragma once

// The settings window over real stores and services: the preferences file
// and data folder of its own for each test, the real keyring (cleared per
// test), the local model hub of the on-device model tests, and a recording
// navigator. Questions are answered by the test (`answer`), never by a
// message box.

#include "capture/AudioRecorder.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/QuickInsertPanel.h"
#include "history/TranscriptionHistoryStore.h"
#include "platform/KeychainSecretStore.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings/ui/SettingsView.h"
#include "support/FakeAppNavigator.h"
#include "support/FakeAudioSourceBackend.h"
#include "support/ModelsAndKeyTest.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <optional>

namespace qrv::test {

// A machine of the x86-64-v3 class with four cores and 16 GB: tiny to small
// recommended, medium and turbo workable, large-v3 not recommended.
inline HardwareProfile proMachine()
{
    return x86v3Machine(QStringLiteral("Ryzen 5 5600U"), 4);
}

class SettingsFixture : public ModelsAndKeyTest {
protected:
    void SetUp() override
    {
        ModelsAndKeyTest::SetUp();
        // Preferences of their own for each test.
        const QString config = m_dataHome + QStringLiteral("/config");
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = true;
        environment.recommendedWhisperModel = QStringLiteral("openai_whisper-small");
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        // A lower history limit trims this test's own history.
        environment.trimHistory = [this](int limit) {
            if (history)
                history->trim(limit);
        };
        settings = std::make_unique<AppSettings>(std::move(environment));
        makeModelsAndKey(keyring(), m_dataHome, settings->whisperModel());
        if (HasFatalFailure())
            return;
        storeKey(QString());
        settings->registerResetParticipant(QStringLiteral("OpenAI key"), [this] { m_keys->removeAll(); });
        m_whisper->setThreadCount(2);
        history = std::make_unique<TranscriptionHistoryStore>(QStringLiteral("settingsTestHistory"));
        rules = std::make_unique<TranscriptionFilterStore>(m_dataHome + QStringLiteral("/transcription_filters.json"));
    }

    void TearDown() override
    {
        view.reset();
        ModelsAndKeyTest::TearDown();
    }

    void makeView(std::optional<SettingsPage> page = std::nullopt, HardwareProfile profile = proMachine())
    {
        // Without a recorder of the test's own, one over a sound server in
        // memory that lists no microphones.
        if (!recorder && !m_quietRecorder)
            m_quietRecorder = std::make_unique<AudioRecorder>(std::make_unique<FakeAudioSourceBackend>());
        SettingsViewParts parts{.settings = *settings,
                                .openAIKey = *m_keys,
                                .whisperModels = *m_models,
                                .whisperService = *m_whisper,
                                .translation = *m_translation,
                                .history = *history,
                                .rules = *rules,
                                .navigator = navigator,
                                .recorder = recorder ? *recorder : *m_quietRecorder,
                                .profile = std::move(profile)};
        parts.confirm = [this](QWidget*, Confirmation question) {
            questions << question.title;
            questionMessages << question.message;
            if (answer == Answer::confirm)
                question.onConfirm();
            else
                question.onCancel();
        };
        parts.website = website;
        parts.loginItem = loginItem;
        parts.sounds = sounds;
        parts.permissions = permissions;
        parts.analytics = analytics;
        parts.pinnedFilesPanel = pinnedFilesPanel;
        if (runAfter)
            parts.runAfter = runAfter;
        view = std::make_unique<SettingsView>(std::move(parts), page.value_or(SettingsPage::general));
        QObject::connect(view.get(), &SettingsView::closeRequested, [this] { ++closeRequests; });
        QObject::connect(view.get(), &SettingsView::websiteRequested,
                         [this](const QString& url) { openedUrls << url; });
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), settings->interfaceLanguage());
    }

    enum class Answer { cancel, confirm };

    // One keyring client for the whole program, never destroyed: a keyring
    // call still under way when a test ends must not find it gone.
    static KeychainSecretStore& keyring()
    {
        static auto* store = new KeychainSecretStore;
        return *store;
    }
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TranscriptionHistoryStore> history;
    std::unique_ptr<TranscriptionFilterStore> rules;
    FakeAppNavigator navigator;
    std::unique_ptr<SettingsView> view;
    Answer answer = Answer::cancel;
    QStringList questions;
    QStringList questionMessages;
    QStringList openedUrls;
    QString website = QStringLiteral("https://example.test/product");
    int closeRequests = 0;
    // The services of the general and microphone pages, when a test gives them.
    LoginItemSetting* loginItem = nullptr;
    SoundPlayer* sounds = nullptr;
    PermissionsService* permissions = nullptr;
    AnalyticsService* analytics = nullptr;
    AudioRecorder* recorder = nullptr;
    QuickInsertPanel* pinnedFilesPanel = nullptr;
    RunAfter runAfter;

private:
    std::unique_ptr<AudioRecorder> m_quietRecorder;
};

} // namespace qrv::test
