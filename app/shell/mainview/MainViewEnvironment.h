// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "shell/mainview/LocalModelCatalog.h"
#include "shell/mainview/MainViewDialogs.h"
#include "shell/mainview/TranscriptionRework.h"
#include "shell/mainview/UtilityWindowHost.h"
#include "widgets/DelayedWork.h"

#include <QString>

#include <functional>

namespace qrv {

class AppSettings;
class DictationCoordinator;
class AudioRecorder;
class Clipboard;
class PermissionsService;
class TranscriptionHistoryStore;

// Names of the app's notifications that the main window posts.
namespace MainViewNotification {
inline const QString showSettings = QStringLiteral("QuorvellantisShowSettings");
inline const QString showProjects = QStringLiteral("QuorvellantisShowProjects");
inline const QString checkForUpdates = QStringLiteral("QuorvellantisCheckForUpdates");
} // namespace MainViewNotification

// Everything the main window works with, handed in by the app shell. Every
// reference outlives the view; the pointers may be null (no permission
// checks, a flat waveform, the desktop's clipboard).
struct MainViewEnvironment {
    MainViewEnvironment(AppSettings& settings, DictationCoordinator& viewModel, TranscriptionHistoryStore& historyStore,
                        LocalModelCatalog& localModels, TranscriptionRework& rework, UtilityWindowHost& windows,
                        MainViewDialogs& dialogs)
        : settings(settings), viewModel(viewModel), historyStore(historyStore), localModels(localModels),
          rework(rework), windows(windows), dialogs(dialogs)
    {
    }

    AppSettings& settings;
    DictationCoordinator& viewModel;
    TranscriptionHistoryStore& historyStore;
    LocalModelCatalog& localModels;
    TranscriptionRework& rework;
    UtilityWindowHost& windows;
    MainViewDialogs& dialogs;
    PermissionsService* permissions = nullptr;
    AudioRecorder* recorder = nullptr; // the live levels of the waveform
    Clipboard* clipboard = nullptr;    // where the click-to-copy text goes
    HardwareProfile hardwareProfile;
    RunAfter runAfter = timerRunAfter();

    // The app's notifications (name, object; the object may be empty). Unset
    // posts nothing.
    std::function<void(const QString& name, const QString& object)> postNotification;
};

} // namespace qrv
