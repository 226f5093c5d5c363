// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "history/TranscriptionHistoryItem.h"
#include "history/ui/RecordingDownload.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QString>

#include <functional>
#include <optional>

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

// Ids of the utility windows the main window opens and closes.
namespace MainViewWindow {
inline const QString help = QStringLiteral("help");
inline const QString permissions = QStringLiteral("permissions-onboarding");
inline const QString openAIKeyHelp = QStringLiteral("openai-key-help");
inline const QString licenseAgreement = QStringLiteral("legal-licenseAgreement");
inline const QString thirdPartyNotices = QStringLiteral("legal-thirdPartyNotices");
} // namespace MainViewWindow

// The download state of a local model as the main window shows it.
struct LocalModelStatus {
    bool installed = false;
    std::optional<double> downloadProgress; // set while downloading
};

// Everything the main window works with, handed in by the app shell. The
// shared objects are references; the rest are the calls into the windows,
// panels and services that other parts of the app own. An unset call does
// nothing (the tests leave out what they do not look at).
struct MainViewEnvironment {
    MainViewEnvironment(AppSettings& settings, DictationCoordinator& viewModel, TranscriptionHistoryStore& historyStore)
        : settings(settings), viewModel(viewModel), historyStore(historyStore)
    {
    }

    AppSettings& settings;
    DictationCoordinator& viewModel;
    TranscriptionHistoryStore& historyStore;
    PermissionsService* permissions = nullptr;
    AudioRecorder* recorder = nullptr; // the live levels of the waveform
    Clipboard* clipboard = nullptr;    // where the click-to-copy text goes
    HardwareProfile hardwareProfile;
    RunAfter runAfter = timerRunAfter();

    // The app's notifications (name, object; the object may be empty).
    std::function<void(const QString& name, const QString& object)> postNotification;
    std::function<void(const QString& message)> showToast;
    // Local models of the on-device engine, by stored model id.
    std::function<LocalModelStatus(const QString& modelId)> localModelStatus;
    std::function<void(const QString& modelId)> selectLocalModel;
    // The coordinator's work on one history item; `done` when it is over.
    std::function<void(const TranscriptionHistoryItem&, std::function<void()> done)> retryTranscription;
    std::function<void(const TranscriptionHistoryItem&, std::function<void()> done)> improveTranscription;
    // The feedback form, preset to a report about a recognition.
    std::function<void(const TranscriptionHistoryItem&)> openRecognitionFeedback;
    std::function<void()> closeFeedbackWindow;
    // The utility-window registry: show the window under an id (or bring an
    // open one forward); `onClose` runs when it closes by any means.
    std::function<void(const QString& id, std::function<void()> onClose)> presentUtilityWindow;
    std::function<void(const QString& id)> closeUtilityWindow;
    // Save dialog, file error box and delete confirmation (dialogs in the app).
    ChooseSaveFile chooseSaveFile;
    ShowFileError showFileError;
    PresentConfirmation confirm;
};

} // namespace qrv
