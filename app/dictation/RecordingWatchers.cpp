// SPDX-License-Identifier: MIT
#include "dictation/RecordingWatchers.h"

#include "dictation/ContinueDictationPrompt.h"
#include "dictation/WatchedRecording.h"
#include "threads/Clock.h"

namespace qrv {

RecordingWatchers::RecordingWatchers(Clock& clock, ContinueDictationPrompt& prompt, WatchedRecording& recording,
                                     QObject* parent)
    : QObject(parent), m_clock(clock), m_prompt(prompt), m_recording(recording)
{}

RecordingWatchers::~RecordingWatchers() = default;

namespace {

// Ends a watcher: its pending wait goes with its context. The context may be
// the one whose wait is running right now, so it is released afterwards.
void end(QPointer<QObject>& watcher)
{
    if (watcher)
        watcher->deleteLater();
    watcher = nullptr;
}

} // namespace

void RecordingWatchers::start()
{
    end(m_silence);
    end(m_maximum);
    m_silence = new QObject(this);
    m_maximum = new QObject(this);
    scheduleSilencePoll();
    scheduleMaximumDuration(kMaximumRecordingTime);
}

void RecordingWatchers::cancel()
{
    end(m_silence);
    end(m_maximum);
    m_prompt.resolve(false);
}

void RecordingWatchers::ask(std::function<void(bool)> answer)
{
    m_prompt.askToExtend(m_recording.interfaceLanguage(), ContinueDictationPrompt::kWatcherCountdownSeconds,
                         std::move(answer));
}

void RecordingWatchers::scheduleSilencePoll()
{
    if (!m_silence)
        return;
    m_clock.runAfter(kSilencePollInterval, m_silence, [this, watcher = m_silence] {
        if (watcher && watcher == m_silence) // not ended in the meantime
            pollSilence();
    });
}

void RecordingWatchers::pollSilence()
{
    if (!recording()) {
        end(m_silence);
        return;
    }
    const QDateTime now = m_clock.now();
    QDateTime reference = m_recording.lastVoiceActivityAt();
    if (!reference.isValid())
        reference = m_recording.recordingStartedAt();
    if (!reference.isValid())
        reference = now;
    const double silence = double(reference.msecsTo(now)) / 1000.0;
    const double timeout = double(m_recording.silenceTimeoutSeconds());
    if (silence < timeout || m_prompt.isOpen()) {
        scheduleSilencePoll();
        return;
    }
    QPointer<QObject> watcher = m_silence;
    ask([this, watcher](bool goOn) {
        if (!watcher || watcher != m_silence || !recording())
            return; // this watcher has ended meanwhile
        if (goOn) {
            m_recording.markVoiceActivity(m_clock.now()); // the silence counts from zero again
            scheduleSilencePoll();
            return;
        }
        end(m_silence);
        m_recording.stopRecording();
    });
}

void RecordingWatchers::scheduleMaximumDuration(std::chrono::milliseconds after)
{
    if (!m_maximum)
        return;
    m_clock.runAfter(after, m_maximum, [this, watcher = m_maximum] {
        if (watcher && watcher == m_maximum) // not ended in the meantime
            maximumDurationReached();
    });
}

void RecordingWatchers::maximumDurationReached()
{
    if (!recording()) {
        end(m_maximum);
        return;
    }
    if (m_prompt.isOpen()) {
        scheduleMaximumDuration(kPromptRecheckInterval); // wait for the open question to close
        return;
    }
    QPointer<QObject> watcher = m_maximum;
    ask([this, watcher](bool goOn) {
        if (!watcher || watcher != m_maximum || !recording())
            return; // this watcher has ended meanwhile
        if (goOn) {
            scheduleMaximumDuration(kMaximumRecordingTime); // another full hour from the answer
            return;
        }
        end(m_maximum);
        m_recording.stopRecording();
    });
}

} // namespace qrv

#include "moc_RecordingWatchers.cpp"
