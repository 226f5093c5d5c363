// SPDX-License-Identifier: MIT
#include "dictation/HistoryActions.h"

#include "core/AppSettings.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/InsertionText.h"
#include "history/TranscriptionHistoryStore.h"
#include "processing/LLMCorrector.h"

#include <QFileInfo>
#include <QPointer>

namespace qrv {

HistoryActions::HistoryActions(DictationCoordinator& owner, QObject* parent) : QObject(parent), m_owner(owner) {}

void HistoryActions::setStateUnlessDictating(const TranscriptionState& state)
{
    // A dictation started meanwhile owns the state until it ends.
    if (m_owner.m_state.isRecording() || m_owner.m_state.isTranscribing() || m_owner.m_isStartingRecording)
        return;
    m_owner.setState(state);
}

void HistoryActions::retryTranscription(const TranscriptionHistoryItem& item)
{
    if (!item.audioFileURL || !QFileInfo::exists(item.audioFileURL->toLocalFile()))
        return;
    // One retry of an item at a time: two would race to write its texts.
    if (m_retrying.contains(item.id))
        return;
    AppSettings& settings = m_owner.m_settings;
    if (const auto message = m_owner.engineAvailabilityMessage(settings.transcriptionEngine(), true)) {
        m_owner.setStatusMessage(*message);
        m_owner.showToast(*message);
        return;
    }
    // Shown until this retry's own ending replaces it.
    ++m_owner.m_statusGeneration;
    m_owner.m_statusMessage = m_owner.localized(QStringLiteral("transcribing"));
    emit m_owner.statusMessageChanged();

    const TranscriptionEngine engine = settings.transcriptionEngine();
    const RecognitionLanguage language = m_owner.effectiveLanguage(settings.recognitionLanguage(), engine);
    const std::optional<QString> prompt = m_owner.recognitionPrompt(language, engine);
    const bool translate = settings.translateToEnglish();
    const QString path = item.audioFileURL->toLocalFile();
    m_retrying.insert(item.id);
    QPointer<HistoryActions> self(this);

    const auto failed = [self, item](const ServiceFailure& failure) {
        if (!self)
            return;
        self->m_retrying.remove(item.id);
        self->m_owner.setStatusMessage(failure.description);
    };

    if (item.projectFileMarkers.isEmpty()) {
        m_owner.recognize(path, language, prompt, kRetryLabel, [self, item, language, translate, failed](const TextOutcome& outcome) {
            if (!self)
                return;
            if (!outcome.text) {
                failed(outcome.failure);
                return;
            }
            DictationCoordinator& owner = self->m_owner;
            const TranscriptionProcessingResult rules = owner.chain().applyExclusionRules(*outcome.text, true);
            // Text the rules reject counts as nothing recognised, as in a
            // live dictation; it never becomes the item's text.
            const QString source = rules.outputText.isEmpty()
                                       ? QString()
                                       : owner.chain().applyDictionaryAliases(rules.outputText, language, kRetryLabel);
            if (rules.matchedExclusion && owner.m_settings.showExclusionNotifications())
                owner.showToast(owner.localized(QStringLiteral("exclusion_triggered")));
            self->retryRecognized(item, rules.originalText, source, language, translate);
        });
        return;
    }
    if (!m_owner.m_parts.transcribeWithProjectMarkers) {
        failed(ServiceFailure{QStringLiteral("Recognition of marked recordings is unavailable."), QString(), false});
        return;
    }
    m_owner.m_parts.transcribeWithProjectMarkers(
        path, item.projectFileMarkers, language, prompt, kRetryMarkersLabel,
        [self, item, language, translate, failed](const TextOutcome& outcome) {
            if (!self)
                return;
            if (!outcome.text) {
                failed(outcome.failure);
                return;
            }
            const QString rawText = *outcome.text;
            const PostProcessingChain& chain = self->m_owner.chain();
            const auto protectedText = chain.protectClipboardMarkers(rawText, item.projectFileMarkers, kRetryLabel);
            chain.cleanUpProjectPromptIfNeeded(
                protectedText.text, item.projectFileMarkers, language,
                [self, item, language, translate, rawText, placeholders = protectedText.placeholders](const QString& cleaned) {
                    if (!self)
                        return;
                    const PostProcessingChain& chain = self->m_owner.chain();
                    const QString restored =
                        chain.restoreProtectedClipboardMarkers(cleaned, placeholders, rawText, kRetryLabel);
                    const QString source =
                        chain.restoreClipboardPlaceholders(restored, item.projectFileMarkers, kRetryLabel);
                    self->retryRecognized(item, rawText, source, language, translate);
                });
        });
}

void HistoryActions::retryRecognized(const TranscriptionHistoryItem& item, const QString& rawText,
                                     const QString& source, RecognitionLanguage language, bool translate)
{
    if (!translate || source.isEmpty()) {
        finishRetry(item, rawText, source, std::nullopt, language);
        return;
    }
    QPointer<HistoryActions> self(this);
    m_owner.chain().translate(source, language, kRetryLabel, QStringLiteral("history_retry"),
                              [self, item, rawText, source, language](const PostProcessingChain::Translation& result) {
                                  if (self)
                                      self->finishRetry(item, rawText, source, result.text, language);
                              });
}

void HistoryActions::finishRetry(const TranscriptionHistoryItem& item, const QString& rawText, const QString& source,
                                 const std::optional<QString>& translation, RecognitionLanguage language)
{
    m_retrying.remove(item.id);
    const PostProcessingChain& chain = m_owner.chain();
    const QString formattedSource = chain.applyMarkdownFormatting(source);
    const std::optional<QString> formattedTranslation =
        translation ? std::optional<QString>(chain.applyMarkdownFormatting(*translation)) : std::nullopt;
    const QString output = formattedTranslation.value_or(formattedSource);
    chain.logFinalMarkdownOutput(output, kRetryLabel);
    m_owner.m_parts.historyStore.update(item.id, rawText, output, language);
    m_owner.setCurrentHistoryItemID(item.id);
    if (output.isEmpty()) {
        setStateUnlessDictating(TranscriptionState::idle());
        // Nothing was recognised: saying "updated" would claim a result.
        m_owner.setStatusMessage(m_owner.localized(QStringLiteral("no_speech_detected")));
        return;
    }
    setStateUnlessDictating(TranscriptionState::result(formattedSource, formattedTranslation));
    if (m_owner.m_settings.autoCopyResult())
        m_owner.copyResultToPasteboard(output);
    emit showPanelRequested();
    m_owner.setStatusMessage(m_owner.localized(QStringLiteral("transcription_updated")));
}

void HistoryActions::improveTranscription(const TranscriptionHistoryItem& item)
{
    const DictationServices& services = m_owner.m_parts.services;
    if (!services.hasOpenAIKey || !services.hasOpenAIKey()) {
        m_owner.showToast(m_owner.localized(QStringLiteral("ai_correction_unavailable")));
        return;
    }
    QString source = item.text.trimmed();
    if (source.isEmpty())
        source = item.rawText.trimmed();
    if (source.isEmpty()) {
        m_owner.showToast(m_owner.localized(QStringLiteral("nothing_to_fix")));
        return;
    }
    m_owner.analytics().logAIFixUsed(QStringLiteral("history"));
    if (!m_owner.m_parts.services.aiFix) {
        m_owner.showToast(m_owner.localized(QStringLiteral("ai_correction_unavailable")));
        return;
    }
    m_owner.setAIFixing(true);
    const PostProcessingChain& chain = m_owner.chain();
    const auto protectedText = chain.protectClipboardMarkers(source, item.projectFileMarkers, kAIFixLabel);
    QPointer<HistoryActions> self(this);
    m_owner.m_parts.services.aiFix(
        protectedText.text, item.language,
        [self, item, source, protectedText](const TextOutcome& outcome) {
            if (!self)
                return;
            DictationCoordinator& owner = self->m_owner;
            if (!outcome.text) {
                owner.showToast(owner.localized(QStringLiteral("ai_correction_unavailable")));
                owner.setAIFixing(false);
                return;
            }
            const bool acceptable = !owner.m_parts.services.isAcceptableCorrection ||
                                    owner.m_parts.services.isAcceptableCorrection(protectedText.text, *outcome.text,
                                                                                  item.language);
            const QString chosen = acceptable ? *outcome.text : protectedText.text;
            const PostProcessingChain& chain = owner.chain();
            const QString restored =
                chain.restoreProtectedClipboardMarkers(chosen, protectedText.placeholders, source, kAIFixLabel);
            const QString final = chain.restoreClipboardPlaceholders(restored, item.projectFileMarkers, kAIFixLabel);
            if (final == source) {
                owner.showToast(owner.localized(QStringLiteral("looks_correct_already")));
                owner.setAIFixing(false);
                return;
            }
            const QString formatted = chain.applyMarkdownFormatting(final);
            owner.m_parts.historyStore.update(item.id, formatted);
            owner.setCurrentHistoryItemID(item.id);
            self->setStateUnlessDictating(TranscriptionState::result(formatted));
            if (owner.m_settings.autoCopyResult())
                owner.copyResultToPasteboard(formatted);
            emit self->showPanelRequested();
            QString message = owner.localized(QStringLiteral("fixed_by_ai"));
            if (owner.m_settings.showCorrectionCost())
                message += QStringLiteral(" (") + LLMCorrector::estimatedCostText(source, restored) + QStringLiteral(")");
            owner.showToast(message);
            owner.setAIFixing(false);
        });
}

} // namespace qrv
