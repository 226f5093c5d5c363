// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "capture/AudioRecorder.h"
#include "capture/HardwareProfiler.h"
#include "core/AnalyticsService.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/LoginItemSetting.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyMonitorControl.h"
#include "dictation/HotkeyPolicy.h"
#include "dictation/ui/CancelRecordingQuestion.h"
#include "dictation/ui/ContinueDictationDialog.h"
#include "onboarding/ui/FirstRunSetupView.h"
#include "permissions/PermissionsService.h"
#include "platform/DesktopFileManager.h"
#include "platform/KeyEventSource.h"
#include "platform/PlatformFactory.h"
#include "platform/WindowDesktops.h"
#include "projects/ProjectProfileStore.h"
#include "projects/ui/ProjectsView.h"
#include "projects/ui/QuickInsertPanelPresenter.h"
#include "projects/ui/SystemFolderChooser.h"
#include "shell/AppFeedback.h"
#include "shell/AppServices.h"
#include "shell/LaunchSequence.h"
#include "shell/MainContent.h"
#include "shell/MenuEscapes.h"
#include "shell/Relauncher.h"
#include "shell/SettingsContent.h"
#include "shell/SetupGate.h"
#include "shell/ShellDictationHost.h"
#include "shell/ShellNavigator.h"
#include "shell/ShellWindows.h"
#include "shell/ToastPresenter.h"
#include "shell/TrayIcon.h"
#include "shell/TrayPopup.h"
#include "shell/TrayPopupPresenter.h"
#include "shell/UpdateController.h"
#include "shell/WindowHost.h"
#include "shell/mainview/DeveloperLogView.h"
#include "utility_windows/ui/WhatsNewPresenter.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qrv {

namespace {
QString text(const AppSettings& settings, const char* key)
{
    return localizedString(QString::fromLatin1(key), settings.interfaceLanguage());
}

// What the tray icon shows of the dictation.
TrayIcon::Status trayStatus(const DictationCoordinator& coordinator)
{
    return {coordinator.state(), coordinator.isAIFixing(), coordinator.isStartingRecording()};
}
} // namespace

