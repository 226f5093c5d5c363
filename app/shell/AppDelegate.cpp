// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "capture/AudioRecorder.h"
#include "capture/HardwareProfiler.h"
#include "core/AnalyticsService.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationClock.h"
#include "dictation/DictationWiring.h"
#include "dictation/HotkeyManager.h"
#include "dictation/PermissionsService.h"
#include "dictation/ui/ContinueDictationDialog.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/KeyEventSource.h"
#include "platform/PlatformFactory.h"
#include "shell/AppNotifications.h"
#include "shell/LaunchSequence.h"
#include "shell/MainContent.h"
#include "shell/PanelController.h"
#include "shell/PanelWindow.h"
#include "shell/PopoverPresenter.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ShellDictationHost.h"
#include "shell/ShellLog.h"
#include "shell/TrayIcon.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateController.h"
#include "shell/UpdateState.h"
#include "shell/mainview/DeveloperLogView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

namespace qrv {

// The global hotkey monitor over the session's key events.
struct HotkeyWiring {
    std::unique_ptr<KeyEventSource> source;
    std::unique_ptr<HotkeyManager> manager;
};

namespace {
QString text(const AppSettings& settings, const char* key)
{
    return localizedString(QString::fromLatin1(key), settings.interfaceLanguage());
}

// Runs `work` on a later turn of the main event loop unless `context` is gone
// (the hotkey actions never run inside the key handler).
void runSoon(QObject* context, std::function<void()> work)
{
    QTimer::singleShot(0, context, std::move(work));
}
} // namespace

AppDelegate::AppDelegate(AppDelegateParts parts, QObject* parent)
    : QObject(parent)
    , m_settings(parts.settings)
    , m_openAIKey(parts.openAIKey)
    , m_permissions(parts.permissions)
    , m_hardwareProfiler(parts.hardwareProfiler)
    , m_updateState(parts.updateState)
    , m_clock(parts.clock)
    , m_relauncher(parts.relauncher)
    , m_analytics(parts.analytics)
{
    m_dictationHost = std::make_unique<ShellDictationHost>(m_settings, m_analytics);
    m_wiring = std::make_unique<DictationWiring>(m_settings, m_openAIKey, *m_dictationHost, m_permissions);
    // The continue-dictation question of the recording watchers; the dialog
    // belongs to the prompt.
    m_wiring->continuePrompt().setView(new ContinueDictationDialog(m_wiring->continuePrompt()));

    m_trayIcon = std::make_unique<TrayIcon>();
    m_trayIcon->setStateSource([this] {
        return std::pair<TranscriptionState, bool>{coordinator().state(), coordinator().isAIFixing()};
    });
    connect(m_trayIcon.get(), &TrayIcon::leftClicked, this, [this] { trayIconClicked(false); });
    connect(m_trayIcon.get(), &TrayIcon::contextMenuRequested, this, [this] { trayIconClicked(true); });

    PopoverPresenter::Hooks popoverHooks;
    popoverHooks.isSetupDone = &AppDelegate::isSetupDone;
    popoverHooks.showSetupPanel = [this] { showSetupPanel(); };
    popoverHooks.installTrayIcon = [this] {
        installTrayIcon();
        return m_trayIcon->exists();
    };
    popoverHooks.anchorRect = [this] {
        return m_trayIcon->systemTrayIcon() ? m_trayIcon->systemTrayIcon()->geometry() : QRect();
    };
    popoverHooks.isRecording = [this] { return coordinator().state().isRecording(); };
    popoverHooks.makeContent = [this] { return makeMainContent(*this); };
    m_popover = std::make_unique<PopoverPresenter>(popoverHooks);

    PanelController::Hooks panelHooks;
    panelHooks.isSetupDone = &AppDelegate::isSetupDone;
    panelHooks.isQuitting = [this] { return m_isQuitting; };
    panelHooks.closePopover = [this] { m_popover->closePopover(); };
    panelHooks.showPopoverActivating = [this] { showPopover(true); };
    panelHooks.refreshPermissions = [this] { m_permissions.refresh(); };
    panelHooks.schedulePermissionCheck = [this] { m_launch->schedulePermissionCheck(); };
    m_panels = std::make_unique<PanelController>(m_settings, panelHooks);

    m_updates = std::make_unique<UpdateController>(m_settings, m_updateState, DeveloperLogStore::shared(), m_clock);
    m_updates->setShowDeveloperLogPanel([this] { showDeveloperLogPanel(m_settings.interfaceLanguage()); });
    m_launch = std::make_unique<LaunchSequence>(*this);
}

AppDelegate::~AppDelegate()
{
    delete m_menu.data();
    delete m_cancelRecordingConfirmation.data();
}

DictationCoordinator& AppDelegate::coordinator()
{
    return m_wiring->coordinator();
}

bool AppDelegate::isSetupDone()
{
    return SetupGate::isSetupDone();
}

// ---------------------------------------------------------------- launch

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_didLaunch)
        return;
    m_didLaunch = true;
    // The app has no window of its own at start and lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    m_launch->startAnalytics();
    setTrayIconVisible(m_settings.showInMenuBar());
    m_popover->setupPopover();
    configureHotkeys();
    if (!isSetupDone())
        showSetupPanel();
    else
        m_launch->schedulePermissionCheck();
    m_launch->scheduleMicrophoneWarmUps();
    m_launch->scheduleWhatsNewCheck();
    m_updates->logUpdateDiagnosticsOnLaunch();
    m_updates->updaterController();
    m_updates->scheduleUpdateChecks();
    subscribe();
    observeNotifications();
}

