// SPDX-License-Identifier: MIT
#pragma once

#include "core/SettingsPage.h"

#include <optional>

namespace qrv {

struct TranscriptionHistoryItem;

// The app's windows as the rest of the app asks for them. Views and
// controllers that open another window are handed an AppNavigator; the app
// shell implements it (it owns the windows and knows whether setup is done),
// and tests hand in a recording fake. Every call is made on the main thread;
// the window opens on a later turn of the event loop, never inside the
// caller's click handler.
class AppNavigator {
public:
    virtual ~AppNavigator() = default;

    // The main window under the tray icon.
    virtual void showMainWindow() = 0;
    // The settings window, on `page` when one is given (an open window
    // switches to it).
    virtual void showSettings(std::optional<SettingsPage> page = std::nullopt) = 0;
    virtual void closeSettings() = 0;
    virtual void showProjects() = 0;
    virtual void showSetup() = 0;
    virtual void showHelp() = 0;
    // The "openai-key-help" utility window: how to get a key and where it is
    // kept (one window; an open one comes to the front).
    virtual void showOpenAIKeyHelp() = 0;
    // The first-run tour of the main window, from its first step.
    virtual void repeatMainOnboarding() = 0;
    virtual void checkForUpdates() = 0;
    virtual void showWhatsNewPreview() = 0;
    // The feedback form for a general report, or for a problem report about
    // one dictation (a copy of its history item). An open form that holds
    // unsent input comes forward instead of being replaced.
    virtual void showFeedback() = 0;
    virtual void showRecognitionFeedback(const TranscriptionHistoryItem& item) = 0;
    // Closes the feedback form, if one is open.
    virtual void closeFeedback() = 0;

protected:
    AppNavigator() = default;
    AppNavigator(const AppNavigator&) = default;
    AppNavigator& operator=(const AppNavigator&) = default;
};

} // namespace qrv