AppDelegate::AppDelegate(AppDelegateParts parts, QObject* parent)
    : QObject(parent), m_settings(parts.settings), m_openAIKey(parts.openAIKey), m_permissions(parts.permissions),
      m_hardwareProfiler(parts.hardwareProfiler), m_updateState(parts.updateState), m_clock(parts.clock),
      m_relauncher(parts.relauncher), m_toasts(parts.toasts), m_developerLog(parts.developerLog),
      m_analytics(parts.analytics), m_loginItem(parts.loginItem),
      m_services(std::make_unique<AppServices>(parts.settings)), m_projects(std::make_unique<ProjectProfileStore>()),
      m_fileManager(std::make_unique<DesktopFileManager>()),
      m_folderChooser(std::make_unique<SystemFolderChooser>(parts.settings)),
      m_panelDesktops(PlatformFactory::createWindowDesktops()),
      m_quickInsert(std::make_unique<QuickInsertPanelPresenter>(*m_projects, *m_fileManager, m_panelDesktops.get())),
      m_setupGate(std::make_unique<SetupGate>([this] { m_shellWindows->showSetup(); })),
      m_cancelQuestion(std::make_unique<CancelRecordingQuestion>()), m_menuEscapes(std::make_unique<MenuEscapes>())
{
    // "Open Settings" in the microphone alert opens the desktop's sound
    // settings; without any, the permissions service asks for the help
    // window instead (settingsPaneUnavailable below).
    const auto openMicrophoneSettings = [this] {
        m_permissions.openSystemSettingsURL(PermissionsService::kMicrophonePane);
    };
    m_dictationHost = std::make_unique<ShellDictationHost>(m_settings, m_services->clipboard(), m_toasts, m_analytics,
                                                           openMicrophoneSettings);
    m_wiring = m_services->makeDictation(m_openAIKey, *m_dictationHost, m_permissions);
    // The microphone row follows the sound server through the app's one
    // watch of it, the one the recorder's device list follows.
    m_permissions.followSoundServer(m_services->soundServer());
    coordinator().setQuickInsertPanel(m_quickInsert.get());
    // The quick-insert panel and the main window do not cover each other.
    m_quickInsert->setKeepClearOf([this]() -> std::optional<QRect> {
        TrayPopup* mainWindow = m_popup ? m_popup->popup() : nullptr;
        if (!mainWindow || !m_popup->isShown())
            return std::nullopt;
        return mainWindow->frameGeometry();
    });
    // The continue-dictation question of the recording watchers; the dialog
    // belongs to the prompt.
    // On a visible quick-insert panel it is a sheet on the panel.
    m_wiring->continuePrompt().setView(
        new ContinueDictationDialog(m_wiring->continuePrompt(), [this] { return visibleQuickInsertPanel(); }));

    m_trayIcon = std::make_unique<TrayIcon>();
    m_trayIcon->setStateSource([this] { return trayStatus(coordinator()); });
    connect(m_trayIcon.get(), &TrayIcon::leftClicked, this, [this] { trayIconClicked(false); });
    connect(m_trayIcon.get(), &TrayIcon::contextMenuRequested, this, [this] { trayIconClicked(true); });

    m_popup = std::make_unique<TrayPopupPresenter>(*m_setupGate, *this);
    // The main window appearing over a shown quick-insert panel (a recording
    // opens both) moves the panel out of its way.
    connect(m_popup.get(), &TrayPopupPresenter::popupShown, m_quickInsert.get(),
            &QuickInsertPanelPresenter::keepClearOfOtherWindow);
    m_shellWindows = std::make_unique<ShellWindows>(ShellWindowsParts{.settings = m_settings,
                                                                      .setupGate = *m_setupGate,
                                                                      .host = *this,
                                                                      .windows = m_services->windows(),
                                                                      .permissions = m_permissions});

    m_updates = std::make_unique<UpdateController>(m_settings, m_updateState, m_developerLog, m_clock);
    m_updates->setShowDeveloperLogPanel(
        [this] { showDeveloperLogPanel(m_settings.interfaceLanguage(), m_services->clipboard()); });
    m_navigator = std::make_unique<ShellNavigator>(*m_setupGate, *m_shellWindows, *m_popup, *m_updates);
    m_feedback = std::make_unique<AppFeedback>(m_settings, m_openAIKey, m_hardwareProfiler.profile());
    m_navigator->setFeedbackWindows(&m_feedback->windows());
    connect(&m_permissions, &PermissionsService::settingsPaneUnavailable, this,
            [this](const QString&) { m_navigator->showHelp(); });
    m_whatsNewStore = AppPaths::openSettings();
    m_whatsNew = std::make_unique<WhatsNewPresenter>(*m_whatsNewStore, m_settings);
    m_navigator->setShowWhatsNewPreview([this] { m_whatsNew->showManually(); });

    m_hotkeyPolicy = std::make_unique<HotkeyPolicy>(coordinator(), m_wiring->continuePrompt(), m_services->recorder(),
                                                    m_settings, *this);
    m_hotkeyMonitor = std::make_unique<HotkeyMonitorControl>(HotkeyMonitorParts{.actions = *m_hotkeyPolicy,
                                                                                .settings = m_settings,
                                                                                .permissions = m_permissions,
                                                                                .windows = m_services->windowTracker(),
                                                                                .keyStorage = m_openAIKey,
                                                                                .clock = m_clock});
    m_launch = std::make_unique<LaunchSequence>(
        LaunchSequenceParts{.settings = m_settings,
                            .permissions = m_permissions,
                            .clock = m_clock,
                            .setupGate = *m_setupGate,
                            .windows = *m_shellWindows,
                            .hotkeyMonitor = *m_hotkeyMonitor,
                            .recorder = m_services->recorder(),
                            .coordinator = coordinator(),
                            .analytics = m_analytics,
                            .presentWhatsNew = [this] { m_whatsNew->presentIfNeeded(); }});
}

AppDelegate::~AppDelegate()
{
    // The windows go while everything their views show is still there.
    windows().closeAll();
    // The developer log's Copy writes to the services' clipboard.
    closeDeveloperLogPanel();
    delete m_menu.data();
}

WindowHost& AppDelegate::windows()
{
    return m_services->windows();
}

DictationCoordinator& AppDelegate::coordinator()
{
    return m_wiring->coordinator();
}

// ---------------------------------------------------------------- launch

