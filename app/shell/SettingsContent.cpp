// SPDX-License-Identifier: MIT
#include "shell/SettingsContent.h"

#include "capture/HardwareProfile.h"
#include "core/AppSettings.h"
#include "core/ServiceEndpoints.h"
#include "platform/DesktopEntryIcon.h"
#include "platform/PlatformFactory.h"
#include "settings/ui/SettingsView.h"
#include "shell/AppServices.h"
#include "shell/ShellNavigator.h"
#include "shell/ShellWindows.h"
#include "shell/UpdateState.h"
#include "shell/mainview/DeveloperLogView.h"

#include <QDesktopServices>
#include <QUrl>

namespace qrv {

QWidget* makeSettingsContent(const SettingsContentParts& parts, SettingsPage page, std::function<void()> close)
{
    std::shared_ptr<RunningApplications> running = PlatformFactory::createRunningApplications();
    SettingsViewParts view{
        .settings = parts.settings,
        .openAIKey = parts.openAIKey,
        .whisperModels = parts.services.whisperModels(),
        .whisperService = parts.services.whisperService(),
        .translation = parts.services.translationModels(),
        .history = parts.services.history(),
        .rules = parts.services.filters(),
        .navigator = parts.navigator,
        .recorder = parts.services.recorder(),
        .profile = parts.hardwareProfile,
        .website = ServiceEndpoints::productWebsiteUrl().toString(),
        .runningApplications = [running] { return running->list(); },
        .applicationIcon = [](const QString& appId) { return desktopEntryIcon(appId, 20); },
        .loginItem = parts.loginItem,
        .sounds = &parts.services.sounds(),
        .permissions = &parts.permissions,
        .analytics = parts.analytics,
        .pinnedFilesPanel = parts.quickInsert,
    };
    auto* settingsView = new SettingsView(std::move(view), page);
    QObject::connect(settingsView, &SettingsView::closeRequested, settingsView, std::move(close));
    QObject::connect(settingsView, &SettingsView::websiteRequested, settingsView,
                     [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
    QObject::connect(settingsView, &SettingsView::developerLogRequested, settingsView,
                     [&settings = parts.settings, &clipboard = parts.services.clipboard()] {
                         showDeveloperLogPanel(settings.interfaceLanguage(), clipboard);
                     });
    settingsView->setUpdateAvailable(parts.updateState.isUpdateAvailable());
    QObject::connect(&parts.updateState, &UpdateState::isUpdateAvailableChanged, settingsView,
                     &SettingsView::setUpdateAvailable);
    QObject::connect(&parts.windows, &ShellWindows::navigateSettings, settingsView, &SettingsView::selectPage);
    // Developer mode switched off, or everything reset, takes the developer
    // log away with it.
    QObject::connect(&parts.settings, &AppSettings::developerModeEnabledChanged, settingsView, [](bool on) {
        if (!on)
            closeDeveloperLogPanel();
    });
    QObject::connect(settingsView, &SettingsView::resettingAllSettings, settingsView, [] { closeDeveloperLogPanel(); });
    return settingsView;
}

} // namespace qrv