void AppDelegate::subscribe()
{
    connect(&m_settings, &AppSettings::interfaceLanguageChanged, this,
            [this](InterfaceLanguage) { m_trayIcon->setToolTip(text(m_settings, "show_window")); },
            Qt::QueuedConnection);
    connect(&coordinator(), &DictationCoordinator::stateChanged, this, &AppDelegate::onDictationStateChanged,
            Qt::QueuedConnection);
    connect(&coordinator(), &DictationCoordinator::isAIFixingChanged, this, &AppDelegate::onDictationStateChanged,
            Qt::QueuedConnection);
    // Published values are delivered once on subscription.
    QTimer::singleShot(0, this, [this] { onDictationStateChanged(); });
}

void AppDelegate::onDictationStateChanged()
{
    const TranscriptionState& state = coordinator().state();
    m_trayIcon->updateStatusIcon(state, coordinator().isAIFixing());
    if (state.isRecording())
        m_popover->enterRecordingPopoverMode();
    else
        m_popover->exitRecordingPopoverMode();
}

void AppDelegate::observeNotifications()
{
    AppNotifications& hub = AppNotifications::shared();
    connect(&hub, &AppNotifications::showSettings, this,
            [this](const std::optional<QString>& page) { showSettingsPanel(page); }, Qt::QueuedConnection);
    connect(&hub, &AppNotifications::showPanel, this, [this] { showPopover(true); }, Qt::QueuedConnection);
    connect(&hub, &AppNotifications::closeSettings, this, [this] { m_panels->dropSettingsPanel(); },
            Qt::QueuedConnection);
    connect(&hub, &AppNotifications::repeatMainOnboarding, this,
            [this] {
                m_panels->dropSettingsPanel();
                showPopover(true);
            },
            Qt::QueuedConnection);
    connect(&hub, &AppNotifications::showProjects, this, [this] { showProjectsPanel(); }, Qt::QueuedConnection);
    connect(&hub, &AppNotifications::showSetupWizard, this, [this] { m_panels->showSetupPanel(); },
            Qt::QueuedConnection);
    connect(&hub, &AppNotifications::checkForUpdates, this, [this] { m_updates->checkForUpdatesManually(); },
            Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive)
            handleDidResignActive();
    });
}

void AppDelegate::applicationShouldHandleReopen()
{
    if (!isSetupDone())
        showSetupPanel();
    else
        showPopover(true);
}

// ---------------------------------------------------------------- menu actions

void AppDelegate::showPanel()
{
    if (!isSetupDone())
        showSetupPanel();
    else
        showPopover(true);
}

void AppDelegate::showSettings()
{
    if (!isSetupDone())
        showSetupPanel();
    else
        showSettingsPanel(std::nullopt);
}

void AppDelegate::showProjects()
{
    if (!isSetupDone())
        showSetupPanel();
    else
        showProjectsPanel();
}

