// SPDX-License-Identifier: MIT
#include "dictation/MarkerOnlyResult.h"

#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/InsertionText.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/RecognitionChoices.h"
#include "history/TranscriptionHistoryStore.h"

#include <QUrl>

#include <algorithm>

namespace qrv {

QStringList MarkerOnlyResult::assemblyLines(const ProjectFileMarkers& markers, const QString& resultText)
{
    const auto clipboardCount = std::count_if(markers.begin(), markers.end(), [](const ProjectFileMarker& marker) {
        return marker.kind == DictationInsertionMarkerKind::ClipboardText;
    });
    ProjectFileMarkers sorted = markers;
    InsertionText::sortMarkersByTime(sorted);
    QStringList lines{QStringLiteral("Recognition skipped: true"),
                      QStringLiteral("Marker count: ") + QString::number(markers.size()),
                      QStringLiteral("Clipboard marker count: ") + QString::number(clipboardCount),
                      QStringLiteral("Result chars: ") + QString::number(InsertionText::characterCount(resultText)),
                      QStringLiteral("Result text:"),
                      resultText};
    lines << DictationAnalytics::markerLines(sorted);
    return lines;
}

MarkerOnlyResult::MarkerOnlyResult(DictationContext& context, Tools tools, QObject* parent)
    : QObject(parent), m_context(context), m_tools(tools)
{}

QString MarkerOnlyResult::localized(const QString& key) const
{
    return localizedString(key, m_tools.settings.interfaceLanguage());
}

void MarkerOnlyResult::finish(const QString& audioPath, const ProjectFileMarkers& markers)
{
    const AppSettings& settings = m_tools.settings;
    const RecognitionLanguage language = RecognitionChoices::language(settings, settings.recognitionLanguage(),
                                                                      settings.transcriptionEngine());
    const QString markerText = InsertionText::markerOnlyText(markers);
    const QString resultText = m_tools.chain.applyMarkdownFormatting(markerText);
    if (settings.developerModeEnabled())
        DeveloperLogStore::shared().log(QStringLiteral("Marker-only recording assembled"),
                                        assemblyLines(markers, resultText));
    m_tools.chain.logFinalMarkdownOutput(resultText, kLabel);

    if (resultText.isEmpty()) {
        // Nothing to deliver and no history item to keep the audio with.
        DictationAnalytics::deleteRecordingFile(audioPath, QStringLiteral("recording.marker_only.delete_audio"));
        m_tools.analytics.logDictationFailed(QStringLiteral("empty_marker_only_result"));
        m_context.endDictationTiming();
        m_context.forgetTarget();
        m_context.setState(TranscriptionState::idle());
        m_context.setStatusMessage(localized(QStringLiteral("no_speech_detected")));
        return;
    }

    // The recording stays with the item: what was said (if anything) can
    // still be recognised by a retry.
    const auto item = m_tools.history.add(markerText, resultText, language, QUrl::fromLocalFile(audioPath), markers,
                                          settings.transcriptionHistoryLimit());
    m_context.setCurrentHistoryItemID(item ? std::optional<QUuid>(item->id) : std::nullopt);
    m_tools.analytics.logDictationCompleted(language, resultText);
    m_context.endDictationTiming();

    // Pasted or copied as every result is; a cancel before the paste's
    // shortcut sends none.
    m_context.deliverResult(resultText, markerText, language, markers, TranscriptionState::result(resultText), [] {});
}

} // namespace qrv

#include "moc_MarkerOnlyResult.cpp"