void AppDelegate::start()
{
    if (m_didLaunch)
        return;
    m_didLaunch = true;
    // The app has no window of its own at start and lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    m_launch->startAnalytics();
    m_feedback->startRetryLoop();
    // The projects: loaded, the active one walked, its refresh timer started.
    m_projects->load();
    setTrayIconVisible(m_settings.showInMenuBar());
    m_popup->setUpPopup();
    configureHotkeys();
    if (isSetupDone())
        m_launch->schedulePermissionCheck();
    else
        m_setupGate->showSetup();
    m_launch->scheduleMicrophoneWarmUps();
    m_launch->scheduleWhatsNewCheck();
    m_updates->logUpdateDiagnosticsOnLaunch();
    m_updates->updaterController();
    m_updates->scheduleUpdateChecks();
    subscribe();
}

void AppDelegate::subscribe()
{
    connect(
        &m_settings, &AppSettings::interfaceLanguageChanged, this,
        [this](InterfaceLanguage) { m_trayIcon->setToolTip(text(m_settings, "show_window")); }, Qt::QueuedConnection);
    connect(&coordinator(), &DictationCoordinator::stateChanged, this, &AppDelegate::onDictationStateChanged,
            Qt::QueuedConnection);
    connect(&coordinator(), &DictationCoordinator::isAIFixingChanged, this, &AppDelegate::onDictationStateChanged,
            Qt::QueuedConnection);
    // A press taken shows at once, while its start waits for the sound server.
    connect(
        &coordinator(), &DictationCoordinator::pendingPressChanged, this,
        [this] { m_trayIcon->updateStatusIcon(trayStatus(coordinator())); }, Qt::QueuedConnection);
    // A recording on the system default that the sound server moved to
    // another microphone goes on; the user is told which one it records.
    connect(&services().recorder(), &AudioRecorder::recordingInputMoved, this, [this](const QString& microphone) {
        m_toasts.show(
            localizedString(QStringLiteral("recording_moved_to"), m_settings.interfaceLanguage()).arg(microphone));
    });
    // Published values are delivered once on subscription.
    QTimer::singleShot(0, this, [this] { onDictationStateChanged(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive)
            handleAppDeactivated();
    });
}

void AppDelegate::onDictationStateChanged()
{
    const TranscriptionState& state = coordinator().state();
    m_trayIcon->updateStatusIcon(trayStatus(coordinator()));
    if (state.isRecording()) {
        m_popup->enterRecordingPopupMode();
        return;
    }
    m_popup->exitRecordingPopupMode(coordinator().wasStartedInMainWindow());
    // The recording it asks about has ended (stopped, or its input went
    // away): the question whether to cancel it closes unanswered.
    m_cancelQuestion->dismiss();
}

void AppDelegate::reopen()
{
    showPanel();
}

// ---------------------------------------------------------------- menu actions

// The main window and the panels ask the setup gate themselves.
void AppDelegate::showPanel()
{
    m_popup->showPopup(true);
}

void AppDelegate::showSettings()
{
    m_shellWindows->showSettings(std::nullopt);
}

void AppDelegate::showProjects()
{
    m_shellWindows->showProjects();
}

void AppDelegate::showHelp()
{
    m_setupGate->showUnlessSetupPending([this] { m_navigator->showHelp(); });
}

void AppDelegate::checkForUpdates()
{
    m_updates->checkForUpdatesManually();
}

// ---------------------------------------------------------------- quitting

void AppDelegate::quit()
{
    m_isQuitting = true;
    m_relauncher.clearFlag();
    m_popup->closePopup();
    windows().closeAllForQuit();
    // Modal prompts and alerts end first, then every window closes.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->close();
    }
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void AppDelegate::prepareToQuit()
{
    m_isQuitting = true;
    windows().setQuitting(true);
}

void AppDelegate::aboutToQuit()
{
    m_updates->invalidateHourlyTimer();
    m_relauncher.relaunchIfRequested();
}

void AppDelegate::sessionIsEnding()
{
    m_relauncher.noteSessionEnding();
}

// ---------------------------------------------------------------- tray icon

void AppDelegate::setTrayIconVisible(bool visible)
{
    if (visible) {
        installTrayIcon();
        return;
    }
    if (!m_trayIcon->exists())
        return;
    m_trayIcon->stopStatusSpinner();
    m_popup->closePopup();
    m_trayIcon->remove();
    m_toasts.setAnchorButton(nullptr);
}

