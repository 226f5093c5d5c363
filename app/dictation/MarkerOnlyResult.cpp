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
#include "dictation/ResultDelivery.h"
#include "history/TranscriptionHistoryStore.h"

#include <QPointer>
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

void MarkerOnlyResult::finishWithResult(const QString& text)
{
    m_context.forgetTarget();
    m_context.setState(TranscriptionState::result(text));
    m_context.announceResultDelivered();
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

    ResultDelivery::Request request{resultText, markerText,         language,
                                    markers,    m_context.target(), m_context.injectsResult(),
                                    {}};
    const bool pastes = m_context.injectsResult() && settings.autoPasteEnabled();
    QPointer<MarkerOnlyResult> self(this);
    if (!pastes) {
        m_tools.delivery.deliver(request, [self, resultText](std::optional<LastInjection>) {
            if (self)
                self->finishWithResult(resultText);
        });
        return;
    }

    m_context.setState(TranscriptionState::transcribing());
    m_context.setPasteUnderWay(true);
    // The paste is this dictation's task while it runs; a cancel replaces
    // it, and the delivery then sends no keystroke.
    auto* task = new QObject(this);
    m_context.setRunningTask(task);
    QPointer<QObject> guard(task);
    request.stillWanted = [self, guard] { return self && guard && self->m_context.isRunningTask(guard.data()); };
    m_tools.delivery.deliver(request, [self, guard, resultText](std::optional<LastInjection> record) {
        if (!self)
            return;
        if (record)
            self->m_context.recordPaste(*record);
        if (guard && self->m_context.isRunningTask(guard.data())) {
            self->m_context.releaseTask(guard.data());
            self->finishWithResult(resultText);
        }
        if (guard)
            guard->deleteLater();
        self->m_context.setPasteUnderWay(false);
    });
}

} // namespace qrv

#include "moc_MarkerOnlyResult.cpp"