void AppDelegate::showHelp()
{
    if (!isSetupDone()) {
        showSetupPanel();
        return;
    }
    emit AppNotifications::shared().showHelp();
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
    m_popover->closePopover();
    m_panels->closeAllForQuit();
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

void AppDelegate::applicationShouldTerminate()
{
    m_isQuitting = true;
}

void AppDelegate::applicationWillTerminate()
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
    m_popover->closePopover();
    m_trayIcon->remove();
    ToastPresenter::shared().setAnchorButton(nullptr);
}

void AppDelegate::installTrayIcon()
{
    if (!m_trayIcon->install(text(m_settings, "show_window")))
        return;
    ToastPresenter::shared().setAnchorButton(m_trayIcon->systemTrayIcon());
    m_trayIcon->updateStatusIcon(coordinator().state(), coordinator().isAIFixing());
}

void AppDelegate::trayIconClicked(bool contextClick)
{
    if (contextClick) {
        if (coordinator().state().isRecording() || !m_trayIcon->exists())
            return;
        QMenu* menu = buildStatusMenu();
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        const QRect anchor = m_trayIcon->systemTrayIcon()->geometry();
        menu->popup(anchor.isEmpty() ? QCursor::pos() : anchor.bottomLeft());
        return;
    }
    if (!isSetupDone()) {
        showSetupPanel();
        return;
    }
    m_panels->dropSettingsPanel();
    togglePopover();
}

QMenu* AppDelegate::buildStatusMenu()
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

void AppDelegate::showSetupPanel()
{
    m_wiring->continuePrompt().resolve(false); // no answer pending while setup runs
    m_panels->showSetupPanel();
}

void AppDelegate::showSettingsPanel(const std::optional<QString>& tab)
{
    m_panels->showSettingsPanel(tab);
}

void AppDelegate::showProjectsPanel()
{
    m_panels->showProjectsPanel();
}

void AppDelegate::showPermissionsPanel()
{
    m_panels->showPermissionsPanel();
}

void AppDelegate::showPopover(bool activate)
{
    m_popover->showPopover(activate);
}

void AppDelegate::togglePopover()
{
    m_popover->togglePopover();
}

void AppDelegate::handleDidResignActive()
{
    // Only the main window closes (and not while it shows a recording): the
    // settings and projects windows, and what the user typed there, stay.
    if (!coordinator().state().isRecording())
        m_popover->closePopover();
}

// ---------------------------------------------------------------- hotkeys

void AppDelegate::configureHotkeys()
{
    m_hotkeys = std::make_unique<HotkeyWiring>();
    m_hotkeys->source = PlatformFactory::createKeyEventSource();
    if (m_hotkeys->source) {
        m_hotkeys->manager = std::make_unique<HotkeyManager>(m_settings, m_permissions, *m_hotkeys->source,
                                                             m_wiring->windows());
        HotkeyManager& manager = *m_hotkeys->manager;
        QPointer<AppDelegate> self(this);
        manager.onStartRecording = [self](const std::optional<ApplicationWindow>& app) {
            if (self)
                self->handleStartRecordingHotkey(app);
        };
        manager.onStopRecording = [self] {
            if (self)
                self->handleStopRecordingHotkey();
        };
        manager.onProjectFileModeHotkey = [self](const std::optional<ApplicationWindow>& app) {
            if (self)
                self->handleProjectFileModeHotkey(app);
        };
        manager.isRecordingBlocked = [self] { return !self || self->isRecordingBlocked(); };
        manager.onBlockedRecordingHotkey = [self] {
            if (self)
                self->handleBlockedRecordingHotkey();
        };
        manager.onEscapePressed = [self] { return self && self->handleEscapeKey(); };
        // This version has no quick-insert panel: its typed search takes no key.
        manager.onProjectSearchKeyDown = [](const KeyEvent&) { return false; };
        manager.isRecordingActive = [self] { return self && self->isRecordingActive(); };
        manager.onClipboardInsertionHotkey = [self] {
            if (self)
                self->handleClipboardInsertionHotkey();
        };
        manager.areHotkeysSuppressed = [self] { return !self || self->areHotkeysSuppressed(); };
        // Escape and the clipboard hotkey may be swallowed only while recording.
        connect(&coordinator(), &DictationCoordinator::stateChanged, this, [this] {
            if (m_hotkeys && m_hotkeys->manager)
                m_hotkeys->manager->refreshSwallowableKeys();
        });
        // The first hotkey after launch must not find the key still being
        // read from the keyring (it would be refused as missing): the monitor
        // starts once the stored key is known.
        OpenAIKeyStorage& keyStorage = m_openAIKey;
        if (keyStorage.isSettled()) {
            QTimer::singleShot(0, this, [this] { startHotkeyMonitor(); });
        } else {
            auto* once = new QObject(this);
            connect(&keyStorage, &OpenAIKeyStorage::settled, once, [this, once] {
                once->deleteLater();
                startHotkeyMonitor();
            }, Qt::QueuedConnection);
        }
    }
    // The monitor runs only while both permissions are granted; follow the pair.
    auto onPermissions = [this] {
        const std::pair<bool, bool> pair{m_permissions.isAccessibilityGranted(),
                                         m_permissions.isInputMonitoringGranted()};
        if (m_lastPermissionPair == pair)
            return;
        m_lastPermissionPair = pair;
        handlePermissionChange(pair.first, pair.second);
    };
    connect(&m_permissions, &PermissionsService::accessibilityGrantedChanged, this, onPermissions,
            Qt::QueuedConnection);
    connect(&m_permissions, &PermissionsService::inputMonitoringGrantedChanged, this, onPermissions,
            Qt::QueuedConnection);
    QTimer::singleShot(0, this, onPermissions);
}

