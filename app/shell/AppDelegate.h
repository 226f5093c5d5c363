// SPDX-License-Identifier: MIT
#pragma once

#include "core/TranscriptionState.h"
#include "platform/ApplicationWindow.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

#include <QMenu>
#include <QMessageBox>

namespace qrv {

class AnalyticsService;
struct HotkeyWiring;
class AppSettings;
class OpenAIKeyStorage;
class DictationCoordinator;
class DictationClock;
class DictationWiring;
class HardwareProfiler;
class LaunchSequence;
class TrayPopup;
class PanelController;
class PermissionsService;
class PopoverPresenter;
class Relauncher;
class ShellDictationHost;
class TrayIcon;
class UpdateController;
class UpdateState;

// What the app delegate is built with: the shared objects of the process.
struct AppDelegateParts {
    AppSettings& settings;
    OpenAIKeyStorage& openAIKey;
    PermissionsService& permissions;
    HardwareProfiler& hardwareProfiler;
    UpdateState& updateState;
    DictationClock& clock;
    Relauncher& relauncher;
    AnalyticsService* analytics = nullptr;
};

// The root of the running app. It owns the dictation coordinator, the tray
// icon, the main window, the panels and the timers, runs the launch
// sequence, answers the app's own notifications, the tray icon's clicks and
// menu and the global hotkeys, and quits. Its concerns live in their own
// classes (TrayIcon, PopoverPresenter, PanelController, LaunchSequence,
// UpdateController); this class wires them together.
// Main thread only; lives for the whole process.
class AppDelegate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)
public:
    explicit AppDelegate(AppDelegateParts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, once.
    void applicationDidFinishLaunching();
    // Another launch asked for the app: the setup window, or the main window.
    void applicationShouldHandleReopen();

    // Menu actions.
    void showPanel();
    void showSettings();
    void showProjects();
    void showHelp();
    void checkForUpdates();
    void quit();

    // Termination: the request (from quit or from outside, e.g. SIGTERM),
    // then the last step before the process ends.
    void applicationShouldTerminate();
    void applicationWillTerminate();
    // The session (logout, shutdown) is ending: no relaunch.
    void sessionIsEnding();

    // Tray icon.
    void setTrayIconVisible(bool visible);
    void installTrayIcon();
    void trayIconClicked(bool contextClick);
    QMenu* buildStatusMenu();
    QMenu* currentMenu() const { return m_menu; }

    // Panels and the main window.
    void showSetupPanel();
    void showSettingsPanel(const std::optional<QString>& tab);
    void showProjectsPanel();
    void showPermissionsPanel();
    void showPopover(bool activate);
    void togglePopover();
    void handleDidResignActive();

    // Hotkey callbacks.
    void handleStartRecordingHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    void handleStopRecordingHotkey();
    void handleProjectFileModeHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    bool isRecordingBlocked() const;
    void handleBlockedRecordingHotkey();
    bool handleEscapeKey();
    bool isRecordingActive() const;
    void handleClipboardInsertionHotkey();
    bool areHotkeysSuppressed() const;
    bool hideAllWindows();
    void confirmCancelRecording();
    bool dismissCancelRecordingConfirmation();
    void handlePermissionChange(bool accessibility, bool inputMonitoring);
    void scheduleInputMonitoringRequest(std::chrono::milliseconds delay);
    void requestInputMonitoringAccess();

    static bool isSetupDone();

    AppSettings& settings() { return m_settings; }
    PermissionsService& permissions() { return m_permissions; }
    DictationClock& clock() { return m_clock; }
    DictationCoordinator& coordinator();
    DictationWiring& wiring() { return *m_wiring; }
    TrayIcon& trayIcon() { return *m_trayIcon; }
    PopoverPresenter& popover() { return *m_popover; }
    PanelController& panels() { return *m_panels; }
    UpdateController& updates() { return *m_updates; }
    LaunchSequence& launch() { return *m_launch; }
    AnalyticsService* analytics() { return m_analytics; }
    UpdateState& updateState() { return m_updateState; }
    bool isQuitting() const { return m_isQuitting; }
    bool hasAutoRequestedInputMonitoring() const { return m_hasAutoRequestedInputMonitoring; }
    // Whether the global hotkey monitor is watching the keyboard now.
    bool areHotkeysWatching() const;

private:
    void configureHotkeys();
    void startHotkeyMonitor();
    void subscribe();
    void observeNotifications();
    void onDictationStateChanged();

    AppSettings& m_settings;
    OpenAIKeyStorage& m_openAIKey;
    PermissionsService& m_permissions;
    HardwareProfiler& m_hardwareProfiler;
    UpdateState& m_updateState;
    DictationClock& m_clock;
    Relauncher& m_relauncher;
    AnalyticsService* m_analytics;

    std::unique_ptr<ShellDictationHost> m_dictationHost; // declared before the wiring, which uses it
    std::unique_ptr<DictationWiring> m_wiring;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<PopoverPresenter> m_popover;
    std::unique_ptr<PanelController> m_panels;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<LaunchSequence> m_launch;
    std::unique_ptr<HotkeyWiring> m_hotkeys;
    QPointer<QMenu> m_menu;
    QPointer<QMessageBox> m_cancelRecordingConfirmation;
    std::optional<std::pair<bool, bool>> m_lastPermissionPair;
    bool m_isQuitting = false;
    bool m_hasAutoRequestedInputMonitoring = false;
    bool m_didLaunch = false;
};

} // namespace qrv
