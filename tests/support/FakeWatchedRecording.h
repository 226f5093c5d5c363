// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/WatchedRecording.h"

#include <functional>

namespace qrv::test {

// A recording the test drives: it records until stopped, with the voice
// activity, start time and silence timeout the test sets.
class FakeWatchedRecording final : public WatchedRecording {
public:
    bool isRecording() const override { return recording; }
    void stopRecording() override
    {
        ++stops;
        recording = false;
        if (onStop)
            onStop();
    }
    QDateTime lastVoiceActivityAt() const override { return lastVoice; }
    QDateTime recordingStartedAt() const override { return startedAt; }
    void markVoiceActivity(const QDateTime& at) override { lastVoice = at; }
    int silenceTimeoutSeconds() const override { return timeout; }
    InterfaceLanguage interfaceLanguage() const override { return language; }

    bool recording = true;
    int stops = 0;
    int timeout = 30;
    InterfaceLanguage language = InterfaceLanguage::english;
    QDateTime lastVoice;
    QDateTime startedAt;
    // Runs after a stop, as the coordinator's own stop does its part.
    std::function<void()> onStop;
};

} // namespace qrv::test
