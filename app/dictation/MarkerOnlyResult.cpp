// SPDX-License-Identifier: MIT
#include "dictation/MarkerOnlyResult.h"

#include "core/AppSettings.h"
#include "core/Clock.h"
#include "core/DeveloperLogStore.h"
#include "core/Localizer.h"
#include "dictation/DictationAnalytics.h"
#include "dictation/DictationContext.h"
#include "dictation/InsertionText.h"
#include "dictation/PostProcessingChain.h"
#include "dictation/RecognitionChoices.h"
#include "dictation/ResultDelivery.h"
#include "dictation/TargetActivation.h"
#include "dictation/TextInjector.h"
#include "history/TranscriptionHistoryStore.h"
#include "platform/ActiveWindowTracker.h"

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

    const std::optional<ApplicationWindow> target = m_context.target();
    const bool targetGone = target && !m_tools.windows.isRunning(*target);
    if (!m_context.injectsResult() || !settings.autoPasteEnabled() || targetGone) {
        if (targetGone) {
            // Typing into whatever has the focus now could land anywhere.
            const bool copied = m_context.copyResult(resultText);
            m_context.setStatusMessage(
                localized(copied ? QStringLiteral("target_gone_copied") : QStringLiteral("copy_failed")));
        } else if (settings.autoCopyResult()) {
            const bool copied = m_context.copyResult(resultText);
            m_context.setStatusMessage(localized(copied ? QStringLiteral("copied") : QStringLiteral("copy_failed")));
        }
        finishWithResult(resultText);
        return;
    }

    m_context.setState(TranscriptionState::transcribing());
    m_context.setPasteUnderWay(true);
    // The paste is this dictation's task while it runs; a cancel replaces
    // it, which the paste checks before it sends the keystroke.
    auto* task = new QObject(this);
    m_context.setRunningTask(task);
    QPointer<MarkerOnlyResult> self(this);
    QPointer<QObject> guard(task);
    auto paste = [self, guard, target, markerText, resultText, language, markers] {
        if (!self)
            return;
        if (!guard || !self->m_context.isRunningTask(guard.data())) {
            delete guard.data(); // cancelled: no keystroke
            self->m_context.setPasteUnderWay(false);
            return;
        }
        self->m_tools.textInjector.insert(
            resultText, self->m_tools.settings.markdownFormattingMode(),
            [self, guard, target, markerText, resultText, language, markers](PasteOutcome outcome) {
                if (!self)
                    return;
                switch (outcome) {
                case PasteOutcome::Pasted: {
                    const QDateTime now = self->m_tools.clock.now();
                    self->m_context.recordPaste(
                        LastInjection{markerText, resultText, int(InsertionText::characterCount(resultText)), now, now,
                                      target && !target->appId.isEmpty() ? std::optional<QString>(target->appId)
                                                                         : std::nullopt,
                                      language, markers});
                    const auto& notKept = self->m_tools.textInjector.notKeptInLastPaste();
                    if (notKept.isEmpty()) {
                        self->m_context.setStatusMessage(self->localized(QStringLiteral("inserted")));
                    } else {
                        const QString notice = ResultDelivery::notKeptNotice(notKept, [&self](const QString& key) {
                            return self->localized(key);
                        });
                        self->m_context.setStatusMessage(notice);
                        self->m_context.showToast(notice);
                    }
                    break;
                }
                case PasteOutcome::CopiedInstead:
                    self->m_context.setStatusMessage(self->localized(QStringLiteral("paste_unavailable_copied")));
                    break;
                case PasteOutcome::Failed:
                    self->m_context.setStatusMessage(self->localized(QStringLiteral("copy_failed")));
                    break;
                case PasteOutcome::NothingToDo:
                    break;
                }
                const bool stillCurrent = guard && self->m_context.isRunningTask(guard.data());
                if (stillCurrent) {
                    self->m_context.releaseTask(guard.data());
                    self->finishWithResult(resultText);
                }
                if (guard)
                    guard->deleteLater();
                self->m_context.setPasteUnderWay(false);
            });
    };
    // The copy of the user's clipboard first: the shortcut then follows the
    // target's activation at once.
    m_tools.textInjector.whenUsersClipboardKept(this, [self, target, paste] {
        if (!self)
            return;
        if (target)
            TargetActivation::activateThen(self->m_tools.windows, self->m_tools.clock, self, *target, kActivationDelay,
                                           paste);
        else
            paste();
    });
}

} // namespace qrv

#include "moc_MarkerOnlyResult.cpp"
