// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppNavigator.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace qrv {

class ContentView;
class FeedbackWindows;
class TrayPopupPresenter;
class SetupGate;
class ShellWindows;
class UpdateController;

// The app's navigation over the shell's windows: the main window under the
// tray icon, the settings, projects and setup windows, the main window's
// help and tour, the feedback form, and the manual update check. Every call opens its window on
// a later turn of the event loop. A window that needs setup done opens the
// setup instead while it is not (the panels and the main window gate
// themselves; help is gated here).
// Main thread only; the windows it is built with outlive it.
class ShellNavigator final : public QObject, public AppNavigator {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShellNavigator)
public:
    ShellNavigator(SetupGate& setupGate, ShellWindows& windows, TrayPopupPresenter& popup, UpdateController& updates,
                   QObject* parent = nullptr);
    ~ShellNavigator() override;

    // The main window's content, which shows the help and runs the tour.
    void setMainView(ContentView* view);
    // The feedback form's window; without one the feedback calls do nothing.
    void setFeedbackWindows(FeedbackWindows* windows);

    void showMainWindow() override;
    void showSettings(std::optional<SettingsPage> page = std::nullopt) override;
    void closeSettings() override;
    void showProjects() override;
    void showSetup() override;
    void showHelp() override;
    void showOpenAIKeyHelp() override;
    void repeatMainOnboarding() override;
    void checkForUpdates() override;
    // The developer preview of the what's-new panel.
    void showWhatsNewPreview() override;
    void showFeedback() override;
    void showRecognitionFeedback(const TranscriptionHistoryItem& item) override;
    void closeFeedback() override;
    void setShowWhatsNewPreview(std::function<void()> show) { m_showWhatsNewPreview = std::move(show); }

private:
    SetupGate& m_setupGate;
    ShellWindows& m_windows;
    TrayPopupPresenter& m_popup;
    UpdateController& m_updates;
    QPointer<ContentView> m_mainView;
    QPointer<FeedbackWindows> m_feedback;
    std::function<void()> m_showWhatsNewPreview;
};

} // namespace qrv
