// SPDX-License-Identifier: MIT
#include "shell/MainContent.h"

#include "capture/AudioRecorder.h"
#include "capture/HardwareProfile.h"
#include "capture/LocalWhisperService.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/ServiceEndpoints.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "dictation/HistoryActions.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "processing/TranslationModelStore.h"
#include "shell/AppServices.h"
#include "shell/AppUtilityWindows.h"
#include "shell/ShellNavigator.h"
#include "shell/ToastPresenter.h"
#include "shell/TrayPopup.h"
#include "shell/UpdateState.h"
#include "shell/WindowHost.h"
#include "shell/mainview/ContentView.h"
#include "shell/mainview/MessageBoxDialogs.h"

#include <QPointer>

namespace qrv {

namespace {

// Calls `done` once `finished()` holds, checking now and on every change of
// the coordinator's state.
void whenFinished(DictationCoordinator& model, std::function<bool()> finished, std::function<void()> done)
{
    if (finished()) {
        done();
        return;
    }
    auto* watcher = new QObject(&model);
    auto check = [watcher, finished, done] {
        if (!finished())
            return;
        watcher->deleteLater();
        done();
    };
    QObject::connect(&model, &DictationCoordinator::stateChanged, watcher, check);
    QObject::connect(&model, &DictationCoordinator::isAIFixingChanged, watcher, check);
    QObject::connect(&model, &DictationCoordinator::currentHistoryItemIDChanged, watcher, check);
}

// The local models as the model store last published them. It says
// `changed` with every change of the models on disk, of the on-device
// engine's readiness and of the local translation models. A chosen model
// goes to the on-device service, which loads it.
class ServiceModelCatalog final : public LocalModelCatalog {
public:
    ServiceModelCatalog(WhisperModelStore& store, LocalWhisperService& whisper, TranslationModelStore& translation)
        : m_store(store), m_whisper(whisper)
    {
        connect(&translation, &TranslationModelStore::changed, this, &LocalModelCatalog::changed);
        for (auto signal : {&WhisperModelStore::modelStatesChanged, &WhisperModelStore::downloadProgressChanged})
            connect(&store, signal, this, &LocalModelCatalog::changed);
        for (auto signal : {&LocalWhisperService::statusChanged, &LocalWhisperService::isReadyChanged})
            connect(&whisper, signal, this, &LocalModelCatalog::changed);
    }

    LocalModelStatus status(const QString& modelId) const override
    {
        const LocalWhisperModelState state = m_store.modelState(modelId);
        LocalModelStatus status;
        status.installed = state.kind() == LocalWhisperModelState::Kind::installed;
        if (state.kind() == LocalWhisperModelState::Kind::downloading)
            status.downloadProgress = state.progress();
        return status;
    }

    void select(const QString& modelId) override { m_whisper.selectModel(modelId); }

private:
    WhisperModelStore& m_store;
    LocalWhisperService& m_whisper;
};

// Retry and improve through the coordinator's history actions: a retry
// says itself when it has ended (also when it fails); an improvement is
// done when the coordinator stops fixing.
class CoordinatorRework final : public TranscriptionRework {
public:
    CoordinatorRework(HistoryActions& actions, DictationCoordinator& model) : m_actions(actions), m_model(model) {}

    void retry(const TranscriptionHistoryItem& item, std::function<void()> done) override
    {
        m_actions.retryTranscription(item, std::move(done));
    }

    std::optional<QString> retryFailure(const QUuid& id) const override { return m_actions.retryFailure(id); }

    void improve(const TranscriptionHistoryItem& item, std::function<void()> done) override
    {
        m_actions.improveTranscription(item);
        DictationCoordinator* model = &m_model;
        whenFinished(
            m_model, [model] { return !model->isAIFixing(); }, std::move(done));
    }

private:
    HistoryActions& m_actions;
    DictationCoordinator& m_model;
};

// What the main window is handed; made before it, then owned by it.
class MainViewServices final : public QObject {
public:
    MainViewServices(AppSettings& settings, AppNavigator& navigator, PermissionsService& permissions,
                     AppServices& services, HistoryActions& actions, DictationCoordinator& model,
                     ToastPresenter& toasts)
        : windows(settings, permissions, services.windows(), navigator, ServiceEndpoints::productWebsiteUrl()),
          models(services.whisperModels(), services.whisperService(), services.translationModels()),
          rework(actions, model), dialogs(toasts, settings)
    {}

    AppUtilityWindows windows;
    ServiceModelCatalog models;
    CoordinatorRework rework;
    MessageBoxDialogs dialogs;
};

} // namespace

QWidget* makeMainContent(const MainContentParts& parts)
{
    DictationCoordinator& model = parts.dictation.coordinator();
    AppSettings& settings = parts.settings;
    HistoryActions* actions = &parts.dictation.historyActions();
    QObject::connect(actions, &HistoryActions::showPanelRequested, &parts.navigator,
                     [&navigator = parts.navigator] { navigator.showMainWindow(); });
    auto* services = new MainViewServices(settings, parts.navigator, parts.permissions, parts.services, *actions, model,
                                          parts.toasts);
    MainViewEnvironment environment(settings, model, parts.services.history(), parts.navigator, services->models,
                                    services->rework, services->windows, services->dialogs);
    environment.permissions = &parts.permissions;
    environment.recorder = &parts.services.recorder();
    environment.clipboard = &parts.services.clipboard();
    environment.openAIKey = &parts.openAIKey;
    environment.hardwareProfile = parts.hardwareProfile;
    auto* content = new ContentView(std::move(environment));
    services->setParent(content);
    content->setObjectName(QStringLiteral("qrv-main-content"));
    content->setFixedSize(TrayPopup::kWidth, TrayPopup::kHeight);

    // The main view shows the help and runs the tour when the navigation
    // asks; the update badge follows the update state.
    parts.navigator.setMainView(content);
    // Utility windows open centred on the main window when no other window
    // of the app is active.
    QPointer<ContentView> mainView(content);
    parts.services.windows().setMainWindowProvider(
        [mainView]() -> QWidget* { return mainView ? mainView->window() : nullptr; });
    // A permission whose desktop settings page cannot be opened is explained
    // by the help window's permission rows.
    QObject::connect(&parts.permissions, &PermissionsService::settingsPaneUnavailable, content,
                     [windows = &services->windows, &navigator = parts.navigator] {
                         windows->revealPermissionsInHelp();
                         navigator.showHelp();
                     });
    UpdateState& updates = parts.updateState;
    content->setUpdateAvailable(updates.isUpdateAvailable());
    QObject::connect(&updates, &UpdateState::isUpdateAvailableChanged, content, &ContentView::setUpdateAvailable);
    return content;
}

} // namespace qrv