bool AppDelegate::installTrayIcon()
{
    if (m_trayIcon->install(text(m_settings, "show_window"))) {
        m_toasts.setAnchorButton(m_trayIcon->systemTrayIcon());
        m_trayIcon->updateStatusIcon(trayStatus(coordinator()));
    }
    return m_trayIcon->exists();
}

QRect AppDelegate::trayIconRect() const
{
    return m_trayIcon->systemTrayIcon() ? m_trayIcon->systemTrayIcon()->geometry() : QRect();
}

bool AppDelegate::isRecording() const
{
    return m_wiring->coordinator().state().isRecording();
}

QWidget* AppDelegate::makeMainContent()
{
    return qrv::makeMainContent(MainContentParts{.settings = m_settings,
                                                 .openAIKey = m_openAIKey,
                                                 .services = *m_services,
                                                 .dictation = *m_wiring,
                                                 .permissions = m_permissions,
                                                 .updateState = m_updateState,
                                                 .hardwareProfile = m_hardwareProfiler.profile(),
                                                 .toasts = m_toasts,
                                                 .navigator = *m_navigator});
}

void AppDelegate::trayIconClicked(bool contextClick)
{
    if (contextClick) {
        if (coordinator().state().isRecording() || !m_trayIcon->exists())
            return;
        QMenu* menu = buildTrayMenu();
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        const QRect anchor = m_trayIcon->systemTrayIcon()->geometry();
        menu->popup(anchor.isEmpty() ? QCursor::pos() : anchor.bottomLeft());
        return;
    }
    m_setupGate->showUnlessSetupPending([this] {
        m_shellWindows->closeSettings();
        m_popup->togglePopup();
    });
}

QMenu* AppDelegate::buildTrayMenu()
{
    delete m_menu.data();
    auto* menu = new QMenu;
    menu->setObjectName(QStringLiteral("qrv-status-menu"));
    const bool setupDone = isSetupDone();
    auto add = [&](const char* key, void (AppDelegate::*action)(), bool enabled, const QKeySequence& shortcut = {}) {
        QAction* item = menu->addAction(text(m_settings, key));
        item->setObjectName(QString::fromLatin1(key));
        item->setToolTip(item->text());
        item->setEnabled(enabled);
        if (!shortcut.isEmpty())
            item->setShortcut(shortcut);
        // Queued: the action runs after the menu has closed.
        connect(item, &QAction::triggered, this, action, Qt::QueuedConnection);
    };
    add("check_for_updates", &AppDelegate::checkForUpdates, true);
    menu->addSeparator();
    add("show_window", &AppDelegate::showPanel, setupDone);
    add("settings", &AppDelegate::showSettings, setupDone, QKeySequence(QStringLiteral("Ctrl+,")));
    add("projects", &AppDelegate::showProjects, setupDone);
    add("help", &AppDelegate::showHelp, setupDone);
    menu->addSeparator();
    add("quit", &AppDelegate::quit, true, QKeySequence(QStringLiteral("Ctrl+Q")));
    m_menu = menu;
    return menu;
}

// ---------------------------------------------------------------- windows

void AppDelegate::closeMainWindow()
{
    m_popup->closePopup();
}

void AppDelegate::showMainWindowActivating()
{
    m_popup->showPopup(true);
}

void AppDelegate::closeQuickInsertPanel()
{
    m_quickInsert->close();
}

void AppDelegate::declinePendingContinuePrompt()
{
    m_wiring->continuePrompt().resolve(false); // no answer pending while setup runs
}

void AppDelegate::refreshPermissions()
{
    m_permissions.refresh();
}

void AppDelegate::schedulePermissionCheck()
{
    m_launch->schedulePermissionCheck();
}

QWidget* AppDelegate::makeSettingsView(SettingsPage page, std::function<void()> close)
{
    return makeSettingsContent(SettingsContentParts{.settings = m_settings,
                                                    .openAIKey = m_openAIKey,
                                                    .services = *m_services,
                                                    .updateState = m_updateState,
                                                    .hardwareProfile = m_hardwareProfiler.profile(),
                                                    .navigator = *m_navigator,
                                                    .windows = *m_shellWindows,
                                                    .permissions = m_permissions,
                                                    .analytics = m_analytics,
                                                    .loginItem = m_loginItem,
                                                    .quickInsert = m_quickInsert.get()},
                               page, std::move(close));
}

