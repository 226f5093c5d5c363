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

class AppNavigator;
class AppSettings;
class DictationCoordinator;
class OpenAIKeyStorage;
class AudioRecorder;
class Clipboard;
class PermissionsService;
class TranscriptionHistoryStore;

// Everything the main window works with, handed in by the app shell. Every
// reference outlives the view; the pointers may be null (no permission
// checks, a flat waveform, the desktop's clipboard, no key to follow).
struct MainViewEnvironment {
    MainViewEnvironment(AppSettings& settings, DictationCoordinator& viewModel, TranscriptionHistoryStore& historyStore,
                        AppNavigator& navigator, LocalModelCatalog& localModels, TranscriptionRework& rework,
                        UtilityWindowHost& windows, MainViewDialogs& dialogs)
        : settings(settings), viewModel(viewModel), historyStore(historyStore), navigator(navigator),
          localModels(localModels), rework(rework), windows(windows), dialogs(dialogs)
    {}

    AppSettings& settings;
    DictationCoordinator& viewModel;
    TranscriptionHistoryStore& historyStore;
    // The app's other windows (settings, projects, the update check).
    AppNavigator& navigator;
    LocalModelCatalog& localModels;
    TranscriptionRework& rework;
    UtilityWindowHost& windows;
    MainViewDialogs& dialogs;
    PermissionsService* permissions = nullptr;
    AudioRecorder* recorder = nullptr;     // the live levels of the waveform
    Clipboard* clipboard = nullptr;        // where the click-to-copy text goes
    OpenAIKeyStorage* openAIKey = nullptr; // the view redraws when the key comes or goes
    HardwareProfile hardwareProfile;
    RunAfter runAfter = timerRunAfter();
};

} // namespace qrv
