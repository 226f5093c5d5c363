// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/WatchedRecording.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

namespace qrv {

class ContinueDictationPrompt;
class Clock;

// The two guards of a hotkey dictation against being forgotten: the silence
// watcher asks whether to go on once no speech has been heard for the
// silence timeout, and the maximum-duration watcher asks after every full
// hour. No answer within the countdown, or the answer no, stops the
// recording, which is then recognised like any other.
//
// Main thread only; both watchers wait on the dictation clock.
class RecordingWatchers final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingWatchers)
public:
    static constexpr std::chrono::milliseconds kSilencePollInterval{500};
    static constexpr std::chrono::seconds kMaximumRecordingTime{3600};
    static constexpr std::chrono::milliseconds kPromptRecheckInterval{250};

    // `recording` is what the watchers read and stop; all outlive them.
    RecordingWatchers(Clock& clock, ContinueDictationPrompt& prompt, WatchedRecording& recording,
                      QObject* parent = nullptr);
    ~RecordingWatchers() override;

    // Starts both watchers for a new hotkey recording (ending any running).
    void start();
    // Ends both watchers and answers an open question with no.
    void cancel();
    bool isRunning() const { return m_silence || m_maximum; }

private:
    void pollSilence();
    void scheduleSilencePoll();
    void maximumDurationReached();
    void scheduleMaximumDuration(std::chrono::milliseconds after);
    bool recording() const { return m_recording.isRecording(); }
    void ask(std::function<void(bool)> answer);

    Clock& m_clock;
    ContinueDictationPrompt& m_prompt;
    WatchedRecording& m_recording;
    // Each watcher's pending wait lives on its own context; a watcher has
    // ended once its member no longer holds that context.
    QPointer<QObject> m_silence;
    QPointer<QObject> m_maximum;
};

} // namespace qrv