QWidget* AppDelegate::makeProjectsView()
{
    return new ProjectsView(ProjectsView::Parts{.settings = m_settings,
                                                .store = *m_projects,
                                                .fileManager = *m_fileManager,
                                                .folderChooser = *m_folderChooser});
}

QWidget* AppDelegate::makeSetupView(std::function<void()> onDone)
{
    return new FirstRunSetupView(
        FirstRunSetupParts{.settings = m_settings,
                           .permissions = m_permissions,
                           .whisperModels = m_services->whisperModels(),
                           .whisperService = m_services->whisperService(),
                           .translationModels = m_services->translationModels(),
                           .keyStorage = m_openAIKey,
                           .clock = m_clock,
                           .hardwareProfile = [profiler = &m_hardwareProfiler] { return profiler->profile(); },
                           .openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); },
                           .onDone =
                               [loginItem = m_loginItem, onDone = std::move(onDone)] {
                                   // Launch at login is offered only to a set-up app.
                                   if (loginItem)
                                       loginItem->setupFinished();
                                   if (onDone)
                                       onDone();
                               }});
}

void AppDelegate::handleAppDeactivated()
{
    // Only the main window closes (and not while it shows a recording): the
    // settings and projects windows, and what the user typed there, stay.
    if (!coordinator().state().isRecording())
        m_popup->closePopup();
}

// ---------------------------------------------------------------- hotkeys

void AppDelegate::configureHotkeys()
{
    // Escape and the clipboard hotkey may be swallowed only while recording.
    connect(&coordinator(), &DictationCoordinator::stateChanged, m_hotkeyMonitor.get(),
            &HotkeyMonitorControl::refreshSwallowableKeys);
    // Typed keys go to the quick-insert search while its panel shows during
    // a recording; otherwise the keyboard is left alone.
    const auto followSearch = [this] {
        if (HotkeyManager* manager = m_hotkeyMonitor->manager())
            manager->setProjectSearchTakesKeys(m_quickInsert->isShowing() && coordinator().state().isRecording());
    };
    connect(&coordinator(), &DictationCoordinator::stateChanged, this, followSearch);
    connect(m_quickInsert.get(), &QuickInsertPanelPresenter::showingChanged, this, followSearch);
    connect(m_hotkeyMonitor.get(), &HotkeyMonitorControl::permissionsGranted, this,
            [this] { m_shellWindows->closePermissions(); });
    m_hotkeyMonitor->begin(PlatformFactory::createKeyEventSource());
}

bool AppDelegate::isSetupDone() const
{
    return m_setupGate->isSetupDone();
}

bool AppDelegate::isSetupWindowOpen() const
{
    return m_services->windows().isShown(AppWindow::setup);
}

void AppDelegate::showSetup()
{
    m_setupGate->showSetup();
}

void AppDelegate::showMainWindowWithoutFocus()
{
    m_popup->showPopup(false);
}

bool AppDelegate::hideAllWindows()
{
    QWidget* developerLog = developerLogPanel();
    const bool developerLogShown = developerLog && developerLog->isVisible();
    if (!m_popup->isShown() && !m_shellWindows->isAnyClosableWindowShown() && !developerLogShown)
        return false;
    m_quickInsert->close();
    if (developerLog)
        developerLog->close();
    m_popup->closePopup();
    m_shellWindows->closeSettings();
    m_shellWindows->closeProjects();
    m_shellWindows->closePermissions();
    m_wiring->continuePrompt().resolve(false); // a pending question to go on is answered: stop
    return true;
}

bool AppDelegate::isEscapeForAnOpenMenu()
{
    return m_menuEscapes->takesEscape();
}

QWidget* AppDelegate::visibleQuickInsertPanel() const
{
    QWidget* panel = m_quickInsert->window();
    return panel && panel->isVisible() ? panel : nullptr;
}

void AppDelegate::askToCancelRecording(std::function<void(CancelRecordingAnswer)> answered)
{
    m_cancelQuestion->ask(m_settings.interfaceLanguage(), visibleQuickInsertPanel(), std::move(answered));
}

bool AppDelegate::dismissCancelQuestion()
{
    return m_cancelQuestion->dismiss();
}

} // namespace qrv

#include "moc_AppDelegate.cpp"