void AppDelegate::startHotkeyMonitor()
{
    if (!m_hotkeys || !m_hotkeys->manager || !m_openAIKey.isSettled())
        return;
    const bool wasWatching = m_hotkeys->manager->isWatching();
    if (wasWatching)
        return; // already watching: nothing to re-enable
    m_hotkeys->manager->start();
    const bool watching = m_hotkeys->manager->isWatching();
    if (watching && !wasWatching)
        qCInfo(lcShell) << "global hotkeys active";
    else if (!watching)
        qCInfo(lcShell) << "global hotkeys inactive: key events of the session cannot be read";
}

bool AppDelegate::areHotkeysWatching() const
{
    return m_hotkeys && m_hotkeys->manager && m_hotkeys->manager->isWatching();
}

void AppDelegate::handleStartRecordingHotkey(const std::optional<ApplicationWindow>& frontmostApp)
{
    QPointer<AppDelegate> self(this);
    runSoon(this, [self, frontmostApp] {
        if (!self)
            return;
        if (!isSetupDone())
            self->showSetupPanel();
        else
            self->coordinator().startRecordingFromHotkey(frontmostApp);
    });
}

void AppDelegate::handleStopRecordingHotkey()
{
    runSoon(this, [this] {
        if (isSetupDone() && coordinator().state().isRecording())
            coordinator().stopRecording();
    });
}

void AppDelegate::handleProjectFileModeHotkey(const std::optional<ApplicationWindow>& frontmostApp)
{
    runSoon(this, [this, frontmostApp] {
        if (!isSetupDone())
            showSetupPanel();
        else
            coordinator().handleProjectFileHotkey(frontmostApp);
    });
}

bool AppDelegate::isRecordingBlocked() const
{
    return !isSetupDone();
}

void AppDelegate::handleBlockedRecordingHotkey()
{
    runSoon(this, [this] {
        if (!isSetupDone())
            showSetupPanel();
        else
            showPopover(false);
    });
}

bool AppDelegate::isRecordingActive() const
{
    return m_wiring->coordinator().state().isRecording();
}

void AppDelegate::handleClipboardInsertionHotkey()
{
    runSoon(this, [this] {
        if (isSetupDone() && coordinator().state().isRecording())
            coordinator().insertClipboardDuringRecording();
    });
}

bool AppDelegate::areHotkeysSuppressed() const
{
    if (!isSetupDone())
        return true;
    if (m_panels->setupPanel() && m_panels->setupPanel()->isVisible())
        return true;
    return m_settings.isMainOnboardingActive();
}

