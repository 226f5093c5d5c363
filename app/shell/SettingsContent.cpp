// SPDX-License-Identifier: MIT
#include "shell/SettingsContent.h"

#include "capture/HardwareProfile.h"
#include "core/ServiceEndpoints.h"
#include "dictation/DictationWiring.h"
#include "processing/TranscriptionFilterStore.h"
#include "settings_ui/SettingsView.h"
#include "shell/PanelController.h"
#include "shell/ShellNavigator.h"
#include "shell/UpdateState.h"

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
    auto* settingsView = new SettingsView(std::move(view), initialPage, std::move(close));
    settingsView->setUpdateAvailable(parts.updateState.isUpdateAvailable());
    QObject::connect(&parts.updateState, &UpdateState::isUpdateAvailableChanged, settingsView,
                     &SettingsView::setUpdateAvailable);
    QObject::connect(&parts.panels, &PanelController::navigateSettings, settingsView, &SettingsView::navigate);
    return settingsView;
}

} // namespace qrv
