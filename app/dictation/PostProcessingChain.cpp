// SPDX-License-Identifier: MIT
#include "dictation/PostProcessingChain.h"

#include "core/AppSettings.h"
#include "core/BoolText.h"
#include "core/DeveloperLogStore.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/InsertionText.h"
#include "processing/MarkdownClipboardWriter.h"
#include "processing/MarkdownTechnicalFormatter.h"

namespace qrv {

namespace {
const QString kExclusionKey = QStringLiteral("exclusion_triggered");

} // namespace

PostProcessingChain::PostProcessingChain(const AppSettings& settings, const DictationServices& services,
                                         const DictationAnalytics& analytics, Hooks hooks)
    : m_settings(settings), m_services(services), m_analytics(analytics), m_hooks(std::move(hooks))
{}

void PostProcessingChain::developerLog(const QString& title, const QStringList& lines) const
{
    if (m_settings.developerModeEnabled())
        DeveloperLogStore::shared().log(title, lines);
}

TranscriptionProcessingResult PostProcessingChain::applyExclusionRules(const QString& text, bool quiet) const
{
    TranscriptionProcessingResult result = TranscriptionFilterStore::process(text);
    if (!quiet && !result.isExcluded && result.matchedExclusion && m_settings.showExclusionNotifications()
        && m_hooks.showToast)
        m_hooks.showToast(m_hooks.localize(kExclusionKey));
    return result;
}

QString PostProcessingChain::applyDictionaryAliases(const QString& text, RecognitionLanguage language,
                                                    const QString& label) const
{
    const RecognitionLanguage dictionaryLanguage = m_settings.effectiveLanguage(language);
    const QStringList categories = m_settings.enabledDictionaryIDs();
    const AliasResult result = m_services.applyDictionaryAliases(text, categories, dictionaryLanguage);
    if (result.replacements.isEmpty())
        return result.text;
    QStringList lines{QStringLiteral("Source: ") + label,
                      QStringLiteral("Dictionary language: ") + rawValue(dictionaryLanguage),
                      QStringLiteral("Enabled dictionaries: ") + categories.join(QStringLiteral(", ")),
                      QStringLiteral("Replacements:")};
    for (const AliasReplacement& replacement : result.replacements)
        lines << QStringLiteral("%1 -> %2 x%3").arg(replacement.alias, replacement.canonical).arg(replacement.count);
    developerLog(QStringLiteral("Dictionary alias replacements"), lines);
    return result.text;
}

ProjectFileMarkers PostProcessingChain::numberedClipboardMarkers(const ProjectFileMarkers& markers)
{
    ProjectFileMarkers sorted = markers;
    InsertionText::sortMarkersByTime(sorted);
    ProjectFileMarkers numbered;
    for (const ProjectFileMarker& marker : sorted) {
        if (marker.kind == DictationInsertionMarkerKind::ClipboardText && marker.insertionText
            && !marker.insertionText->isEmpty())
            numbered.append(marker);
    }
    return numbered;
}

QString PostProcessingChain::placeholder(int number)
{
    return QStringLiteral("<<<QUORVELLANTS_CLIPBOARD_%1>>>").arg(number);
}

PostProcessingChain::Protected PostProcessingChain::protectClipboardMarkers(const QString& text,
                                                                            const ProjectFileMarkers& markers,
                                                                            const QString& label) const
{
    const ProjectFileMarkers numbered = numberedClipboardMarkers(markers);
    Protected result{text, {}};
    QList<ClipboardMarkerSearchResult> results;
    for (qsizetype i = 0; i < numbered.size(); ++i) {
        const int number = int(i) + 1;
        const QString stored = *numbered.at(i).insertionText;
        qsizetype position = result.text.indexOf(stored);
        qsizetype length = stored.size();
        const QString trimmed = stored.trimmed();
        if (position < 0 && trimmed != stored && !trimmed.isEmpty()) {
            position = result.text.indexOf(trimmed);
            length = trimmed.size();
        }
        const bool found = position >= 0;
        if (found) {
            result.text.replace(position, length, placeholder(number));
            result.placeholders.append({placeholder(number), stored});
        }
        results.append({number, stored, found});
    }
    m_analytics.logClipboardMarkerSearch(label, text, markers, results);
    if (!result.placeholders.isEmpty())
        developerLog(QStringLiteral("Clipboard marker protection"),
                     {QStringLiteral("Protected marker count: ") + QString::number(result.placeholders.size()),
                      QStringLiteral("Protected text chars: ")
                          + QString::number(InsertionText::characterCount(result.text)),
                      QStringLiteral("Protected text:"), result.text});
    return result;
}

bool PostProcessingChain::keepsTheSubstance(const QString& input, const QString& answer)
{
    const qsizetype sent = InsertionText::characterCount(input.trimmed());
    const qsizetype received = InsertionText::characterCount(answer.trimmed());
    if (received == 0)
        return false;
    // A correction fixes words; it does not drop half of them. Short inputs
    // are left to the language check, where a few characters are noise.
    return sent < 40 || received * 2 >= sent;
}

void PostProcessingChain::autoAIFixIfEnabled(const QString& text, RecognitionLanguage language,
                                             std::function<void(const QString&)> done) const
{
    if (!m_settings.autoAIFixAfterTranscription() || !hasOpenAIKey() || text.trimmed().isEmpty()) {
        done(text);
        return;
    }
    m_analytics.logAIFixUsed(QStringLiteral("automatic"));
    m_hooks.setAIFixing(true);
    const auto hooks = m_hooks;
    const DictationServices* services = &m_services;
    m_services.aiFix(text, language, [text, language, hooks, services, done](const TextOutcome& outcome) {
        QString chosen = text;
        if (outcome.text) {
            const bool acceptable = services->isAcceptableCorrection(text, *outcome.text, language);
            if (acceptable && keepsTheSubstance(text, *outcome.text))
                chosen = *outcome.text;
            if (chosen.isEmpty())
                chosen = text;
        }
        hooks.setAIFixing(false);
        done(chosen);
    });
}

void PostProcessingChain::cleanUpProjectPromptIfNeeded(const QString& text, const ProjectFileMarkers& markers,
                                                       RecognitionLanguage language,
                                                       std::function<void(const QString&)> done) const
{
    QStringList paths;
    for (const ProjectFileMarker& marker : markers) {
        if (marker.kind == DictationInsertionMarkerKind::ProjectFile)
            paths.append(marker.relativePath);
    }
    if (paths.isEmpty() || !hasOpenAIKey() || text.trimmed().isEmpty()) {
        done(text);
        return;
    }
    m_services.cleanUpProjectPrompt(text, language, paths, [text, done](const TextOutcome& outcome) {
        done(outcome.text && keepsTheSubstance(text, *outcome.text) ? *outcome.text : text);
    });
}

QString PostProcessingChain::restoreProtectedClipboardMarkers(const QString& text, const Placeholders& placeholders,
                                                              const QString& fallback, const QString& label) const
{
    if (placeholders.isEmpty())
        return text;
    QString restored = text;
    QStringList missing;
    for (const auto& [name, insertion] : placeholders) {
        if (restored.contains(name))
            restored.replace(name, insertion);
        else
            missing.append(name);
    }
    if (!missing.isEmpty()) {
        developerLog(QStringLiteral("Clipboard marker protection fallback"),
                     {QStringLiteral("Source: ") + label,
                      QStringLiteral("Missing placeholders: ") + missing.join(QStringLiteral(", ")),
                      QStringLiteral("Fallback chars: ") + QString::number(InsertionText::characterCount(fallback)),
                      QStringLiteral("Fallback text:"), fallback});
        return fallback;
    }
    developerLog(QStringLiteral("Clipboard marker protection restored"),
                 {QStringLiteral("Source: ") + label,
                  QStringLiteral("Restored marker count: ") + QString::number(placeholders.size()),
                  QStringLiteral("Restored text chars: ") + QString::number(InsertionText::characterCount(restored)),
                  QStringLiteral("Restored text:"), restored});
    return restored;
}

QString PostProcessingChain::restoreClipboardPlaceholders(const QString& text, const ProjectFileMarkers& markers,
                                                          const QString& label) const
{
    const ProjectFileMarkers numbered = numberedClipboardMarkers(markers);
    QString restored = text;
    QStringList replaced;
    for (qsizetype i = 0; i < numbered.size(); ++i) {
        const QString name = placeholder(int(i) + 1);
        if (restored.contains(name)) {
            restored.replace(name, *numbered.at(i).insertionText);
            replaced.append(name);
        }
    }
    if (!replaced.isEmpty())
        developerLog(QStringLiteral("Clipboard placeholder leak restored"),
                     {QStringLiteral("Source: ") + label,
                      QStringLiteral("Replaced placeholders: ") + replaced.join(QStringLiteral(", ")),
                      QStringLiteral("Restored text chars: ")
                          + QString::number(InsertionText::characterCount(restored)),
                      QStringLiteral("Restored text:"), restored});
    return restored;
}

RecognitionLanguage PostProcessingChain::translationSourceLanguage(RecognitionLanguage language) const
{
    return m_settings.effectiveLanguage(language);
}

void PostProcessingChain::translate(const QString& text, RecognitionLanguage language, const QString& label,
                                    const QString& source, std::function<void(const Translation&)> done) const
{
    const RecognitionLanguage from = translationSourceLanguage(language);
    if (text.trimmed().isEmpty() || from == RecognitionLanguage::english) {
        m_analytics.logTranslationUsed(source, QStringLiteral("success"), language);
        done(Translation{text.trimmed().isEmpty() ? QString() : text, std::nullopt});
        return;
    }
    const bool forceLocal = m_settings.alwaysUseLocalTranslation();
    const auto finish = [this, language, label, source, from, forceLocal, done](const TextOutcome& outcome) {
        if (outcome.text) {
            m_analytics.logTranslationUsed(source, QStringLiteral("success"), language);
            done(Translation{outcome.text, std::nullopt});
            return;
        }
        m_analytics.logTranslationUsed(source, QStringLiteral("failed"), language);
        DeveloperLogStore::shared().log(QStringLiteral("Prompt translation failed"),
                                        {QStringLiteral("Source: ") + label,
                                         QStringLiteral("Force local: ") + boolText(forceLocal),
                                         QStringLiteral("Source language: ") + rawValue(from),
                                         QStringLiteral("Target language: en"),
                                         QStringLiteral("Error: ") + outcome.failure.description});
        // The user asked for English: say that it did not happen, in every
        // mode, rather than hand over the untranslated text silently. The
        // toast outlives the paste's own status notice.
        const QString shown = outcome.failure.text(m_settings.interfaceLanguage());
        // The reason follows as a sentence of its own, not in brackets: it
        // is often a sentence already, with its own colon and full stop.
        QString reason = shown.trimmed();
        if (!reason.isEmpty() && !QStringLiteral(".!?\u2026").contains(reason.back()))
            reason += u'.';
        const QString message =
            m_hooks.localize(QStringLiteral("translation_failed_untranslated")).arg(reason).trimmed();
        if (m_hooks.showToast)
            m_hooks.showToast(message);
        if (forceLocal && m_hooks.setStatusMessage)
            m_hooks.setStatusMessage(shown);
        done(Translation{std::nullopt, shown});
    };
    if (forceLocal) {
        m_services.translate(TranslationEngineChoice::Local, text, from, finish);
        return;
    }
    const DictationServices* services = &m_services;
    m_services.translate(TranslationEngineChoice::OpenAI, text, from,
                         [services, text, from, finish](const TextOutcome& outcome) {
                             if (outcome.text) {
                                 finish(outcome);
                                 return;
                             }
                             services->translate(TranslationEngineChoice::Local, text, from, finish);
                         });
}

QString PostProcessingChain::applyMarkdownFormatting(const QString& text) const
{
    if (m_settings.markdownFormattingMode() == MarkdownFormattingMode::plain)
        return text;
    return MarkdownTechnicalFormatter::format(text);
}

void PostProcessingChain::logFinalMarkdownOutput(const QString& text, const QString& label) const
{
    if (!m_settings.developerModeEnabled())
        return;
    const MarkdownFormattingMode mode = m_settings.markdownFormattingMode();
    QStringList lines{QStringLiteral("Source: ") + label, QStringLiteral("Markdown mode: ") + rawValue(mode),
                      QStringLiteral("Final text chars: ") + QString::number(InsertionText::characterCount(text)),
                      QStringLiteral("Final text:"), text.isEmpty() ? QStringLiteral("<empty>") : text};
    if (mode == MarkdownFormattingMode::markdownRich) {
        const QString html = MarkdownClipboardWriter::htmlFragment(text);
        lines << QStringLiteral("Generated rich HTML chars: ") + QString::number(InsertionText::characterCount(html))
              << QStringLiteral("Generated rich HTML:") << html;
    }
    DeveloperLogStore::shared().log(QStringLiteral("Final markdown output"), lines);
}

} // namespace qrv
