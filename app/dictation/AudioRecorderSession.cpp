// SPDX-License-Identifier: MIT
#include "dictation/AudioRecorderSession.h"

#include "capture/AudioRecorder.h"
#include "capture/AudioRecorderError.h"

#include <QFutureWatcher>

namespace qrv {

namespace {

RecorderStartFailure startFailure(const AudioRecorderError& error)
{
    // The recorder reports every failure with its own error type; a
    // microphone that cannot be used as things are counts as a permission
    // problem.
    return RecorderStartFailure{error.isMicrophoneUnusable(), error.description(), error.localizationKey(),
                                error.detail()};
}

} // namespace

void AudioRecorderSession::requestMicrophonePermission(const QString& preferredMicrophoneUID,
                                                       std::function<void(std::optional<RecorderStartFailure>)> done)
{
    auto* watcher = new QFutureWatcher<void>(&m_recorder);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        try {
            watcher->waitForFinished();
            done(std::nullopt);
        } catch (const AudioRecorderError& error) {
            done(startFailure(error));
        } catch (const std::exception& error) {
            done(RecorderStartFailure{false, QString::fromLocal8Bit(error.what()), {}, {}});
        }
    });
    watcher->setFuture(m_recorder.requestMicrophonePermissionIfNeeded(preferredMicrophoneUID));
}

void AudioRecorderSession::startRecording(const QString& preferredMicrophoneUID,
                                          std::function<void(std::optional<RecorderStartFailure>)> done)
{
    m_recorder.startRecordingInBackground(preferredMicrophoneUID,
                                          [done = std::move(done)](std::optional<AudioRecorderError> error) {
                                              if (!error) {
                                                  done(std::nullopt);
                                                  return;
                                              }
                                              done(startFailure(*error));
                                          });
}

void AudioRecorderSession::cancelStart()
{
    m_recorder.cancelPendingStart();
}

std::optional<QString> AudioRecorderSession::stopRecording()
{
    return m_recorder.stopRecording();
}

void AudioRecorderSession::watchInterruptions(QObject* context, std::function<void()> interrupted)
{
    // The recorder tells only of its running recording, once, on the main
    // thread.
    QObject::connect(&m_recorder, &AudioRecorder::recordingInterrupted, context,
                     [interrupted = std::move(interrupted)](const QString&) { interrupted(); });
}

double AudioRecorderSession::speechDuration() const
{
    return m_recorder.speechDuration();
}

void AudioRecorderSession::setSilenceThreshold(float threshold)
{
    m_recorder.setSilenceThreshold(threshold);
}

float AudioRecorderSession::silenceThreshold() const
{
    return m_recorder.silenceThreshold();
}

} // namespace qrv
