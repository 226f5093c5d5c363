// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace qrv {

// Why a recording could not begin.
struct RecorderStartFailure {
    // The microphone cannot be used as things are: the server refused it,
    // there is none, or the chosen input replays the speakers.
    bool microphoneRefused = false;
    QString description; // the error's English text (logs; shown when there is no key)
    // The string-table key of the text shown to the user, with `detail` as
    // its "%1"; empty when `description` is all there is.
    QString localizationKey;
    QString detail;
};

// What the dictation coordinator needs of the microphone recorder.
// Main thread only.
class DictationRecorder {
public:
    virtual ~DictationRecorder() = default;
    // Checks that the input a recording from `preferredMicrophoneUID` would
    // open can be used; `done` gets nothing on success.
    virtual void requestMicrophonePermission(const QString& preferredMicrophoneUID,
                                             std::function<void(std::optional<RecorderStartFailure>)> done) = 0;
    // Starts recording; `done` gets nothing once the recording runs, or the
    // failure. It may run later: the sound server is never waited for on the
    // calling thread.
    virtual void startRecording(const QString& preferredMicrophoneUID,
                                std::function<void(std::optional<RecorderStartFailure>)> done) = 0;
    // Drops a start whose `done` has not run yet; it never runs then, and
    // nothing of that start is left.
    virtual void cancelStart() = 0;
    // Stops; the recording's file, or nothing when there is none.
    virtual std::optional<QString> stopRecording() = 0;
    // Calls `interrupted` on the main thread, for as long as `context` lives,
    // each time the input of the running recording goes away (the microphone
    // unplugged or left with only an output's monitor, the sound server
    // gone, the stream failed). The recording stays open until
    // stopRecording(), which keeps what was captured. A move to another
    // microphone is no interruption.
    virtual void watchInterruptions(QObject* context, std::function<void()> interrupted) = 0;
    // Seconds of speech heard in the last recording.
    virtual double speechDuration() const = 0;
    virtual void setSilenceThreshold(float threshold) = 0;
    virtual float silenceThreshold() const = 0;
};

} // namespace qrv
