// SPDX-License-Identifier: MIT
#include "dictation/MarkerOnlyResult.h"

#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "dictation/DictationCoordinator.h"
#include "dictation/DictationClock.h"
#include "dictation/InsertionText.h"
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
                      QStringLiteral("Result text:"), resultText};
    lines << DictationAnalytics::markerLines(sorted);
    return lines;
}

void MarkerOnlyResult::finish(DictationCoordinator& vm, const QString& audioPath, const ProjectFileMarkers& markers)
{
    AppSettings& settings = vm.m_settings;
    const RecognitionLanguage language =
        vm.effectiveLanguage(settings.recognitionLanguage(), settings.transcriptionEngine());
    const QString markerText = InsertionText::markerOnlyText(markers);
    const QString resultText = vm.chain().applyMarkdownFormatting(markerText);
    if (settings.developerModeEnabled())
        DeveloperLogStore::shared().log(QStringLiteral("Marker-only recording assembled"),
                                        assemblyLines(markers, resultText));
    vm.chain().logFinalMarkdownOutput(resultText, kLabel);

    if (resultText.isEmpty()) {
        // Nothing to deliver and no history item to keep the audio with.
        DictationAnalytics::deleteRecordingFile(audioPath, QStringLiteral("recording.marker_only.delete_audio"));
        vm.m_analytics->logDictationFailed(QStringLiteral("empty_marker_only_result"));
        vm.m_counters.startedAt.reset();
        vm.m_shouldInjectResult = false;
        vm.m_previousFrontmostApp.reset();
        vm.setState(TranscriptionState::idle());
        vm.setStatusMessage(vm.localized(QStringLiteral("no_speech_detected")));
        return;
    }

    // The recording stays with the item: what was said (if anything) can
    // still be recognised by a retry.
    const auto item = vm.m_parts.historyStore.add(markerText, resultText, language, QUrl::fromLocalFile(audioPath),
                                                  markers, settings.transcriptionHistoryLimit());
    vm.setCurrentHistoryItemID(item ? std::optional<QUuid>(item->id) : std::nullopt);
    vm.m_analytics->logDictationCompleted(language, resultText);
    vm.m_counters.startedAt.reset();

    const auto finishWithResult = [](DictationCoordinator& owner, const QString& text) {
        owner.m_shouldInjectResult = false;
        owner.m_previousFrontmostApp.reset();
        owner.setState(TranscriptionState::result(text));
        emit owner.resultDelivered();
    };

    const std::optional<ApplicationWindow> target = vm.m_previousFrontmostApp;
    const bool targetGone = target && !vm.m_parts.windows.isRunning(*target);
    if (!vm.m_shouldInjectResult || !settings.autoPasteEnabled() || targetGone) {
        if (targetGone) {
            // Typing into whatever has the focus now could land anywhere.
            const bool copied = vm.copyResultToPasteboard(resultText);
            vm.setStatusMessage(vm.localized(copied ? QStringLiteral("target_gone_copied")
                                                    : QStringLiteral("copy_failed")));
        } else if (settings.autoCopyResult()) {
            const bool copied = vm.copyResultToPasteboard(resultText);
            vm.setStatusMessage(vm.localized(copied ? QStringLiteral("copied") : QStringLiteral("copy_failed")));
        }
        finishWithResult(vm, resultText);
        return;
    }

    vm.setState(TranscriptionState::transcribing());
    // The paste is this dictation's task while it runs; a cancel replaces
    // it, which the paste checks before it sends the keystroke.
    auto* task = new QObject(&vm);
    vm.m_transcriptionTask = task;
    QPointer<DictationCoordinator> self(&vm);
    QPointer<QObject> guard(task);
    auto paste = [self, guard, task, target, markerText, resultText, language, markers, finishWithResult] {
        if (!self)
            return;
        if (!guard || self->m_transcriptionTask.data() != guard.data()) {
            delete guard.data(); // cancelled: no keystroke
            return;
        }
        auto* injector = new TextInjector(self->m_parts.clipboard, self->m_parts.pasteInjector, self->m_parts.clock, task);
        injector->insert(resultText, self->m_settings.markdownFormattingMode(),
                         [self, guard, target, markerText, resultText, language, markers,
                          finishWithResult](PasteOutcome outcome) {
                             if (!self)
                                 return;
                             switch (outcome) {
                             case PasteOutcome::Pasted: {
                                 const QDateTime now = self->m_parts.clock.now();
                                 self->m_lastInjection = LastInjection{
                                     markerText, resultText, int(InsertionText::characterCount(resultText)), now, now,
                                     target && !target->appId.isEmpty() ? std::optional<QString>(target->appId)
                                                                        : std::nullopt,
                                     language, markers};
                                 self->setStatusMessage(self->localized(QStringLiteral("inserted")));
                                 break;
                             }
                             case PasteOutcome::CopiedInstead:
                                 self->setStatusMessage(self->localized(QStringLiteral("paste_unavailable_copied")));
                                 break;
                             case PasteOutcome::Failed:
                                 self->setStatusMessage(self->localized(QStringLiteral("copy_failed")));
                                 break;
                             case PasteOutcome::NothingToDo:
                                 break;
                             }
                             const bool stillCurrent = guard && self->m_transcriptionTask.data() == guard.data();
                             if (stillCurrent) {
                                 self->m_transcriptionTask = nullptr;
                                 finishWithResult(*self, resultText);
                             }
                             if (guard)
                                 guard->deleteLater();
                         });
    };
    if (target) {
        TargetActivation::activateThen(vm.m_parts.windows, vm.m_parts.clock, &vm, *target, kActivationDelay, paste);
    } else {
        paste();
    }
}

} // namespace qrv
