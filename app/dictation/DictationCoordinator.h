// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"
#include "core/TranscriptionState.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationRecorder.h"
#include "dictation/DictationServices.h"
#include "dictation/InsertionFeedbackEvent.h"
#include "dictation/LastInjection.h"
#include "dictation/PostProcessingChain.h"
#include "platform/ApplicationWindow.h"
#include "projects/PinnedProjectFile.h"
#include "projects/ProjectFileMarker.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qrv {

class ActiveWindowTracker;
class AppSettings;
class Clipboard;
class DictationClock;
class DictationRecorder;
class PasteInjector;
class QuickInsertPanel;
class RecognitionTask;
class SoundPlayer;
class ResultDelivery;
class TranscriptionHistoryStore;

// What the coordinator works with. The app shell hands in the real ones;
// the tests hand in their own recorder, clock and services.
struct DictationCoordinatorParts {
    AppSettings& settings;
    DictationRecorder& recorder;
    DictationServices services;
    TranscriptionHistoryStore& historyStore;
    Clipboard& clipboard;
    PasteInjector& pasteInjector;
    ActiveWindowTracker& windows;
    DictationClock& clock;
    SoundPlayer* sounds = nullptr;
    QuickInsertPanel* quickInsertPanel = nullptr;
    std::function<bool()> hasActiveProject = {};
    std::function<void(const QString& message)> showToast = {};
    DictationAnalytics::Sender sendAnalytics = {};
    std::function<void()> refreshPermissions = {};
    std::function<void()> showDeveloperLogPanel = {};
    std::function<void(const QString& message)> showMicrophonePermissionAlert = {};
    // Pieces other parts of the app provide: the recognition of a recording
    // cut at its markers, the result of a recording that has only markers,
    // and the recording watchers. Absent ones are not run.
    std::function<CancelRequest(const QString& audioPath, const ProjectFileMarkers& markers,
                                RecognitionLanguage language, const std::optional<QString>& prompt,
                                const QString& label, TextCompletion done)>
        transcribeWithProjectMarkers = {};
    std::function<void(const QString& audioPath, const ProjectFileMarkers& markers)> finishMarkerOnlyRecording = {};
    std::function<void()> startToggleWatchers = {};
    std::function<void()> cancelToggleWatchers = {};
};

