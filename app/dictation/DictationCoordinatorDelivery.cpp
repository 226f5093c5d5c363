// SPDX-License-Identifier: MIT
// The coordinator's wiring of recognition and of the result's delivery:
// what the dictation's tasks ask of it to recognise, paste or copy a text.
#include "dictation/DictationCoordinator.h"

#include "core/AppSettings.h"
#include "dictation/DictationRecognition.h"
#include "dictation/MarkerOnlyResult.h"
#include "dictation/RecordingInsertions.h"
#include "dictation/ResultDelivery.h"
#include "platform/ActiveWindowTracker.h"

namespace qrv {

// --- Recognition and delivery ------------------------------------------------------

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

bool DictationCoordinator::copyResultToClipboard(const QString& text)
{
    return m_delivery->copy(text);
}

void DictationCoordinator::deliverResult(const QString& output, const QString& originalText,
                                         RecognitionLanguage language, const ProjectFileMarkers& markers,
                                         const TranscriptionState& result, std::function<void()> done)
{
    const ResultDelivery::Request request{output,  originalText,           language,
                                          markers, m_previousFrontmostApp, m_shouldInjectResult};
    QPointer<DictationCoordinator> self(this);
    const quint64 dictation = m_dictationGeneration;
    m_deliveryInFlight = true;
    m_resetAfterDelivery = false;
    // A hotkey press from now until the paste is done is kept for its end.
    m_pending->setPasteUnderWay(true);
    const bool pasting = m_delivery->deliver(request, [self, dictation, result,
                                                       done](std::optional<LastInjection> record) {
        if (!self)
            return;
        self->m_deliveryInFlight = false;
        const bool endedByUser = std::exchange(self->m_resetAfterDelivery, false);
        if (record)
            self->m_lastInjection = record;
        if (self->m_dictationGeneration == dictation) {
            self->forgetTarget();
            self->setState(endedByUser ? TranscriptionState::idle() : result);
        }
        if (record || !endedByUser)
            emit self->resultDelivered();
        done();
        if (self)
            self->m_pending->setPasteUnderWay(false);
    });
    // A marker-only take comes here straight from the recording.
    if (pasting && !m_state.isTranscribing())
        setState(TranscriptionState::transcribing());
}

bool DictationCoordinator::callOffDelivery()
{
    // A paste whose shortcut is not sent yet sends none and ends now, idle;
    // one whose shortcut was sent runs to its end (the user's clipboard
    // comes back) and the state turns idle then. Either way the text stays
    // in the history.
    m_resetAfterDelivery = true;
    return m_delivery->callOff();
}

} // namespace qrv
