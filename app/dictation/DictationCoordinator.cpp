// SPDX-License-Identifier: MIT
#include "dictation/DictationCoordinator.h"

#include "capture/AudioRecorderError.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationHost.h"
#include "dictation/DictationRecognition.h"
#include "dictation/InsertionText.h"
#include "dictation/MarkerOnlyResult.h"
#include "dictation/RecognitionChoices.h"
#include "dictation/RecognitionTask.h"
#include "dictation/RecordingInsertions.h"
#include "dictation/RecordingWatchers.h"
#include "dictation/VoiceInputSound.h"
#include "history/TranscriptionHistoryStore.h"
#include "permissions/PermissionsService.h"
#include "platform/ActiveWindowTracker.h"
#include "platform/Clipboard.h"
#include "threads/Clock.h"

#include <utility>

namespace qrv {

DictationCoordinator::DictationCoordinator(DictationCoordinatorParts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_settings(m_parts.settings),
      m_pending(std::make_unique<PendingPress>(m_settings, m_parts.recorder))
{
    DictationHost& host = m_parts.host;
    m_analytics = std::make_unique<DictationAnalytics>(m_settings, m_counters, m_parts.clock,
                                                       [&host](const QString& name,
                                                               const QMap<QString, QString>& parameters) {
                                                           host.sendAnalytics(name, parameters);
                                                       });
    PostProcessingChain::Hooks hooks;
    hooks.showToast = [this](const QString& message) { showToast(message); };
    hooks.setStatusMessage = [this](const QString& message) { setStatusMessage(message); };
    hooks.setAIFixing = [this](bool value) { setAIFixing(value); };
    hooks.localize = [this](const QString& key) { return localized(key); };
    m_chain = std::make_unique<PostProcessingChain>(m_settings, m_parts.services, *m_analytics, hooks);
    ResultDelivery::Hooks deliveryHooks;
    deliveryHooks.setStatusMessage = [this](const QString& message) { setStatusMessage(message); };
    deliveryHooks.localize = [this](const QString& key) { return localized(key); };
    deliveryHooks.showToast = [this](const QString& message) { showToast(message); };
    m_handOff = std::make_unique<DictationResultHandOff>(m_settings, m_parts.clipboard, m_parts.pasteInjector,
                                                         m_parts.windows, m_parts.clock, *m_chain, *m_pending,
                                                         deliveryHooks);
    m_markerOnly = std::make_unique<MarkerOnlyResult>(context(),
                                                      MarkerOnlyResult::Tools{m_settings, *m_chain, *m_analytics,
                                                                              m_parts.historyStore});

    m_recognition = std::make_unique<DictationRecognition>(m_settings, m_parts.services, host, *m_chain);
    m_insertions = std::make_unique<RecordingInsertions>(context(),
                                                         RecordingInsertions::Tools{m_settings, m_parts.clipboard,
                                                                                    m_parts.clock, host, *m_analytics,
                                                                                    m_counters});
    m_duringRecording = std::make_unique<InsertionsDuringRecording>(m_settings, m_state, *m_insertions, m_parts.sounds,
                                                                    m_parts.quickInsertPanel);
    connect(m_duringRecording.get(), &InsertionsDuringRecording::insertionFeedbackEventChanged, this,
            &DictationCoordinator::insertionFeedbackEventChanged);
    connect(m_pending.get(), &PendingPress::changed, this, &DictationCoordinator::pendingPressChanged);
    connect(m_pending.get(), &PendingPress::recordingBegan, this, &DictationCoordinator::recordingBegan);
    connect(m_pending.get(), &PendingPress::startFailed, this, &DictationCoordinator::beginFailed);
    connect(m_pending.get(), &PendingPress::keptPressDue, this, [this](const PendingPress::Press& press) {
        if (press.projectFile)
            handleProjectFileHotkey(press.frontmostApp);
        else
            startRecordingFromHotkey(press.frontmostApp);
    });
    connect(&m_settings, &AppSettings::interfaceLanguageChanged, this, [this] { refreshErrorMessage(); });
    m_parts.recorder.watchInterruptions(this, [this] { endInterruptedRecording(); });
}

DictationCoordinator::~DictationCoordinator() = default;

QString DictationCoordinator::localized(const QString& key) const
{
    return localizedString(key, m_settings.interfaceLanguage());
}

void DictationCoordinator::showToast(const QString& message)
{
    m_parts.host.showToast(message); // shown whole
}

void DictationCoordinator::setState(const TranscriptionState& state)
{
    m_state = state;
    emit stateChanged();
}

void DictationCoordinator::setErrorMessage(const std::optional<QString>& message)
{
    m_errorUnavailableEngine.reset();
    m_errorRemedy = FailureRemedy::none;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void DictationCoordinator::setFailureMessage(const ServiceFailure& failure)
{
    m_errorUnavailableEngine.reset();
    m_errorRemedy = failure.remedy;
    m_errorMessage = failure.message(m_settings.interfaceLanguage());
    emit errorMessageChanged();
}

void DictationCoordinator::setUnavailableError(TranscriptionEngine engine, const std::optional<QString>& message)
{
    setErrorMessage(message);
    if (message)
        m_errorUnavailableEngine = engine;
}

void DictationCoordinator::refreshErrorMessage()
{
    if (!m_errorUnavailableEngine)
        return;
    const TranscriptionEngine engine = *m_errorUnavailableEngine;
    const auto message = engineAvailabilityMessage(engine, false);
    if (message != m_errorMessage)
        setUnavailableError(engine, message);
}

void DictationCoordinator::setCurrentHistoryItemID(const std::optional<QUuid>& id)
{
    m_currentHistoryItemID = id;
    emit currentHistoryItemIDChanged();
}

void DictationCoordinator::setAIFixing(bool value)
{
    m_isAIFixing = value;
    emit isAIFixingChanged();
}

void DictationCoordinator::setStatusMessage(const QString& text, StatusLifetime lifetime)
{
    if (lifetime == StatusLifetime::untilReplaced) {
        ++m_statusGeneration; // a pending clearing of an older message leaves this one
        m_statusMessage = text;
        emit statusMessageChanged();
        return;
    }
    setStatusMessage(text);
}

void DictationCoordinator::setStatusMessage(const QString& text)
{
    const quint64 generation = ++m_statusGeneration; // an older clearing never erases this one
    m_statusMessage = text;
    emit statusMessageChanged();
    m_parts.clock.runAfter(kStatusMessageDuration, this, [this, generation] {
        if (generation != m_statusGeneration)
            return;
        m_statusMessage.reset();
        emit statusMessageChanged();
    });
}

RecognitionLanguage DictationCoordinator::currentLanguage() const
{
    return RecognitionChoices::language(m_settings, m_settings.recognitionLanguage(), m_settings.transcriptionEngine());
}

const ProjectFileMarkers& DictationCoordinator::projectFileMarkers() const
{
    return m_insertions->markers();
}

bool DictationCoordinator::isDictating() const
{
    return m_state.isRecording() || m_state.isTranscribing() || m_pending->isStarting();
}

void DictationCoordinator::forgetTarget()
{
    m_handOff->forgetClipboardCopy();
    m_shouldInjectResult = false;
    m_previousFrontmostApp.reset();
}

void DictationCoordinator::releaseTask(const QObject* task)
{
    if (m_transcriptionTask.data() == task)
        m_transcriptionTask = nullptr;
}

// --- Recognition and delivery ------------------------------------------------

CancelRequest DictationCoordinator::recognize(const QString& audioPath, RecognitionLanguage language,
                                              const std::optional<QString>& prompt, const QString& label,
                                              TextCompletion done)
{
    return m_recognition->recognize(audioPath, language, prompt, label, std::move(done));
}

CancelRequest DictationCoordinator::recognizeWithMarkers(const QString& audioPath, const ProjectFileMarkers& markers,
                                                         RecognitionLanguage language,
                                                         const std::optional<QString>& prompt, const QString& label,
                                                         TextCompletion done)
{
    return m_recognition->recognizeWithMarkers(audioPath, markers, language, prompt, label, std::move(done));
}

void DictationCoordinator::deliverResult(const QString& output, const QString& originalText,
                                         RecognitionLanguage language, const ProjectFileMarkers& markers,
                                         const TranscriptionState& result, std::function<void()> done)
{
    const ResultDelivery::Request request{output,  originalText,           language,
                                          markers, m_previousFrontmostApp, m_shouldInjectResult};
    const quint64 dictation = m_dictationGeneration;
    // The hand-off is the coordinator's own: while it reports, the
    // coordinator is there.
    const bool pasting = m_handOff->deliver(
        request,
        [this, dictation, result](DictationResultHandOff::Ending ending) {
            if (m_dictationGeneration == dictation) {
                forgetTarget();
                setState(ending.endedByUser ? TranscriptionState::idle() : result);
            }
            if (ending.pasted || !ending.endedByUser)
                emit resultDelivered();
        },
        std::move(done));
    // A marker-only take comes here straight from the recording.
    if (pasting && !m_state.isTranscribing())
        setState(TranscriptionState::transcribing());
}

// --- Starting and stopping ---------------------------------------------------

void DictationCoordinator::startRecordingFromHotkey(const std::optional<ApplicationWindow>& frontmostApp)
{
    // During the paste the press is kept; a second one takes it back.
    if (m_state.isTranscribing() && m_pending->keepDuringPaste({false, frontmostApp}))
        return;
    if (m_pending->isStarting()) {
        // A second press before the recording began takes the start back.
        cancelPendingStart();
        return;
    }
    if (m_state.isRecording() || m_state.isTranscribing())
        return;
    m_previousFrontmostApp = frontmostApp;
    m_shouldInjectResult = true;
    startRecording();
}

void DictationCoordinator::handleProjectFileHotkey(const std::optional<ApplicationWindow>& frontmostApp)
{
    if (m_state.isTranscribing()) {
        m_pending->keepDuringPaste({true, frontmostApp});
        return;
    }
    if (m_pending->isStarting()) {
        if (isTemporaryProjectFileMode())
            cancelPendingStart();
        return;
    }
    if (m_state.isRecording()) {
        if (isTemporaryProjectFileMode()) {
            stopRecording();
            return;
        }
        setProjectFileMode(true);
        m_counters.projectFileModeWasActive = true;
        m_duringRecording->showQuickInsertPanel();
        return;
    }
    setProjectFileMode(true);
    m_previousFrontmostApp = frontmostApp;
    m_shouldInjectResult = true;
    startRecording();
}

void DictationCoordinator::startProjectFileDictation()
{
    if (m_state.isRecording() || m_state.isTranscribing())
        return;
    handleProjectFileHotkey(m_parts.windows.frontmostApplication());
}

void DictationCoordinator::toggleRecordingFromMainWindow()
{
    if (m_state.isRecording()) {
        stopRecording();
        return;
    }
    if (m_pending->isStarting()) {
        cancelPendingStart();
        return;
    }
    if (m_state.isTranscribing())
        return;
    m_shouldInjectResult = false;
    m_previousFrontmostApp.reset();
    startRecording();
}

std::optional<QString> DictationCoordinator::engineAvailabilityMessage(TranscriptionEngine engine, bool refreshModels)
{
    return RecognitionChoices::unavailableMessage(m_settings, m_parts.services, engine, refreshModels);
}

void DictationCoordinator::refreshEngineAvailabilityError(TranscriptionEngine engine)
{
    const auto message = engineAvailabilityMessage(engine, true);
    setUnavailableError(engine, message);
    if (message)
        showToast(*message);
}

void DictationCoordinator::startRecording()
{
    if (m_pending->isStarting() || m_state.isRecording() || m_state.isTranscribing())
        return;
    if (const auto refusal = engineAvailabilityMessage(m_settings.transcriptionEngine(), true)) {
        setProjectFileMode(false);
        m_shouldInjectResult = false;
        m_previousFrontmostApp.reset();
        setUnavailableError(m_settings.transcriptionEngine(), refusal);
        showToast(*refusal);
        return;
    }
    m_pending->start();
    // Every way in but the main window's button marks the dictation for
    // pasting before it gets here.
    m_startedInMainWindow = !m_shouldInjectResult;
    setErrorMessage(std::nullopt);
    ++m_statusGeneration;
    m_statusMessage.reset();
    emit statusMessageChanged();
    setCurrentHistoryItemID(std::nullopt);
    ++m_dictationGeneration;
}

void DictationCoordinator::recordingBegan()
{
    m_parts.permissions.refresh();
    setState(TranscriptionState::recording());
    const QDateTime now = m_parts.clock.now();
    m_counters = DictationCounters{now, isTemporaryProjectFileMode(), 0, 0};
    m_insertions->open(now);
    m_didUseProjectSearchDuringRecording = false;
    if (isTemporaryProjectFileMode())
        m_duringRecording->showQuickInsertPanel();
    m_analytics->logDictationStarted(currentLanguage(), isTemporaryProjectFileMode());
    startToggleWatchers();
    VoiceInputSound::play(m_parts.sounds, QStringLiteral("Pop"), m_settings.voiceInputSoundVolumeMultiplier());
}

void DictationCoordinator::cancelPendingStart()
{
    m_pending->dropKeptPress();
    if (!m_pending->isStarting())
        return;
    ++m_dictationGeneration; // the start belongs to no dictation any more
    setProjectFileMode(false);
    m_shouldInjectResult = false;
    m_previousFrontmostApp.reset();
    m_pending->dropStart();
}

void DictationCoordinator::beginFailed(const RecorderStartFailure& failure)
{
    setProjectFileMode(false);
    QString key = failure.localizationKey;
    if (key.isEmpty() && failure.microphoneRefused)
        key = AudioRecorderError::kInputRefusedKey;
    const QString message = key.isEmpty() ? failure.description
                                          : AudioRecorderError::localizedText(key, failure.detail,
                                                                              m_settings.interfaceLanguage());
    setErrorMessage(message);
    if (failure.microphoneRefused)
        m_parts.permissions.refresh();
    // A recording the hotkey asked for that cannot start (no sound server, no
    // input) is said in a notice, which leaves the focus with the application
    // the user is in. A press of the main window's button is answered there;
    // a refused input also gets the alert that leads to the sound settings.
    if (m_shouldInjectResult)
        showToast(message);
    else if (failure.microphoneRefused)
        m_parts.host.showMicrophonePermissionAlert(message);
    m_shouldInjectResult = false;
    m_previousFrontmostApp.reset();
}

void DictationCoordinator::startToggleWatchers()
{
    if (!m_shouldInjectResult)
        return; // a dictation from the main window's button has no watchers
    if (m_parts.watchers)
        m_parts.watchers->start();
}

void DictationCoordinator::cancelToggleWatchers()
{
    if (m_parts.watchers)
        m_parts.watchers->cancel();
}

void DictationCoordinator::resetRecordingSession()
{
    m_counters.startedAt.reset();
    m_insertions->close();
    m_didUseProjectSearchDuringRecording = false;
    setProjectFileMode(false);
    m_transcriptionTask = nullptr;
    m_shouldInjectResult = false;
    m_previousFrontmostApp.reset();
    setState(TranscriptionState::idle());
}

void DictationCoordinator::stopRecording()
{
    cancelToggleWatchers();
    const std::optional<QString> file = m_parts.recorder.stopRecording();
    if (!file) {
        resetRecordingSession();
        return;
    }
    VoiceInputSound::play(m_parts.sounds, QStringLiteral("Tink"), m_settings.voiceInputSoundVolumeMultiplier());
    m_duringRecording->closeQuickInsertPanel();
    m_didUseProjectSearchDuringRecording = false;
    setProjectFileMode(false);

    const bool speech = m_parts.recorder.speechDuration() >= kMinimumSpeechSeconds;
    const bool mayDeliver = speech || !m_insertions->markers().isEmpty() || m_insertions->isReadingSnippets();
    if (m_shouldInjectResult && mayDeliver)
        m_handOff->keepClipboardForPaste();
    if (m_insertions->isReadingSnippets()) {
        // A snippet pressed just before the stop is still being read: the
        // recording is over, and its text waits for the snippet (within the
        // insertions' bound).
        m_snippetWaitFile = *file;
        setState(TranscriptionState::transcribing());
    }
    m_insertions->take([this, file = *file, speech](ProjectFileMarkers markers) {
        m_snippetWaitFile.reset();
        finishStop(file, std::move(markers), speech);
    });
}

void DictationCoordinator::finishStop(const QString& file, ProjectFileMarkers markers, bool speech)
{
    InsertionText::sortMarkersByTime(markers);
    const TranscriptionEngine engine = m_settings.transcriptionEngine();
    const RecognitionLanguage language = RecognitionChoices::language(m_settings, m_settings.recognitionLanguage(),
                                                                      engine);
    if (speech) {
        const bool translate = m_settings.translateToEnglish();
        const auto prompt = RecognitionChoices::prompt(m_settings, language, engine);
        const auto item = m_parts.historyStore.add(QString(), QString(), language, QUrl::fromLocalFile(file), markers,
                                                   m_settings.transcriptionHistoryLimit());
        setCurrentHistoryItemID(item ? std::optional<QUuid>(item->id) : std::nullopt);
        setState(TranscriptionState::transcribing());
        auto* task = new RecognitionTask(
            context(), RecognitionTask::Tools{m_settings, *m_chain, *m_analytics, m_parts.historyStore},
            m_dictationGeneration,
            RecognitionTask::Inputs{file, markers, language, prompt, m_currentHistoryItemID, translate}, this);
        m_transcriptionTask = task;
        task->start();
        return;
    }
    if (!markers.isEmpty()) {
        m_markerOnly->finish(file, markers);
        return;
    }
    DictationAnalytics::deleteRecordingFile(file, QStringLiteral("recording.no_speech.delete_audio"));
    m_analytics->logDictationFailed(QStringLiteral("no_speech"));
    m_counters.startedAt.reset();
    const bool byHotkey = m_shouldInjectResult;
    // The copy of the user's clipboard, taken while a snippet was awaited,
    // goes with the target.
    forgetTarget();
    setState(TranscriptionState::idle());
    const QString message = localized(QStringLiteral("no_speech_detected"));
    setStatusMessage(message);
    // A silent take started with the hotkey is not dropped without a word.
    if (byHotkey)
        showToast(message);
}

void DictationCoordinator::endInterruptedRecording()
{
    // Only a running recording ends here. A start still waiting has no
    // recording yet, and a recording already stopped or cancelled has gone
    // its way: neither is touched, so nothing is stopped twice.
    if (!m_state.isRecording())
        return;
    // Said first: what the stop then says of the recording (no speech, the
    // paste) follows it in the notices.
    showToast(localized(QStringLiteral("recording_interrupted")));
    stopRecording();
}

void DictationCoordinator::cancelRecording()
{
    if (!m_state.isRecording()) {
        cancelPendingStart();
        return;
    }
    cancelToggleWatchers();
    m_duringRecording->closeQuickInsertPanel();
    const std::optional<QString> file = m_parts.recorder.stopRecording();
    if (!file) {
        resetRecordingSession();
        return;
    }
    // The snippets still being read are dropped with the recording: a
    // cancel waits for nothing.
    dropStoppedRecording(*file, m_parts.recorder.speechDuration() >= kMinimumSpeechSeconds);
    resetRecordingSession();
}

void DictationCoordinator::dropStoppedRecording(const QString& file, bool speech)
{
    if (speech) {
        ProjectFileMarkers markers = m_insertions->markers();
        InsertionText::sortMarkersByTime(markers);
        const RecognitionLanguage language = currentLanguage();
        const auto item = m_parts.historyStore.add(QString(), QString(), language, QUrl::fromLocalFile(file), markers,
                                                   m_settings.transcriptionHistoryLimit());
        // Kept for a retry, but shown as cancelled rather than failed.
        if (item)
            m_parts.historyStore.markCancelled(item->id);
        setCurrentHistoryItemID(item ? std::optional<QUuid>(item->id) : std::nullopt);
        m_analytics->logDictationFailed(QStringLiteral("cancelled"));
    } else {
        DictationAnalytics::deleteRecordingFile(file, QStringLiteral("recording.cancel_no_speech.delete_audio"));
        m_analytics->logDictationFailed(QStringLiteral("cancelled_no_speech"));
    }
}

void DictationCoordinator::cancelTranscription()
{
    if (m_handOff->isInFlight() && !m_handOff->callOff())
        return;
    if (auto* task = qobject_cast<RecognitionTask*>(m_transcriptionTask.data()))
        task->cancel();
    m_transcriptionTask = nullptr;
    // A stop still waiting for its snippets: its recording goes as a
    // cancelled one does.
    if (const auto file = std::exchange(m_snippetWaitFile, std::nullopt)) {
        dropStoppedRecording(*file, m_parts.recorder.speechDuration() >= kMinimumSpeechSeconds);
        m_counters.startedAt.reset();
    }
    m_duringRecording->closeQuickInsertPanel();
    m_insertions->close();
    m_didUseProjectSearchDuringRecording = false;
    forgetTarget();
    setState(TranscriptionState::idle());
}

void DictationCoordinator::resetToIdle()
{
    // Stop the work first: "idle" must never be shown over a running
    // recording or recognition.
    if (m_state.isRecording())
        cancelRecording();
    else if (m_snippetWaitFile)
        cancelTranscription();
    setErrorMessage(std::nullopt);
    setCurrentHistoryItemID(std::nullopt);
    if (m_handOff->isInFlight() && !m_handOff->callOff())
        return;
    if (m_state.isTranscribing() || m_transcriptionTask)
        cancelTranscription();
    setState(TranscriptionState::idle());
}

} // namespace qrv

#include "moc_DictationCoordinator.cpp"
