// SPDX-License-Identifier: MIT
#include "dictation/PendingPress.h"

#include "core/AppSettings.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace qrv {

PendingPress::PendingPress(AppSettings& settings, DictationRecorder& recorder, QObject* parent)
    : QObject(parent), m_settings(settings), m_recorder(recorder)
{}

PendingPress::~PendingPress() = default;

void PendingPress::setStarting(bool starting)
{
    m_starting = starting;
    emit changed();
}

void PendingPress::start()
{
    const quint64 number = ++m_startNumber;
    setStarting(true);
    QPointer<PendingPress> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, number] {
            if (!self || number != self->m_startNumber)
                return;
            self->m_recorder.setSilenceThreshold(
                static_cast<float>(std::clamp(self->m_settings.silenceThreshold(), 0.003, 0.05)));
            // The microphone is checked and recorded as chosen when the
            // press came.
            const QString microphone = self->m_settings.selectedMicrophoneUID().value_or(QString());
            self->m_recorder.requestMicrophonePermission(microphone, [self, number, microphone](
                                                                         std::optional<RecorderStartFailure> failure) {
                if (!self || number != self->m_startNumber)
                    return;
                if (failure) {
                    self->answer(number, failure);
                    return;
                }
                // The recorder answers once the sound server did; the start
                // stays pending (and may be dropped) until then.
                self->m_recorder.startRecording(microphone,
                                                [self, number](std::optional<RecorderStartFailure> failure) {
                                                    if (self && number == self->m_startNumber)
                                                        self->answer(number, failure);
                                                });
            });
        },
        Qt::QueuedConnection);
}

void PendingPress::answer(quint64 number, const std::optional<RecorderStartFailure>& failure)
{
    QPointer<PendingPress> self(this);
    if (failure)
        emit startFailed(*failure);
    else
        emit recordingBegan();
    // Handling the answer may have dropped this start or made the owner go.
    if (self && number == m_startNumber && m_starting)
        setStarting(false);
}

void PendingPress::dropStart()
{
    if (!m_starting)
        return;
    ++m_startNumber; // its answer, when it comes, is ignored
    m_recorder.cancelStart();
    setStarting(false);
}

void PendingPress::setPasteUnderWay(bool underWay)
{
    m_pasteUnderWay = underWay;
    if (underWay || !m_kept)
        return;
    // On a later turn: the paste's ending publishes the result first. Until
    // then the press is still kept, and may still be dropped.
    QPointer<PendingPress> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->m_kept || self->m_pasteUnderWay)
                return;
            const Press press = *self->m_kept;
            self->m_kept.reset();
            emit self->changed();
            emit self->keptPressDue(press);
        },
        Qt::QueuedConnection);
}

bool PendingPress::keepDuringPaste(const Press& press)
{
    if (!m_pasteUnderWay)
        return false;
    if (!m_kept) {
        m_kept = press;
        emit changed();
    } else if (!press.projectFile || m_kept->projectFile) {
        dropKeptPress();
    }
    return true;
}

void PendingPress::dropKeptPress()
{
    if (!m_kept)
        return;
    m_kept.reset();
    emit changed();
}

} // namespace qrv

#include "moc_PendingPress.cpp"