// The dictation coordinator: owns a dictation from the hotkey to the pasted
// text. It holds the state every view observes, the transient messages, and
// the bookkeeping of the recording in progress; the recording session,
// recognition task, post-processing chain and paste delivery are its parts.
//
// Main thread only. Asynchronous work carries the number of the dictation it
// belongs to, so a late ending of an abandoned dictation never touches a
// newer one.
class DictationCoordinator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationCoordinator)
public:
    static constexpr double kMinimumSpeechSeconds = 0.25;
    static constexpr std::chrono::milliseconds kStatusMessageDuration{2000};

    explicit DictationCoordinator(DictationCoordinatorParts parts, QObject* parent = nullptr);
    ~DictationCoordinator() override;

    // Published state.
    const TranscriptionState& state() const { return m_state; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    bool isAIFixing() const { return m_isAIFixing; }
    const std::optional<QUuid>& currentHistoryItemID() const { return m_currentHistoryItemID; }
    const std::optional<InsertionFeedbackEvent>& insertionFeedbackEvent() const { return m_insertionFeedbackEvent; }
    const std::optional<LastInjection>& lastInjection() const { return m_lastInjection; }
    const ProjectFileMarkers& projectFileMarkers() const { return m_projectFileMarkers; }
    bool isTemporaryProjectFileMode() const { return m_isTemporaryProjectFileMode; }
    bool isStartingRecording() const { return m_isStartingRecording; }
    bool didUseProjectSearchDuringRecording() const { return m_didUseProjectSearchDuringRecording; }
    void setDidUseProjectSearchDuringRecording(bool value) { m_didUseProjectSearchDuringRecording = value; }
    bool isTranscriptionRunning() const { return m_transcriptionTask != nullptr; }

    // Entry points.
    void startRecordingFromHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    void handleProjectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    void startProjectFileDictation();
    // The main window's record button: stops while recording, otherwise
    // starts a dictation that is never pasted.
    void toggleRecordingFromMainWindow();
    void startRecording();
    void stopRecording();
    void cancelRecording();
    void cancelTranscription();
    void insertClipboardDuringRecording();
    void insertProjectFileMarker(const PinnedProjectFile& file, bool insertPath);
    void showProjectQuickInsertPanel();
    // Back to idle from the main window; a running recording or recognition
    // is cancelled first, so the state never says idle while work runs.
    void resetToIdle();

    std::optional<QString> engineAvailabilityMessage(TranscriptionEngine engine, bool refreshModels);
    void refreshEngineAvailabilityError(TranscriptionEngine engine);

    // Copies a text to the clipboard as the formatting mode says; false when
    // the clipboard did not take it.
    bool copyResultToPasteboard(const QString& text);

    void setStatusMessage(const QString& text);
    RecognitionLanguage effectiveLanguage(RecognitionLanguage recognition, TranscriptionEngine engine) const;
    std::optional<QString> recognitionPrompt(RecognitionLanguage language, TranscriptionEngine engine) const;

    const PostProcessingChain& chain() const { return *m_chain; }
    const DictationAnalytics& analytics() const { return *m_analytics; }

signals:
    void stateChanged();
    void errorMessageChanged();
    void statusMessageChanged();
    void isAIFixingChanged();
    void currentHistoryItemIDChanged();
    void insertionFeedbackEventChanged();
    // A paste or copy finished (after the clipboard was restored).
    void resultDelivered();
    // A service the views show through the coordinator changed (model
    // downloads and install states): relayed so observers of the
    // coordinator alone redraw.
    void servicesChanged();

private:
    friend class RecognitionTask;
    friend class MarkerOnlyResult;
    friend class HistoryActions;

    QString localized(const QString& key) const;
    void showToast(const QString& message);
    void setState(const TranscriptionState& state);
    void setErrorMessage(const std::optional<QString>& message);
    void setCurrentHistoryItemID(const std::optional<QUuid>& id);
    void setAIFixing(bool value);

    void begin(quint64 generation);
    void beginFailed(const RecorderStartFailure& failure);
    void resetRecordingSession();
    void startToggleWatchers();
    void cancelToggleWatchers();
    void playVoiceInputSound(const QString& name, double multiplier);
    void showInsertionFeedback(const QString& text);
    void closeQuickInsertPanel();

    // The recognition call with its developer-log records; returns the way to
    // stop it (empty when there is nothing to stop).
    CancelRequest recognize(const QString& audioPath, RecognitionLanguage language,
                            const std::optional<QString>& prompt, const QString& label, TextCompletion done);
    // Paste (hotkey dictations with automatic paste) or copy, then `done`.
    void deliverResult(const QString& output, const QString& originalText, RecognitionLanguage language,
                       const ProjectFileMarkers& markers, std::function<void()> done);
    void clearDictationFields();

    DictationCoordinatorParts m_parts;
    AppSettings& m_settings;
    DictationCounters m_counters;
    std::unique_ptr<DictationAnalytics> m_analytics;
    std::unique_ptr<PostProcessingChain> m_chain;
    std::unique_ptr<ResultDelivery> m_delivery;

    TranscriptionState m_state;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_statusMessage;
    quint64 m_statusGeneration = 0;
    bool m_isAIFixing = false;
    std::optional<QUuid> m_currentHistoryItemID;
    std::optional<InsertionFeedbackEvent> m_insertionFeedbackEvent;
    std::optional<LastInjection> m_lastInjection;

    quint64 m_dictationGeneration = 0;
    QPointer<QObject> m_transcriptionTask; // the RecognitionTask of this dictation
    std::optional<QString> m_currentAudioPath;
    bool m_shouldInjectResult = false;
    bool m_isStartingRecording = false;
    std::optional<ApplicationWindow> m_previousFrontmostApp;
    std::optional<QDateTime> m_recordingStartedAt;
    ProjectFileMarkers m_projectFileMarkers;
    bool m_isTemporaryProjectFileMode = false;
    bool m_didUseProjectSearchDuringRecording = false;
    // A paste is under way (it cannot be taken back once the text is on the
    // clipboard); a reset asked for meanwhile is applied when it ends.
    bool m_deliveryInFlight = false;
    bool m_resetAfterDelivery = false;
};

} // namespace qrv
