// SPDX-License-Identifier: MIT
#include "dictation/RecordingWatchers.h"

#include "dictation/ContinueDictationPrompt.h"
#include "dictation/DictationClock.h"

namespace qrv {

RecordingWatchers::RecordingWatchers(DictationClock& clock, ContinueDictationPrompt& prompt, Hooks hooks,
                                     QObject* parent)
    : QObject(parent), m_clock(clock), m_prompt(prompt), m_hooks(std::move(hooks))
{
}

RecordingWatchers::~RecordingWatchers() = default;

void RecordingWatchers::start()
{
    delete m_silence.data();
    delete m_maximum.data();
    m_silence = new QObject(this);
    m_maximum = new QObject(this);
    scheduleSilencePoll();
    scheduleMaximumDuration(kMaximumRecordingTime);
}

void RecordingWatchers::cancel()
{
    delete m_silence.data();
    delete m_maximum.data();
    m_prompt.resolve(false);
}

void RecordingWatchers::ask(std::function<void(bool)> answer)
{
    const InterfaceLanguage language =
        m_hooks.interfaceLanguage ? m_hooks.interfaceLanguage() : InterfaceLanguage::english;
    m_prompt.askToExtend(language, ContinueDictationPrompt::kWatcherCountdownSeconds, std::move(answer));
}

void RecordingWatchers::scheduleSilencePoll()
{
    if (!m_silence)
        return;
    m_clock.runAfter(kSilencePollInterval, m_silence, [this] { pollSilence(); });
}

void RecordingWatchers::pollSilence()
{
    if (!recording()) {
        delete m_silence.data();
        return;
    }
    const QDateTime now = m_clock.now();
    QDateTime reference = m_hooks.lastVoiceActivityAt ? m_hooks.lastVoiceActivityAt() : QDateTime();
    if (!reference.isValid() && m_hooks.recordingStartedAt)
        reference = m_hooks.recordingStartedAt();
    if (!reference.isValid())
        reference = now;
    const double silence = double(reference.msecsTo(now)) / 1000.0;
    const double timeout = m_hooks.silenceTimeoutSeconds ? double(m_hooks.silenceTimeoutSeconds()) : 30.0;
    if (silence < timeout || m_prompt.isOpen()) {
        scheduleSilencePoll();
        return;
    }
    QPointer<QObject> watcher = m_silence;
    ask([this, watcher](bool goOn) {
        if (!watcher || !recording())
            return;
        if (goOn) {
            if (m_hooks.markVoiceActivity)
                m_hooks.markVoiceActivity(m_clock.now()); // the silence counts from zero again
            scheduleSilencePoll();
            return;
        }
        delete m_silence.data();
        if (m_hooks.stopRecording)
            m_hooks.stopRecording();
    });
}

void RecordingWatchers::scheduleMaximumDuration(std::chrono::milliseconds after)
{
    if (!m_maximum)
        return;
    m_clock.runAfter(after, m_maximum, [this] { maximumDurationReached(); });
}

void RecordingWatchers::maximumDurationReached()
{
    if (!recording()) {
        delete m_maximum.data();
        return;
    }
    if (m_prompt.isOpen()) {
        scheduleMaximumDuration(kPromptRecheckInterval); // wait for the open question to close
        return;
    }
    QPointer<QObject> watcher = m_maximum;
    ask([this, watcher](bool goOn) {
        if (!watcher || !recording())
            return;
        if (goOn) {
            scheduleMaximumDuration(kMaximumRecordingTime); // another full hour from the answer
            return;
        }
        delete m_maximum.data();
        if (m_hooks.stopRecording)
            m_hooks.stopRecording();
    });
}

} // namespace qrv
