// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"
#include "core/TranscriptionState.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/DictationRecorder.h"
#include "dictation/DictationResultHandOff.h"
#include "dictation/DictationServices.h"
#include "dictation/InsertionFeedbackEvent.h"
#include "dictation/InsertionsDuringRecording.h"
#include "dictation/LastInjection.h"
#include "dictation/PendingPress.h"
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
class Clock;
class DictationHost;
class DictationRecognition;
class DictationRecorder;
class MarkerOnlyResult;
class PasteInjector;
class PermissionsService;
class QuickInsertPanel;
class RecordingInsertions;
class RecordingWatchers;
class SoundPlayer;
class TranscriptionHistoryStore;

// What the coordinator works with. The app's wiring hands in the real ones;
// the tests hand in their own recorder, clock, services and host. All
// outlive the coordinator.
struct DictationCoordinatorParts {
    AppSettings& settings;
    DictationRecorder& recorder;
    const DictationServices& services;
    TranscriptionHistoryStore& historyStore;
    Clipboard& clipboard;
    PasteInjector& pasteInjector;
    ActiveWindowTracker& windows;
    Clock& clock;
    DictationHost& host;
    // Re-read after a recording starts or the microphone refuses one.
    PermissionsService& permissions;
    // Optional pieces: without sounds nothing is played, without the panel
    // a project-file dictation shows no file list, and without watchers a
    // hotkey dictation records until it is stopped.
    SoundPlayer* sounds = nullptr;
    QuickInsertPanel* quickInsertPanel = nullptr;
    RecordingWatchers* watchers = nullptr;
};

// The dictation coordinator: owns a dictation from the hotkey to the pasted
// text. It holds the state every view observes, the transient messages, and
// the bookkeeping of the recording in progress: pressing, stopping and
// cancelling move it through its states. Its parts: the press that is not a
// recording yet (PendingPress), the recording session, the insertions during
// recording (RecordingInsertions, taken as InsertionsDuringRecording says),
// the recognition calls (DictationRecognition), the recognition task, the
// marker-only ending, the post-processing chain and the hand-off of the
// result to its paste (DictationResultHandOff). The
// parts that end a dictation or act on history items (RecognitionTask,
// MarkerOnlyResult, RecordingInsertions, HistoryActions) see it only as a
// DictationContext.
//
// Main thread only. Asynchronous work carries the number of the dictation it
// belongs to, so a late ending of an abandoned dictation never touches a
// newer one.
class DictationCoordinator final : public QObject, private DictationContext {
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
    // What the user can do about the shown error message.
    FailureRemedy errorRemedy() const { return m_errorRemedy; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    bool isAIFixing() const { return m_isAIFixing; }
    const std::optional<QUuid>& currentHistoryItemID() const { return m_currentHistoryItemID; }
    const std::optional<InsertionFeedbackEvent>& insertionFeedbackEvent() const
    {
        return m_duringRecording->insertionFeedbackEvent();
    }
    const std::optional<LastInjection>& lastInjection() const { return m_handOff->lastInjection(); }
    const ProjectFileMarkers& projectFileMarkers() const;
    bool isTemporaryProjectFileMode() const { return m_duringRecording->isProjectFileMode(); }
    // The quick-insert panel of project-file dictations (the shell sets it
    // once at start; it outlives the coordinator); may be null.
    void setQuickInsertPanel(QuickInsertPanel* panel) { m_duringRecording->setQuickInsertPanel(panel); }
    QuickInsertPanel* quickInsertPanel() const { return m_duringRecording->quickInsertPanel(); }
    // A press taken that is not a recording yet: its start waits for the
    // sound server, or it was kept until the paste under way ends.
    bool isStartingRecording() const { return m_pending->isStarting(); }
    bool hasKeptPress() const { return m_pending->hasKeptPress(); }
    bool didUseProjectSearchDuringRecording() const { return m_didUseProjectSearchDuringRecording; }
    void setDidUseProjectSearchDuringRecording(bool value) { m_didUseProjectSearchDuringRecording = value; }
    bool isTranscriptionRunning() const { return m_transcriptionTask != nullptr; }

    // The coordinator as its parts see it (the wiring builds the history
    // actions on it).
    DictationContext& context() { return *this; }

    // Entry points.
    void startRecordingFromHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    void handleProjectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp);
    void startProjectFileDictation();
    // The main window's record button: stops while recording, otherwise
    // starts a dictation that is never pasted.
    void toggleRecordingFromMainWindow();
    // Whether the last recording was started with the main window's button.
    // Such a dictation is never pasted, so the window stays open when it
    // ends, however it was stopped, to show its result.
    bool wasStartedInMainWindow() const { return m_startedInMainWindow; }
    void startRecording();
    void stopRecording();
    // Drops a start that is not a recording yet (the sound server has not
    // answered): its answer is ignored when it comes, and nothing is left.
    // A press kept during a paste is dropped as well.
    void cancelPendingStart();
    void cancelRecording();
    void cancelTranscription();
    // Insertions, taken while the dictation records.
    void insertClipboardDuringRecording() { m_duringRecording->insertClipboard(); }
    void insertProjectFileMarker(const PinnedProjectFile& file, bool insertPath)
    {
        m_duringRecording->insertProjectFile(file, insertPath);
    }
    void showProjectQuickInsertPanel() { m_duringRecording->showQuickInsertPanel(); }
    // Back to idle from the main window; a running recording or recognition
    // is cancelled first, so the state never says idle while work runs.
    void resetToIdle();

