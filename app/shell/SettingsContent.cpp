// SPDX-License-Identifier: MIT
#include "shell/SettingsContent.h"

#include "capture/HardwareProfile.h"
#include "core/AppSettings.h"
#include "core/ServiceEndpoints.h"
#include "dictation/DictationWiring.h"
#include "platform/DesktopEntryIcon.h"
#include "platform/PlatformFactory.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings_ui/SettingsView.h"
#include "shell/PanelController.h"
#include "shell/ShellNavigator.h"
#include "shell/UpdateState.h"
#include "shell/mainview/DeveloperLogView.h"

#include <QDesktopServices>
#include <QUrl>

namespace qrv {

QWidget* makeSettingsContent(const SettingsContentParts& parts, const QString& initialPage, std::function<void()> close)
{
    SettingsViewParts view{parts.settings,
                           parts.openAIKey,
                           parts.wiring.whisperModels(),
                           parts.wiring.whisperService(),
                           parts.wiring.localTranslationService(),
                           parts.history,
                           TranscriptionFilterStore::shared(),
                           parts.navigator,
                           parts.hardwareProfile};
    view.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    view.website = ServiceEndpoints::productWebsiteUrl().toString();
    std::shared_ptr<RunningApplications> running = PlatformFactory::createRunningApplications();
    view.runningApplications = [running] { return running->list(); };
    view.applicationIcon = [](const QString& appId) { return desktopEntryIcon(appId, 20); };
    view.showDeveloperLog = [&settings = parts.settings] { showDeveloperLogPanel(settings.interfaceLanguage()); };
    view.loginItem = parts.loginItem;
    view.sounds = &parts.wiring.sounds();
    view.permissions = &parts.permissions;
    view.analytics = parts.analytics;
    view.recorder = &parts.wiring.recorder();
    view.pinnedFilesPanel = parts.quickInsert;
    auto* settingsView = new SettingsView(std::move(view), initialPage, std::move(close));
    settingsView->setUpdateAvailable(parts.updateState.isUpdateAvailable());
    QObject::connect(&parts.updateState, &UpdateState::isUpdateAvailableChanged, settingsView,
                     &SettingsView::setUpdateAvailable);
    QObject::connect(&parts.panels, &PanelController::navigateSettings, settingsView, &SettingsView::navigate);
    return settingsView;
}

} // namespace qrv