bool AppDelegate::handleEscapeKey()
{
    if (m_wiring->continuePrompt().isOpen()) {
        DictationCoordinator& model = coordinator();
        m_wiring->continuePrompt().resolve(true); // Escape means: go on dictating
        if (model.state().isRecording() && model.isTemporaryProjectFileMode()) {
            model.setDidUseProjectSearchDuringRecording(true);
            m_wiring->recorder().markVoiceActivity(QDateTime::currentDateTimeUtc());
        }
        return true;
    }
    if (dismissCancelRecordingConfirmation())
        return true;
    DictationCoordinator& model = coordinator();
    if (model.state().isRecording()) {
        const bool confirm = model.isTemporaryProjectFileMode() && model.didUseProjectSearchDuringRecording();
        runSoon(this, [this, confirm] {
            if (confirm)
                confirmCancelRecording();
            else
                coordinator().cancelRecording();
        });
        return true;
    }
    return hideAllWindows();
}

bool AppDelegate::hideAllWindows()
{
    QWidget* developerLog = developerLogPanel();
    const bool developerLogShown = developerLog && developerLog->isVisible();
    if (!m_popover->isShown() && !m_panels->isAnyDroppablePanelVisible() && !developerLogShown)
        return false;
    if (developerLog)
        developerLog->close();
    m_popover->closePopover();
    m_panels->dropSettingsPanel();
    m_panels->dropProjectsPanel();
    m_panels->dropPermissionsPanel();
    return true;
}

void AppDelegate::confirmCancelRecording()
{
    if (!coordinator().state().isRecording() || m_cancelRecordingConfirmation)
        return;
    auto* alert = new QMessageBox(QMessageBox::Warning, text(m_settings, "recording.cancel_confirm_title"),
                                  text(m_settings, "recording.cancel_confirm_title"));
    alert->setInformativeText(text(m_settings, "recording.cancel_confirm_message"));
    QPushButton* keep = alert->addButton(text(m_settings, "recording.continue_dictation"), QMessageBox::RejectRole);
    QPushButton* cancel = alert->addButton(text(m_settings, "recording.cancel_recording"), QMessageBox::DestructiveRole);
    alert->setEscapeButton(keep);
    alert->setDefaultButton(keep);
    alert->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_cancelRecordingConfirmation = alert;
    alert->exec();
    const bool cancelled = alert->clickedButton() == cancel;
    alert->deleteLater();
    if (cancelled)
        coordinator().cancelRecording();
}

bool AppDelegate::dismissCancelRecordingConfirmation()
{
    if (!m_cancelRecordingConfirmation)
        return false;
    QMessageBox* alert = m_cancelRecordingConfirmation;
    m_cancelRecordingConfirmation = nullptr;
    alert->reject(); // the first button: the recording goes on
    return true;
}

void AppDelegate::handlePermissionChange(bool accessibility, bool inputMonitoring)
{
    qCInfo(lcShell).nospace() << "permissions: synthetic input " << (accessibility ? "granted" : "missing")
                              << ", session key events " << (inputMonitoring ? "granted" : "missing");
    HotkeyManager* manager = m_hotkeys ? m_hotkeys->manager.get() : nullptr;
    if (!accessibility) {
        m_hasAutoRequestedInputMonitoring = false;
        if (manager)
            manager->stop();
        return;
    }
    if (inputMonitoring) {
        m_panels->dropPermissionsPanel();
        if (manager)
            QTimer::singleShot(0, this, [this] { startHotkeyMonitor(); });
        return;
    }
    scheduleInputMonitoringRequest(LaunchSequence::kInputMonitoringRequestDelay);
    if (manager)
        manager->stop();
}

void AppDelegate::scheduleInputMonitoringRequest(std::chrono::milliseconds delay)
{
    if (m_hasAutoRequestedInputMonitoring)
        return;
    m_hasAutoRequestedInputMonitoring = true;
    m_clock.runAfter(delay, this, [this] { requestInputMonitoringAccess(); });
}

void AppDelegate::requestInputMonitoringAccess()
{
    m_permissions.refresh();
    if (!m_permissions.isAccessibilityGranted() || m_permissions.isInputMonitoringGranted())
        return;
    m_permissions.requestInputMonitoringPermission();
}

} // namespace qrv
