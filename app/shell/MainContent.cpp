// SPDX-License-Identifier: MIT
#include "shell/MainContent.h"

#include "capture/AudioRecorder.h"
#include "capture/HardwareProfiler.h"
#include "capture/LocalWhisperService.h"
#include "capture/WhisperModelStore.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationWiring.h"
#include "dictation/HistoryActions.h"
#include "dictation/PermissionsService.h"
#include "history/TranscriptionHistoryStore.h"
#include "platform/SystemClipboard.h"
#include "shell/AppDelegate.h"
#include "shell/AppNotifications.h"
#include "shell/TrayPopup.h"
#include "shell/PlaceholderView.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/mainview/ContentView.h"

#include <QHash>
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

// The help, permissions, key-help and feedback windows are not part of this version:
// their ids open a window that says so.
class UtilityWindows final {
public:
    void present(AppSettings& settings, const QString& id, std::function<void()> onClose)
    {
        if (QPointer<QWidget> open = m_windows.value(id); open) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        const auto language = settings.interfaceLanguage();
        auto* window = new PlaceholderView(localizedString(QStringLiteral("shell.placeholder.window_title"), language),
                                           localizedString(QStringLiteral("shell.placeholder.window"), language));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Quorvellantis"));
        window->resize(500, 320);
        QObject::connect(window, &QObject::destroyed, [onClose = std::move(onClose)] {
            if (onClose)
                onClose();
        });
        m_windows.insert(id, window);
        window->show();
        window->activateWindow();
    }

    void close(const QString& id)
    {
        if (QPointer<QWidget> open = m_windows.take(id); open)
            open->close();
    }

private:
    QHash<QString, QPointer<QWidget>> m_windows;
};

} // namespace

QWidget* makeMainContent(AppDelegate& delegate)
{
    DictationCoordinator& model = delegate.coordinator();
    AppSettings& settings = delegate.settings();
    MainViewEnvironment environment(settings, model, TranscriptionHistoryStore::shared());
    environment.permissions = &delegate.permissions();
    environment.recorder = &delegate.wiring().recorder();
    static auto* clipboard = new SystemClipboard; // lives for the process
    environment.clipboard = clipboard;
    environment.hardwareProfile = HardwareProfiler::shared().profile();
    environment.postNotification = [](const QString& name, const QString& object) {
        AppNotifications& hub = AppNotifications::shared();
        if (name == QLatin1String("QuorvellantisShowSettings"))
            emit hub.showSettings(object.isEmpty() ? std::nullopt : std::optional<QString>(object));
        else if (name == QLatin1String("QuorvellantisShowProjects"))
            emit hub.showProjects();
        else if (name == QLatin1String("QuorvellantisCheckForUpdates"))
            emit hub.checkForUpdates();
        else if (name == QLatin1String("QuorvellantisShowPanel"))
            emit hub.showPanel();
    };
    environment.showToast = [](const QString& message) { ToastPresenter::shared().show(message); };
    // The local models as the model store last published them; the view
    // redraws on the store's changes, which the coordinator relays.
    WhisperModelStore& whisperModels = delegate.wiring().whisperModels();
    LocalWhisperService& whisper = delegate.wiring().whisperService();
    environment.localModelStatus = [&whisperModels](const QString& modelId) {
        const LocalWhisperModelState state = whisperModels.modelState(modelId);
        LocalModelStatus status;
        status.installed = state.kind() == LocalWhisperModelState::Kind::installed;
        if (state.kind() == LocalWhisperModelState::Kind::downloading)
            status.downloadProgress = state.progress();
        return status;
    };
    environment.selectLocalModel = [&whisper](const QString& modelId) { whisper.selectModel(modelId); };

    HistoryActions* actions = &delegate.wiring().historyActions();
    QObject::connect(actions, &HistoryActions::showPanelRequested, &delegate, [&delegate] { delegate.showPopover(true); });
    environment.retryTranscription = [actions, &model](const TranscriptionHistoryItem& item, std::function<void()> done) {
        actions->retryTranscription(item);
        const QUuid id = item.id;
        whenFinished(model, [actions, id] { return !actions->isRetrying(id); }, std::move(done));
    };
    environment.improveTranscription = [actions, &model](const TranscriptionHistoryItem& item,
                                                         std::function<void()> done) {
        actions->improveTranscription(item);
        whenFinished(model, [&model] { return !model.isAIFixing(); }, std::move(done));
    };

    auto windows = std::make_shared<UtilityWindows>();
    environment.presentUtilityWindow = [windows, &settings](const QString& id, std::function<void()> onClose) {
        windows->present(settings, id, std::move(onClose));
    };
    environment.closeUtilityWindow = [windows](const QString& id) { windows->close(id); };
    // The feedback form is not part of this version either.
    environment.openRecognitionFeedback = [windows, &settings](const TranscriptionHistoryItem&) {
        windows->present(settings, QStringLiteral("feedback"), {});
    };
    environment.closeFeedbackWindow = [windows] { windows->close(QStringLiteral("feedback")); };

    auto* content = new ContentView(std::move(environment));
    content->setObjectName(QStringLiteral("qrv-main-content"));
    content->setFixedSize(TrayPopup::kWidth, TrayPopup::kHeight);
    content->environment().chooseSaveFile = dialogSaveFileChooser(content);
    content->environment().showFileError = messageBoxFileError(content);
    content->environment().confirm = messageBoxConfirmation();

    // The notifications the main view answers, and the update badge.
    AppNotifications& hub = AppNotifications::shared();
    QObject::connect(&hub, &AppNotifications::showHelp, content, &ContentView::onShowHelp, Qt::QueuedConnection);
    QObject::connect(&hub, &AppNotifications::repeatMainOnboarding, content, &ContentView::onRepeatMainOnboarding,
                     Qt::QueuedConnection);
    UpdateState& updates = delegate.updateState();
    content->setUpdateAvailable(updates.isUpdateAvailable());
    QObject::connect(&updates, &UpdateState::isUpdateAvailableChanged, content, &ContentView::setUpdateAvailable);
    return content;
}

} // namespace qrv
