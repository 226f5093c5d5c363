// SPDX-License-Identifier: MIT
#pragma once

#include "core/TranscriptionState.h"
#include "dictation/DictationShell.h"
#include "shell/ShellWindowsHost.h"
#include "shell/TrayPopupPresenterHost.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

#include <QMenu>

class QSettings;

namespace qrv {

class AppFeedback;
class AppServices;

class AnalyticsService;
class LoginItemSetting;
class AppSettings;
class FolderChooser;
class CancelRecordingQuestion;
class OpenAIKeyStorage;
class DictationCoordinator;
class Clock;
class DictationWiring;
class DeveloperLogStore;
class HardwareProfiler;
class HotkeyMonitorControl;
class HotkeyPolicy;
class LaunchSequence;
class TrayPopup;
class WhatsNewPresenter;
class PermissionsService;
class TrayPopupPresenter;
class Relauncher;
class DesktopFileManager;
class ProjectProfileStore;
class WindowDesktops;
class QuickInsertPanelPresenter;
class SetupGate;
class ShellDictationHost;
class ShellNavigator;
class ShellWindows;
class WindowHost;
class MenuEscapes;
class ToastPresenter;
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
    Clock& clock;
    Relauncher& relauncher;
    ToastPresenter& toasts;
    DeveloperLogStore& developerLog;
    AnalyticsService* analytics = nullptr;
    // The launch-at-login switch the settings window shows; none: no row.
    LoginItemSetting* loginItem = nullptr;
};

// The root of the running app. It owns the app-wide services, the
// dictation coordinator over them, the tray icon, the main window, the panels, the app's navigation and the timers,
// runs the launch sequence, answers the tray icon's clicks and menu, and
// quits. Its concerns live in their own classes (TrayIcon, TrayPopupPresenter,
// ShellWindows, LaunchSequence, UpdateController, ShellNavigator,
// SetupGate, the hotkey policy and monitor control); this class wires them
// together and is the host they ask for the windows and the setup.
// Main thread only; lives for the whole process.
class AppDelegate final : public QObject,
                          public DictationShell,
                          public ShellWindowsHost,
                          public TrayPopupPresenterHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppDelegate)
