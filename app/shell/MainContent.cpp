// SPDX-License-Identifier: MIT
#include "shell/MainContent.h"

#include "capture/HardwareProfiler.h"
#include "dictation/AppViewModel.h"
#include "dictation/DictationClock.h"
#include "dictation/DictationEngine.h"
#include "history/TranscriptionHistoryStore.h"
#include "shell/AppDelegate.h"
#include "shell/AppNotifications.h"
#include "shell/MainPopover.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "shell/mainview/ContentView.h"

#include <QWidget>

namespace qrv {

QWidget* makeMainContent(AppDelegate& delegate)
{
    DictationEngine& engine = delegate.engine();
    MainViewEnvironment env(delegate.settings(), engine.viewModel(), TranscriptionHistoryStore::shared());
    env.permissions = &delegate.permissions();
    env.recorder = &engine.recorder();
    env.hardwareProfile = HardwareProfiler::shared().profile();
    env.runAfter = [&clock = delegate.clock()](std::chrono::milliseconds delay, QObject* context,
                                               std::function<void()> work) {
        clock.runAfter(delay, context, std::move(work));
    };
    env.postNotification = [](const QString& name, const QString& object) {
        AppNotifications& notifications = AppNotifications::shared();
        if (name == MainViewNotification::showSettings)
            emit notifications.showSettings(object.isEmpty() ? std::nullopt : std::optional<QString>(object));
        else if (name == MainViewNotification::showProjects)
            emit notifications.showProjects();
        else if (name == MainViewNotification::checkForUpdates)
            emit notifications.checkForUpdates();
    };
    env.showToast = [](const QString& message) { ToastPresenter::shared().show(message); };

    auto* view = new ContentView(env);
    view->resize(MainPopover::kWidth, MainPopover::kHeight);
    QObject::connect(&AppNotifications::shared(), &AppNotifications::repeatMainOnboarding, view,
                     &ContentView::onRepeatMainOnboarding);
    QObject::connect(&AppNotifications::shared(), &AppNotifications::showHelp, view, &ContentView::onShowHelp);
    UpdateState& updates = UpdateState::shared();
    view->setUpdateAvailable(updates.isUpdateAvailable());
    QObject::connect(&updates, &UpdateState::isUpdateAvailableChanged, view, &ContentView::setUpdateAvailable);
    return view;
}

} // namespace qrv
