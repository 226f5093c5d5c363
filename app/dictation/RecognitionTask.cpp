// SPDX-License-Identifier: MIT
#include "dictation/RecognitionTask.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/InsertionText.h"
#include "dictation/PostProcessingChain.h"
#include "history/TranscriptionHistoryStore.h"

#include <QPointer>

#include <utility>

namespace qrv {

RecognitionTask::RecognitionTask(DictationContext& context, Tools tools, quint64 generation, Inputs inputs,
                                 QObject* parent)
    : QObject(parent), m_context(context), m_tools(tools), m_generation(generation), m_inputs(std::move(inputs))
{}

bool RecognitionTask::ownsDictation() const
{
    return m_context.dictationNumber() == m_generation;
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
    if (!m_inputs.markers.isEmpty()) {
        stop = m_context.recognizeWithMarkers(m_inputs.audioPath, m_inputs.markers, m_inputs.language, m_inputs.prompt,
                                              kMarkersLabel, [self](const TextOutcome& outcome) {
                                                  if (!self)
                                                      return;
                                                  self->recognitionAnswered();
                                                  if (!outcome.text) {
                                                      outcome.failure.cancelled ? self->endCancelled()
                                                                                : self->endWithError(outcome.failure);
                                                      return;
                                                  }
                                                  // Rules and aliases were applied to each slice already.
                                                  self->recognized(*outcome.text, *outcome.text);
                                              });
    } else {
        stop = m_context.recognize(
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
                const TranscriptionProcessingResult rules = self->m_tools.chain.applyExclusionRules(*outcome.text);
                if (rules.isExcluded) {
                    self->endExcluded(rules.originalText);
                    return;
                }
                const QString aliased = self->m_tools.chain.applyDictionaryAliases(rules.outputText,
                                                                                   self->m_inputs.language, kLabel);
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
    const PostProcessingChain& chain = m_tools.chain;
    const auto label = m_inputs.markers.isEmpty() ? kLabel : kMarkersLabel;
    m_fallbackText = processed;
    const PostProcessingChain::Protected protectedText = chain.protectClipboardMarkers(processed, m_inputs.markers,
                                                                                       label);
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
    m_tools.chain.cleanUpProjectPromptIfNeeded(text, m_inputs.markers, m_inputs.language,
                                               [self](const QString& cleaned) {
                                                   if (self)
                                                       self->afterCleanUp(cleaned);
                                               });
}

void RecognitionTask::afterCleanUp(const QString& text)
{
    const PostProcessingChain& chain = m_tools.chain;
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
    const PostProcessingChain& chain = m_tools.chain;
    const QString formattedSource = chain.applyMarkdownFormatting(source);
    const std::optional<QString> formattedTranslation = translation ? std::optional<QString>(
                                                            chain.applyMarkdownFormatting(*translation))
                                                                    : std::nullopt;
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
    m_context.endDictationTiming();
    m_context.releaseTask(this);
    m_context.forgetTarget();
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
    const QString output = translation.value_or(source);
    m_context.releaseTask(this);
    m_tools.analytics.logDictationCompleted(m_inputs.language, output);
    m_context.endDictationTiming();
    if (m_inputs.historyItemID)
        m_tools.history.update(*m_inputs.historyItemID, m_rawText, output, m_inputs.language);
    QPointer<RecognitionTask> self(this);
    m_context.deliverResult(output, m_fallbackText, m_inputs.language, m_inputs.markers,
                            TranscriptionState::result(source, translation), [self] {
                                if (self)
                                    self->finish();
                            });
}

void RecognitionTask::endEmpty()
{
    if (ownsDictation()) {
        m_tools.analytics.logDictationFailed(QStringLiteral("empty_result"));
        // A dictation started with the hotkey says so where the user looks.
        const bool byHotkey = m_context.injectsResult();
        clearFields();
        m_context.setState(TranscriptionState::idle());
        const QString message = localized(QStringLiteral("no_speech_detected"));
        m_context.setStatusMessage(message);
        if (byHotkey)
            m_context.showToast(message);
    }
    finish();
}

void RecognitionTask::endExcluded(const QString& recognized)
{
    if (ownsDictation()) {
        m_tools.analytics.logDictationCompleted(m_inputs.language, recognized);
        m_context.endDictationTiming();
        if (m_inputs.historyItemID)
            m_tools.history.update(*m_inputs.historyItemID, recognized, QString(), m_inputs.language);
        clearFields();
        m_context.setState(TranscriptionState::idle());
        if (m_tools.settings.showExclusionNotifications())
            m_context.showToast(localized(QStringLiteral("exclusion_triggered")));
    }
    finish();
}

void RecognitionTask::endCancelled()
{
    if (ownsDictation()) {
        m_context.setAIFixing(false);
        clearFields();
        m_context.setState(TranscriptionState::idle());
    }
    finish();
}

void RecognitionTask::endWithError(const ServiceFailure& failure)
{
    if (ownsDictation() && !m_cancelled) {
        m_context.setAIFixing(false);
        m_tools.analytics.logDictationFailed(failure.analyticsType);
        // The main window is closed during a dictation started with the
        // hotkey: its failure is also said where the user looks.
        const bool byHotkey = m_context.injectsResult();
        clearFields();
        // The main window keeps the service's own words; the notice says
        // only what happened and what to do.
        m_context.setFailureMessage(failure);
        m_context.setState(TranscriptionState::idle());
        if (byHotkey)
            m_context.showToast(failure.text(m_tools.settings.interfaceLanguage()));
    } else if (m_cancelled) {
        endCancelled();
        return;
    }
    finish();
}

QString RecognitionTask::localized(const QString& key) const
{
    return localizedString(key, m_tools.settings.interfaceLanguage());
}

} // namespace qrv

#include "moc_RecognitionTask.cpp"
