// SPDX-License-Identifier: MIT
#include "dictation/HistoryActions.h"

#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "core/TranscriptionError.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/InsertionText.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/RecognitionChoices.h"
#include "history/TranscriptionHistoryStore.h"
#include "processing/LLMCorrector.h"

#include <QFileInfo>
#include <QPointer>

namespace qrv {

HistoryActions::HistoryActions(DictationContext& context, Tools tools, QObject* parent)
    : QObject(parent), m_context(context), m_tools(tools)
{}

QString HistoryActions::localized(const QString& key) const
{
    return localizedString(key, m_tools.settings.interfaceLanguage());
}

void HistoryActions::setStateUnlessDictating(const TranscriptionState& state)
{
    // A dictation started meanwhile owns the state until it ends.
    if (m_context.isDictating())
        return;
    m_context.setState(state);
}

void HistoryActions::endRetry(const QUuid& id)
{
    tellEnded(m_retrying.take(id));
}

void HistoryActions::tellEnded(const QList<std::function<void()>>& waiting)
{
    for (const auto& finished : waiting)
        if (finished)
            finished();
}

void HistoryActions::retryTranscription(const TranscriptionHistoryItem& item, std::function<void()> finished)
{
    if (!item.audioFileURL || !QFileInfo::exists(item.audioFileURL->toLocalFile())) {
        if (finished)
            finished();
        return;
    }
    // One retry of an item at a time: two would race to write its texts.
    if (const auto running = m_retrying.find(item.id); running != m_retrying.end()) {
        running->append(std::move(finished));
        return;
    }
    // An older failure no longer says why this item has no text, even
    // when this retry cannot start.
    m_retryFailures.remove(item.id);
    const AppSettings& settings = m_tools.settings;
    if (const auto message = RecognitionChoices::unavailableMessage(settings, m_tools.services,
                                                                    settings.transcriptionEngine(), true)) {
        m_context.setStatusMessage(*message);
        m_context.showToast(*message);
        if (finished)
            finished();
        return;
    }
    // Shown until this retry's own ending replaces it.
    m_context.setStatusMessage(localized(QStringLiteral("transcribing")),
                               DictationContext::StatusLifetime::untilReplaced);

    const TranscriptionEngine engine = settings.transcriptionEngine();
    const RecognitionLanguage language = RecognitionChoices::language(settings, settings.recognitionLanguage(), engine);
    const std::optional<QString> prompt = RecognitionChoices::prompt(settings, language, engine);
    const bool translate = settings.translateToEnglish();
    const QString path = item.audioFileURL->toLocalFile();
    m_retrying.insert(item.id, {std::move(finished)});
    QPointer<HistoryActions> self(this);

    const auto failed = [self, item](const ServiceFailure& failure) {
        if (!self)
            return;
        self->retryFailed(item.id, failure);
        self->endRetry(item.id);
    };

    if (item.projectFileMarkers.isEmpty()) {
        m_context.recognize(
            path, language, prompt, kRetryLabel, [self, item, language, translate, failed](const TextOutcome& outcome) {
                if (!self)
                    return;
                if (!outcome.text) {
                    failed(outcome.failure);
                    return;
                }
                const PostProcessingChain& chain = self->m_tools.chain;
                const TranscriptionProcessingResult rules = chain.applyExclusionRules(*outcome.text, true);
                // Text the rules reject counts as nothing recognised, as in a
                // live dictation; it never becomes the item's text.
                const QString source = rules.outputText.isEmpty()
                                           ? QString()
                                           : chain.applyDictionaryAliases(rules.outputText, language, kRetryLabel);
                if (rules.matchedExclusion && self->m_tools.settings.showExclusionNotifications())
                    self->m_context.showToast(self->localized(QStringLiteral("exclusion_triggered")));
                self->retryRecognized(item, rules.originalText, source, language, translate);
            });
        return;
    }
    m_context.recognizeWithMarkers(
        path, item.projectFileMarkers, language, prompt, kRetryMarkersLabel,
        [self, item, language, translate, failed](const TextOutcome& outcome) {
            if (!self)
                return;
            if (!outcome.text) {
                failed(outcome.failure);
                return;
            }
            const QString rawText = *outcome.text;
            const PostProcessingChain& chain = self->m_tools.chain;
            const auto protectedText = chain.protectClipboardMarkers(rawText, item.projectFileMarkers, kRetryLabel);
            chain.cleanUpProjectPromptIfNeeded(
                protectedText.text, item.projectFileMarkers, language,
                [self, item, language, translate, rawText,
                 placeholders = protectedText.placeholders](const QString& cleaned) {
                    if (!self)
                        return;
                    const PostProcessingChain& chain = self->m_tools.chain;
                    const QString restored = chain.restoreProtectedClipboardMarkers(cleaned, placeholders, rawText,
                                                                                    kRetryLabel);
                    const QString source = chain.restoreClipboardPlaceholders(restored, item.projectFileMarkers,
                                                                              kRetryLabel);
                    self->retryRecognized(item, rawText, source, language, translate);
                });
        });
}

void HistoryActions::retryFailed(const QUuid& id, const ServiceFailure& failure)
{
    const InterfaceLanguage language = m_tools.settings.interfaceLanguage();
    m_context.setStatusMessage(failure.text(language));
    if (failure.cancelled)
        return;
    // Told where the user clicked: on the item's row, in the main window
    // (unless a dictation owns it now) and as a notice, since the main
    // window may be hidden behind the history list or closed.
    m_retryFailures.insert(id, failure);
    if (!m_context.isDictating())
        m_context.setFailureMessage(failure);
    m_context.showToast(failure.text(language));
}

std::optional<QString> HistoryActions::retryFailure(const QUuid& id) const
{
    const auto found = m_retryFailures.constFind(id);
    if (found == m_retryFailures.constEnd())
        return std::nullopt;
    // The card keeps this until the next retry: a countdown ("in 20 s")
    // would soon be untrue, so it reads in its plain wording.
    ServiceFailure lasting = *found;
    lasting.localizationKey = lastingLocalizationKey(lasting.localizationKey);
    // OpenAI's refusal of the request says why in OpenAI's own words: they
    // stay on the card as its quote after the sentence, as in the main
    // window.
    if (isOpenAIRequestRefusalKey(lasting.localizationKey))
        return lasting.message(m_tools.settings.interfaceLanguage());
    return lasting.text(m_tools.settings.interfaceLanguage());
}

void HistoryActions::retryRecognized(const TranscriptionHistoryItem& item, const QString& rawText,
                                     const QString& source, RecognitionLanguage language, bool translate)
{
    if (!translate || source.isEmpty()) {
        finishRetry(item, rawText, source, std::nullopt, language);
        return;
    }
    QPointer<HistoryActions> self(this);
    m_tools.chain.translate(source, language, kRetryLabel, QStringLiteral("history_retry"),
                            [self, item, rawText, source, language](const PostProcessingChain::Translation& result) {
                                if (self)
                                    self->finishRetry(item, rawText, source, result.text, language);
                            });
}

void HistoryActions::finishRetry(const TranscriptionHistoryItem& item, const QString& rawText, const QString& source,
                                 const std::optional<QString>& translation, RecognitionLanguage language)
{
    // The item may be retried again from here on; its waiters hear of the
    // end once the texts are shown.
    const QList<std::function<void()>> waiting = m_retrying.take(item.id);
    const PostProcessingChain& chain = m_tools.chain;
    const QString formattedSource = chain.applyMarkdownFormatting(source);
    const std::optional<QString> formattedTranslation = translation ? std::optional<QString>(
                                                            chain.applyMarkdownFormatting(*translation))
                                                                    : std::nullopt;
    const QString output = formattedTranslation.value_or(formattedSource);
    chain.logFinalMarkdownOutput(output, kRetryLabel);
    m_tools.history.update(item.id, rawText, output, language);
    m_context.setCurrentHistoryItemID(item.id);
    // An older failure no longer stands in the main window for this result.
    if (!m_context.isDictating())
        m_context.setErrorMessage(std::nullopt);
    if (output.isEmpty()) {
        setStateUnlessDictating(TranscriptionState::idle());
        // Nothing was recognised: saying "updated" would claim a result.
        m_context.setStatusMessage(localized(QStringLiteral("no_speech_detected")));
        tellEnded(waiting);
        return;
    }
    setStateUnlessDictating(TranscriptionState::result(formattedSource, formattedTranslation));
    if (m_tools.settings.autoCopyResult())
        m_context.copyResult(output);
    emit showPanelRequested();
    m_context.setStatusMessage(localized(QStringLiteral("transcription_updated")));
    tellEnded(waiting);
}

void HistoryActions::improveTranscription(const TranscriptionHistoryItem& item)
{
    const DictationServices& services = m_tools.services;
    if (!services.hasOpenAIKey()) {
        // Says what is missing and where to add it, as a dictation without a
        // key does.
        m_context.showToast(localized(QStringLiteral("ai_correction_key_required")));
        return;
    }
    QString source = item.text.trimmed();
    if (source.isEmpty())
        source = item.rawText.trimmed();
    if (source.isEmpty()) {
        m_context.showToast(localized(QStringLiteral("nothing_to_fix")));
        return;
    }
    m_tools.analytics.logAIFixUsed(QStringLiteral("history"));
    m_context.setAIFixing(true);
    const PostProcessingChain& chain = m_tools.chain;
    const auto protectedText = chain.protectClipboardMarkers(source, item.projectFileMarkers, kAIFixLabel);
    QPointer<HistoryActions> self(this);
    m_tools.services.aiFix(
        protectedText.text, item.language, [self, item, source, protectedText](const TextOutcome& outcome) {
            if (!self)
                return;
            DictationContext& context = self->m_context;
            const Tools& tools = self->m_tools;
            if (!outcome.text) {
                // Says why, as a dictation's notice says it: the transport's
                // failure or OpenAI's refusal. An answer without a usable
                // text has no sentence of its own.
                const ServiceFailure& failure = outcome.failure;
                const QString cause = failure.localizationKey.isEmpty()
                                          ? QString()
                                          : failure.text(tools.settings.interfaceLanguage());
                context.showToast(self->localized(QStringLiteral("ai_correction_failed")).arg(cause).trimmed());
                context.setAIFixing(false);
                return;
            }
            const bool acceptable = tools.services.isAcceptableCorrection(protectedText.text, *outcome.text,
                                                                          item.language);
            const QString chosen = acceptable ? *outcome.text : protectedText.text;
            const PostProcessingChain& chain = tools.chain;
            const QString restored = chain.restoreProtectedClipboardMarkers(chosen, protectedText.placeholders, source,
                                                                            kAIFixLabel);
            const QString final = chain.restoreClipboardPlaceholders(restored, item.projectFileMarkers, kAIFixLabel);
            if (final == source) {
                context.showToast(self->localized(QStringLiteral("looks_correct_already")));
                context.setAIFixing(false);
                return;
            }
            const QString formatted = chain.applyMarkdownFormatting(final);
            tools.history.update(item.id, formatted);
            context.setCurrentHistoryItemID(item.id);
            self->setStateUnlessDictating(TranscriptionState::result(formatted));
            if (tools.settings.autoCopyResult())
                context.copyResult(formatted);
            emit self->showPanelRequested();
            QString message = self->localized(QStringLiteral("fixed_by_ai"));
            if (tools.settings.showCorrectionCost())
                message += QStringLiteral(" (") + LLMCorrector::estimatedCostText(source, restored)
                           + QStringLiteral(")");
            context.showToast(message);
            context.setAIFixing(false);
        });
}

} // namespace qrv

#include "moc_HistoryActions.cpp"
