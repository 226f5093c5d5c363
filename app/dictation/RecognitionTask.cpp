// SPDX-License-Identifier: MIT
#include "dictation/RecognitionTask.h"

#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/InsertionText.h"
#include "history/TranscriptionHistoryStore.h"

#include <QPointer>

#include <utility>

namespace qrv {

RecognitionTask::RecognitionTask(DictationCoordinator& owner, quint64 generation, Inputs inputs)
    : QObject(&owner), m_owner(&owner), m_generation(generation), m_inputs(std::move(inputs))
{
}

bool RecognitionTask::ownsDictation() const
{
    return m_owner->m_dictationGeneration == m_generation;
}

void RecognitionTask::cancel()
{
    m_cancelled = true;
    if (CancelRequest stop = std::exchange(m_stopRecognition, {}))
        stop();
}

void RecognitionTask::recognitionAnswered()
{
    m_awaitingRecognition = false;
    m_stopRecognition = {};
}

bool RecognitionTask::checkpoint()
{
    if (!m_cancelled)
        return true;
    endCancelled();
    return false;
}

void RecognitionTask::start()
{
    QPointer<RecognitionTask> self(this);
    // A service may answer at once; only a recognition still awaited keeps
    // its handle.
    m_awaitingRecognition = true;
    CancelRequest stop;
    if (!m_inputs.markers.isEmpty() && m_owner->m_parts.transcribeWithProjectMarkers) {
        stop = m_owner->m_parts.transcribeWithProjectMarkers(
            m_inputs.audioPath, m_inputs.markers, m_inputs.language, m_inputs.prompt, kMarkersLabel,
            [self](const TextOutcome& outcome) {
                if (!self)
                    return;
                self->recognitionAnswered();
                if (!outcome.text) {
                    outcome.failure.cancelled ? self->endCancelled() : self->endWithError(outcome.failure);
                    return;
                }
                // Rules and aliases were applied to each slice already.
                self->recognized(*outcome.text, *outcome.text);
            });
    } else {
        stop = m_owner->recognize(
            m_inputs.audioPath, m_inputs.language, m_inputs.prompt, kLabel, [self](const TextOutcome& outcome) {
                if (!self)
                    return;
                self->recognitionAnswered();
                if (!outcome.text) {
                    outcome.failure.cancelled ? self->endCancelled() : self->endWithError(outcome.failure);
                    return;
                }
                if (self->m_cancelled) {
                    self->endCancelled();
                    return;
                }
                const TranscriptionProcessingResult rules = self->m_owner->chain().applyExclusionRules(*outcome.text);
                if (rules.isExcluded) {
                    self->endExcluded(rules.originalText);
                    return;
                }
                const QString aliased = self->m_owner->chain().applyDictionaryAliases(
                    rules.outputText, self->m_inputs.language, kLabel);
                self->recognized(rules.originalText, aliased);
            });
    }
    if (self && self->m_awaitingRecognition)
        m_stopRecognition = std::move(stop);
}

void RecognitionTask::recognized(const QString& rawText, const QString& processed)
{
    m_rawText = rawText;
    if (!checkpoint())
        return;
    const PostProcessingChain& chain = m_owner->chain();
    const auto label = m_inputs.markers.isEmpty() ? kLabel : kMarkersLabel;
    m_fallbackText = processed;
    const PostProcessingChain::Protected protectedText =
        chain.protectClipboardMarkers(processed, m_inputs.markers, label);
    m_placeholders = protectedText.placeholders;
    QPointer<RecognitionTask> self(this);
    chain.autoAIFixIfEnabled(protectedText.text, m_inputs.language, [self](const QString& text) {
        if (self)
            self->afterAIFix(text);
    });
}

void RecognitionTask::afterAIFix(const QString& text)
{
    if (!checkpoint())
        return;
    QPointer<RecognitionTask> self(this);
    m_owner->chain().cleanUpProjectPromptIfNeeded(text, m_inputs.markers, m_inputs.language,
                                                  [self](const QString& cleaned) {
                                                      if (self)
                                                          self->afterCleanUp(cleaned);
                                                  });
}

void RecognitionTask::afterCleanUp(const QString& text)
{
    const PostProcessingChain& chain = m_owner->chain();
    const auto label = m_inputs.markers.isEmpty() ? kLabel : kMarkersLabel;
    QString restored = chain.restoreProtectedClipboardMarkers(text, m_placeholders, m_fallbackText, label);
    restored = chain.restoreClipboardPlaceholders(restored, m_inputs.markers, label);
    if (!checkpoint())
        return;
    if (!m_inputs.translate || restored.isEmpty()) {
        afterTranslation(restored, std::nullopt);
        return;
    }
    QPointer<RecognitionTask> self(this);
    chain.translate(restored, m_inputs.language, kLabel, QStringLiteral("main_recording"),
                    [self, restored](const PostProcessingChain::Translation& translation) {
                        if (self)
                            self->afterTranslation(restored, translation.text);
                    });
}

void RecognitionTask::afterTranslation(const QString& source, const std::optional<QString>& translation)
{
    if (!checkpoint())
        return;
    const PostProcessingChain& chain = m_owner->chain();
    const QString formattedSource = chain.applyMarkdownFormatting(source);
    const std::optional<QString> formattedTranslation =
        translation ? std::optional<QString>(chain.applyMarkdownFormatting(*translation)) : std::nullopt;
    const QString output = formattedTranslation.value_or(formattedSource);
    chain.logFinalMarkdownOutput(output, kLabel);
    if (output.isEmpty()) {
        endEmpty();
        return;
    }
    endWithResult(formattedSource, formattedTranslation);
}

void RecognitionTask::clearFields()
{
    DictationCoordinator& vm = *m_owner;
    vm.m_counters.startedAt.reset();
    if (vm.m_transcriptionTask == this)
        vm.m_transcriptionTask = nullptr;
    vm.m_currentAudioPath.reset();
    vm.m_shouldInjectResult = false;
    vm.m_previousFrontmostApp.reset();
}

void RecognitionTask::finish()
{
    m_finished = true;
    deleteLater();
}

void RecognitionTask::endWithResult(const QString& source, const std::optional<QString>& translation)
{
    if (!ownsDictation()) {
        finish();
        return;
    }
    DictationCoordinator& vm = *m_owner;
    const QString output = translation.value_or(source);
    vm.m_currentAudioPath.reset();
    if (vm.m_transcriptionTask == this)
        vm.m_transcriptionTask = nullptr;
    vm.m_analytics->logDictationCompleted(m_inputs.language, output);
    vm.m_counters.startedAt.reset();
    if (m_inputs.historyItemID)
        vm.m_parts.historyStore.update(*m_inputs.historyItemID, m_rawText, output, m_inputs.language);
    QPointer<RecognitionTask> self(this);
    QPointer<DictationCoordinator> owner(&vm);
    vm.deliverResult(output, m_fallbackText, m_inputs.language, m_inputs.markers,
                     [self, owner, generation = m_generation, source, translation] {
                         if (owner && owner->m_dictationGeneration == generation) {
                             owner->m_shouldInjectResult = false;
                             owner->m_previousFrontmostApp.reset();
                             owner->setState(TranscriptionState::result(source, translation));
                         }
                         if (self)
                             self->finish();
                     });
}

void RecognitionTask::endEmpty()
{
    if (ownsDictation()) {
        DictationCoordinator& vm = *m_owner;
        vm.m_analytics->logDictationFailed(QStringLiteral("empty_result"));
        clearFields();
        vm.setState(TranscriptionState::idle());
        vm.setStatusMessage(vm.localized(QStringLiteral("no_speech_detected")));
    }
    finish();
}

void RecognitionTask::endExcluded(const QString& recognized)
{
    if (ownsDictation()) {
        DictationCoordinator& vm = *m_owner;
        vm.m_analytics->logDictationCompleted(m_inputs.language, recognized);
        vm.m_counters.startedAt.reset();
        if (m_inputs.historyItemID)
            vm.m_parts.historyStore.update(*m_inputs.historyItemID, recognized, QString(), m_inputs.language);
        clearFields();
        vm.setState(TranscriptionState::idle());
        if (vm.m_settings.showExclusionNotifications())
            vm.showToast(vm.localized(QStringLiteral("exclusion_triggered")));
    }
    finish();
}

void RecognitionTask::endCancelled()
{
    if (ownsDictation()) {
        DictationCoordinator& vm = *m_owner;
        vm.setAIFixing(false);
        clearFields();
        vm.setState(TranscriptionState::idle());
    }
    finish();
}

void RecognitionTask::endWithError(const ServiceFailure& failure)
{
    if (ownsDictation() && !m_cancelled) {
        DictationCoordinator& vm = *m_owner;
        vm.setAIFixing(false);
        vm.m_analytics->logDictationFailed(failure.analyticsType);
        clearFields();
        vm.setErrorMessage(failure.description);
        vm.setState(TranscriptionState::idle());
    } else if (m_cancelled) {
        endCancelled();
        return;
    }
    finish();
}

} // namespace qrv