public:
    explicit AppDelegate(AppDelegateParts parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence, once.
    void start();
    // Another launch asked for the app: the setup window, or the main window.
    void reopen();

    // Menu actions.
    void showPanel();
    void showSettings();
    void showProjects();
    void showHelp();
    void checkForUpdates();
    void quit();

    // Termination: the request (from quit or from outside, e.g. SIGTERM),
    // then the last step before the process ends.
    void prepareToQuit();
    void aboutToQuit();
    // The session (logout, shutdown) is ending: no relaunch.
    void sessionIsEnding();

    // Tray icon.
    void setTrayIconVisible(bool visible);
    bool installTrayIcon() override;
    void trayIconClicked(bool contextClick);
    QMenu* buildTrayMenu();
    QMenu* currentMenu() const { return m_menu; }

    // The app stopped being the active one: the main window closes.
    void handleAppDeactivated();

    // The host of the shell's windows.
    void closeMainWindow() override;
    void showMainWindowActivating() override;
    void declinePendingContinuePrompt() override;
    void closeQuickInsertPanel() override;
    void refreshPermissions() override;
    void schedulePermissionCheck() override;
    QWidget* makeSetupView(std::function<void()> onDone) override;
    QWidget* makeSettingsView(SettingsPage page, std::function<void()> close) override;
    QWidget* makeProjectsView() override;

    // The host of the main window's presenter.
    QRect trayIconRect() const override;
    bool isRecording() const override;
    QWidget* makeMainContent() override;

    // The shell the hotkey policy asks.
    bool isSetupDone() const override;
    bool isSetupWindowOpen() const override;
    void showSetup() override;
    void showMainWindowWithoutFocus() override;
    bool hideAllWindows() override;
    bool isEscapeForAnOpenMenu() override;
    void askToCancelRecording(std::function<void(CancelRecordingAnswer)> answered) override;
    bool dismissCancelQuestion() override;

    DictationCoordinator& coordinator();
    // The app-wide services the dictation and the windows share.
    AppServices& services() { return *m_services; }
    DictationWiring& wiring() { return *m_wiring; }
    TrayIcon& trayIcon() { return *m_trayIcon; }
    TrayPopupPresenter& popup() { return *m_popup; }
    ShellWindows& shellWindows() { return *m_shellWindows; }
    // Where every window beside the main window is kept.
    WindowHost& windows();
    UpdateController& updates() { return *m_updates; }
    LaunchSequence& launch() { return *m_launch; }
    // The user's projects, loaded by the launch.
    ProjectProfileStore& projects() { return *m_projects; }
    QuickInsertPanelPresenter& quickInsertPanel() { return *m_quickInsert; }
    SetupGate& setupGate() { return *m_setupGate; }
    // The app's navigation, handed to the windows that open other windows.
    ShellNavigator& navigator() { return *m_navigator; }
    AppFeedback& feedback() { return *m_feedback; }
    HotkeyPolicy& hotkeyPolicy() { return *m_hotkeyPolicy; }
    HotkeyMonitorControl& hotkeyMonitor() { return *m_hotkeyMonitor; }
    CancelRecordingQuestion& cancelQuestion() { return *m_cancelQuestion; }
    WhatsNewPresenter& whatsNew() { return *m_whatsNew; }
    bool isQuitting() const { return m_isQuitting; }

private:
    void configureHotkeys();
    void subscribe();
    void onDictationStateChanged();
    // The quick-insert panel when it is on screen: the questions asked during
    // a recording are sheets on it.
    QWidget* visibleQuickInsertPanel() const;

    AppSettings& m_settings;
    OpenAIKeyStorage& m_openAIKey;
    PermissionsService& m_permissions;
    HardwareProfiler& m_hardwareProfiler;
    UpdateState& m_updateState;
    Clock& m_clock;
    Relauncher& m_relauncher;
    ToastPresenter& m_toasts;
    DeveloperLogStore& m_developerLog;
    AnalyticsService* m_analytics;
    LoginItemSetting* m_loginItem;

    // Declared first: everything below may hold its parts until its end.
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ProjectProfileStore> m_projects;
    std::unique_ptr<DesktopFileManager> m_fileManager;
    // The folder dialog of the projects window's add button.
    std::unique_ptr<FolderChooser> m_folderChooser;
    std::unique_ptr<WindowDesktops> m_panelDesktops;
    // Declared before the wiring: the coordinator holds it until its end.
    std::unique_ptr<QuickInsertPanelPresenter> m_quickInsert;
    std::unique_ptr<SetupGate> m_setupGate;
    std::unique_ptr<ShellDictationHost> m_dictationHost; // declared before the wiring, which uses it
    std::unique_ptr<DictationWiring> m_wiring;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<TrayPopupPresenter> m_popup;
    std::unique_ptr<ShellWindows> m_shellWindows;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<ShellNavigator> m_navigator;
    std::unique_ptr<AppFeedback> m_feedback;
    std::unique_ptr<CancelRecordingQuestion> m_cancelQuestion;
    std::unique_ptr<MenuEscapes> m_menuEscapes;
    // The policy outlives the monitor that calls it.
    std::unique_ptr<HotkeyPolicy> m_hotkeyPolicy;
    std::unique_ptr<HotkeyMonitorControl> m_hotkeyMonitor;
    std::unique_ptr<LaunchSequence> m_launch;
    // What's new after an update; its two versions are stored with the preferences.
    std::unique_ptr<QSettings> m_whatsNewStore;
    std::unique_ptr<WhatsNewPresenter> m_whatsNew;
    QPointer<QMenu> m_menu;
    bool m_isQuitting = false;
    bool m_didLaunch = false;
};

} // namespace qrv
