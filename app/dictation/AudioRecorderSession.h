// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationRecorder.h"

namespace qrv {

class AudioRecorder;

// The dictation recorder over the app's AudioRecorder.
class AudioRecorderSession final : public DictationRecorder {
public:
    explicit AudioRecorderSession(AudioRecorder& recorder) : m_recorder(recorder) {}

    void requestMicrophonePermission(const QString& preferredMicrophoneUID,
                                     std::function<void(std::optional<RecorderStartFailure>)> done) override;
    void startRecording(const QString& preferredMicrophoneUID,
                        std::function<void(std::optional<RecorderStartFailure>)> done) override;
    void cancelStart() override;
    std::optional<QString> stopRecording() override;
    void watchInterruptions(QObject* context, std::function<void()> interrupted) override;
    double speechDuration() const override;
    void setSilenceThreshold(float threshold) override;
    float silenceThreshold() const override;

private:
    AudioRecorder& m_recorder;
};

} // namespace qrv