    std::optional<QString> engineAvailabilityMessage(TranscriptionEngine engine, bool refreshModels);
    void refreshEngineAvailabilityError(TranscriptionEngine engine);
    // An error that says an engine cannot be used (no key, no model) is
    // worded again in the interface language of now, and goes once the
    // engine can be used; the coordinator calls it when the language
    // changes, its hosts when a key or model changes.
    void refreshErrorMessage();

    // Copies a text to the clipboard as the formatting mode says; false when
    // the clipboard did not take it.
    bool copyResultToClipboard(const QString& text) { return m_handOff->copy(text); }

    // Shown for kStatusMessageDuration unless a newer one replaces it.
    void setStatusMessage(const QString& text);

    const PostProcessingChain& chain() const { return *m_chain; }
    const DictationAnalytics& analytics() const { return *m_analytics; }

signals:
    void stateChanged();
    void errorMessageChanged();
    void statusMessageChanged();
    void isAIFixingChanged();
    // isStartingRecording() or hasKeptPress() changed.
    void pendingPressChanged();
    void currentHistoryItemIDChanged();
    void insertionFeedbackEventChanged();
    // A paste or copy finished (after the clipboard was restored).
    void resultDelivered();

private:
    // DictationContext
    quint64 dictationNumber() const override { return m_dictationGeneration; }
    bool isDictating() const override;
    std::optional<ApplicationWindow> target() const override { return m_previousFrontmostApp; }
    bool injectsResult() const override { return m_shouldInjectResult; }
    void forgetTarget() override;
    void endDictationTiming() override { m_counters.startedAt.reset(); }
    void releaseTask(const QObject* task) override;
    CancelRequest recognize(const QString& audioPath, RecognitionLanguage language,
                            const std::optional<QString>& prompt, const QString& label, TextCompletion done) override;
    CancelRequest recognizeWithMarkers(const QString& audioPath, const ProjectFileMarkers& markers,
                                       RecognitionLanguage language, const std::optional<QString>& prompt,
                                       const QString& label, TextCompletion done) override;
    void deliverResult(const QString& output, const QString& originalText, RecognitionLanguage language,
                       const ProjectFileMarkers& markers, const TranscriptionState& result,
                       std::function<void()> done) override;
    bool copyResult(const QString& text) override { return copyResultToClipboard(text); }
    void setState(const TranscriptionState& state) override;
    void setErrorMessage(const std::optional<QString>& message) override;
    void setFailureMessage(const ServiceFailure& failure) override;
    void setUnavailableError(TranscriptionEngine engine, const std::optional<QString>& message);
    void setStatusMessage(const QString& text, StatusLifetime lifetime) override;
    void showToast(const QString& message) override;
    void setAIFixing(bool value) override;
    void setCurrentHistoryItemID(const std::optional<QUuid>& id) override;

    QString localized(const QString& key) const;
    RecognitionLanguage currentLanguage() const;

    void beginFailed(const RecorderStartFailure& failure);
    void recordingBegan();
    // The recorder lost its input: a running recording ends as the user's
    // stop ends it, with a notice saying why.
    void endInterruptedRecording();
    void resetRecordingSession();
    // The rest of a stop, once the markers are taken.
    void finishStop(const QString& file, ProjectFileMarkers markers, bool speech);
    // A recording ended without a result: kept in the history as cancelled
    // when it holds speech, deleted otherwise.
    void dropStoppedRecording(const QString& file, bool speech);
    void startToggleWatchers();
    void cancelToggleWatchers();
    void setProjectFileMode(bool value) { m_duringRecording->setProjectFileMode(value); }

    DictationCoordinatorParts m_parts;
    AppSettings& m_settings;
    DictationCounters m_counters;
    // The start waiting for the recorder, and a press kept from bringing the
    // target back until the paste is reported done. Made before the parts
    // below and gone after them, which report to it.
    std::unique_ptr<PendingPress> m_pending;
    std::unique_ptr<DictationAnalytics> m_analytics;
    std::unique_ptr<PostProcessingChain> m_chain;
    std::unique_ptr<DictationResultHandOff> m_handOff;
    std::unique_ptr<DictationRecognition> m_recognition;
    std::unique_ptr<RecordingInsertions> m_insertions;
    std::unique_ptr<InsertionsDuringRecording> m_duringRecording;
    std::unique_ptr<MarkerOnlyResult> m_markerOnly;

    TranscriptionState m_state;
    std::optional<QString> m_errorMessage;
    // The engine the shown error says cannot be used, if it says that.
    std::optional<TranscriptionEngine> m_errorUnavailableEngine;
    FailureRemedy m_errorRemedy = FailureRemedy::none;
    bool m_startedInMainWindow = false;
    std::optional<QString> m_statusMessage;
    quint64 m_statusGeneration = 0;
    bool m_isAIFixing = false;
    std::optional<QUuid> m_currentHistoryItemID;

    quint64 m_dictationGeneration = 0;
    // What ends this dictation while it is recognised: its RecognitionTask.
    QPointer<QObject> m_transcriptionTask;
    bool m_shouldInjectResult = false;
    std::optional<ApplicationWindow> m_previousFrontmostApp;
    // The stopped recording's file while the stop waits for its snippets.
    std::optional<QString> m_snippetWaitFile;
    bool m_didUseProjectSearchDuringRecording = false;
};

} // namespace qrv
