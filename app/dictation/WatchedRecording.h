// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QDateTime>

namespace qrv {

// The hotkey recording as the recording watchers see it: whether it still
// runs and how to stop it, when speech was last heard, and the two settings
// the watchers follow. The dictation wiring implements it over the
// coordinator, the recorder and the settings; tests use a fake.
//
// Main thread only.
class WatchedRecording {
public:
    virtual ~WatchedRecording() = default;

    virtual bool isRecording() const = 0;
    // Stops the recording; it is then recognised like any other.
    virtual void stopRecording() = 0;
    // When speech was last heard, and when the recording began; invalid when
    // unknown.
    virtual QDateTime lastVoiceActivityAt() const = 0;
    virtual QDateTime recordingStartedAt() const = 0;
    // Makes the silence count from `at` again (the user chose to go on).
    virtual void markVoiceActivity(const QDateTime& at) = 0;
    // How long silence may last before the question, and its language.
    virtual int silenceTimeoutSeconds() const = 0;
    virtual InterfaceLanguage interfaceLanguage() const = 0;
};

} // namespace qrv
