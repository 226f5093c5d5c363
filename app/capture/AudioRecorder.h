// SPDX-License-Identifier: MIT
#pragma once

#include "capture/AudioRecorderError.h"
#include "capture/AudioSegment.h"
#include "capture/CaptureBlockProcessor.h"
#include "capture/CaptureInputOpener.h"
#include "capture/InputLevelMeter.h"
#include "capture/InputWarmUp.h"
#include "capture/MicrophoneDevice.h"
#include "capture/MicrophoneList.h"
#include "capture/RecordingFileWriter.h"
#include "platform/AudioInputChoice.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrv {

class SoundServerWatch;

// Captures the microphone into one 16 kHz mono 16-bit WAV file per dictation
// and publishes, while it records, the input level, a 34-bar waveform, the
// speech time and when speech was last heard. Around the recording it holds
// the input's other users, each a class of its own: the device list
// (MicrophoneList), the settings' level meter (InputLevelMeter), whose level
// it publishes as its own while no recording runs, and the one warm-up of
// the input (InputWarmUp); the operations of these below hand over to them.
// It also answers whether the microphone may be used.
//
// Threads: every public member is called on the thread that owns the object
// (the main thread), except markVoiceActivity(), which may be called from
// any thread. Samples arrive on the sound backend's audio thread; they are
// measured there, written by a writer thread of their own, and every
// published value is changed on the owner's thread through queued calls.
//
// The chosen microphone is recorded by its source name; the system's default
// input stays as the user set it. Which input a recording, the level meter,
// the warm-up and the microphone check open is openChosenInput()'s decision
// (platform/AudioInputChoice.h), the same the permission row takes.
class AudioRecorder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioRecorder)
    Q_PROPERTY(
        QList<qrv::MicrophoneDevice> availableMicrophones READ availableMicrophones NOTIFY availableMicrophonesChanged)
    Q_PROPERTY(QList<double> waveformLevels READ waveformLevels NOTIFY waveformLevelsChanged)
    Q_PROPERTY(double currentMicrophoneLevel READ currentMicrophoneLevel NOTIFY currentMicrophoneLevelChanged)
    Q_PROPERTY(double detectedSpeechDuration READ detectedSpeechDuration NOTIFY detectedSpeechDurationChanged)
    Q_PROPERTY(QDateTime lastVoiceActivityAt READ lastVoiceActivityAt NOTIFY lastVoiceActivityAtChanged)

public:
    using Clock = std::function<QDateTime()>;

    // Blocks of 1365 frames (85 ms at 16 kHz) set the update rate of the
    // level, the waveform and the speech time during a recording; the level
    // meter measures 341-frame blocks (21 ms).
    static constexpr int kSampleRate = CaptureInputOpener::kSampleRate;
    static constexpr int kRecordingBlockFrames = 1365;
    static constexpr int kMeterBlockFrames = InputLevelMeter::kBlockFrames;
    static constexpr int kWarmUpMilliseconds = InputWarmUp::kMilliseconds;
    static constexpr float kDefaultSilenceThreshold = 0.012f;
    static inline const QString kSystemDefaultName = MicrophoneList::kSystemDefaultName;

    // The device list (and through it the level meter) follows
    // `soundServer`, the app's one watch of the server (none: the list is
    // read only when asked). `clock` gives the current time (the wall clock
    // when empty).
    explicit AudioRecorder(std::shared_ptr<AudioSourceBackend> backend, SoundServerWatch* soundServer = nullptr,
                           Clock clock = {}, QObject* parent = nullptr);
    ~AudioRecorder() override;

    // Published values.
    QList<MicrophoneDevice> availableMicrophones() const { return m_microphones->devices(); }
    QList<double> waveformLevels() const { return m_waveformLevels; }
    double currentMicrophoneLevel() const { return m_currentMicrophoneLevel; }
    double detectedSpeechDuration() const { return m_detectedSpeechDuration; }
    QDateTime lastVoiceActivityAt() const { return m_lastVoiceActivityAt; } // invalid: absent

    // Recording.
    // Starts a recording from the input chosen for `preferredMicrophoneUID`
    // (the source of that name, else the default input; see chooseInput())
    // and returns the file's path.
    // Throws AudioRecorderError; a start that fails leaves no file behind.
    QString startRecording(const QString& preferredMicrophoneUID);
    // The same start, but the sound server is asked on a thread of its own,
    // so a hung server never holds the owner's thread. `done` runs later on
    // the owner's thread, with nothing when the recording runs or with the
    // error startRecording() would have thrown (nothing is then left
    // behind). Any other start, a stop or cancelPendingStart() drops it:
    // `done` never runs and a stream that opens too late is closed.
    using StartDone = std::function<void(std::optional<AudioRecorderError>)>;
    void startRecordingInBackground(const QString& preferredMicrophoneUID, StartDone done);
    void cancelPendingStart();
    // A start is waiting for the server's answer (startAnswered() comes
    // when it is back, also for a start that was dropped meanwhile).
    bool isStartPending() const { return m_startPending; }
    // Stops the recording, closes the file and returns its path. Returns
    // nothing when samples could not be written (the file is then not a
    // faithful recording); lastRecordingError() says why. A recording cut
    // short by the server going away keeps what was captured: its path is
    // returned and lastRecordingError() tells of the interruption. Without a
    // recording running it returns what the last stop returned.
    std::optional<QString> stopRecording();
    std::optional<AudioRecorderError> lastRecordingError() const { return m_lastRecordingError; }
    bool isRecording() const { return m_recordingStream != nullptr || m_writer.isOpen(); }
    QDateTime recordingStartedAt() const { return m_recordingStartedAt; } // invalid: absent
    double speechDuration() const { return m_speechDuration; }
    void markVoiceActivity(const QDateTime& at);

    float silenceThreshold() const { return m_controls.silenceThreshold.load(); }
    void setSilenceThreshold(float threshold) { m_controls.silenceThreshold.store(threshold); }
    // The user's microphone gain; applied to every block from the next on.
    void setMicrophoneGain(double gain) { m_controls.gain.store(static_cast<float>(gain)); }

    // "<data folder>/audio" (under the temporary folder when there is no
    // data folder), created with its parents. Throws AudioRecorderError.
    static QString recordingsDirectory();

    // Input devices, warm-up, level meter, permission. None of them waits
    // for the sound server on the owner's thread: the server is asked on a
    // thread of its own and the answer is taken on the owner's thread, so a
    // hung server holds nothing up.
    // The device list (MicrophoneList::refresh()); availableMicrophones
    // changes when the answer comes, and microphonesListed() says that it
    // came.
    void refreshAvailableMicrophones() { m_microphones->refresh(); }
    bool isListingMicrophones() const { return m_microphones->isListing(); }
    // Some question to the sound server (a device list, a stream to open, the
    // permission) has not come back yet, including one whose answer will be
    // dropped because the start, meter or warm-up that asked was taken back.
    bool isAskingServer() const { return m_opener->isAskingServer(); }
    bool microphoneListUnreadable() const { return m_microphones->isUnreadable(); }
    // The list reached the server and found no microphone: a recording from
    // the system default is refused.
    bool noMicrophoneListed() const { return m_microphones->noMicrophoneListed(); }
    AudioInputChoice inputFor(const QString& uid) const { return m_microphones->inputFor(uid); }
    // The warm-up (InputWarmUp::run()).
    void warmUpInput(const QString& preferredMicrophoneUID) { m_warmUp->run(preferredMicrophoneUID); }
    bool hasWarmedUpInput() const { return m_warmUp->hasRun(); }
    bool isWarmingUpInput() const { return m_warmUp->isRunning(); }
    // The level meter (InputLevelMeter); its level is currentMicrophoneLevel
    // while no recording runs.
    void startMonitoring(const QString& preferredMicrophoneUID) { m_meter->start(preferredMicrophoneUID); }
    void stopMonitoring(bool resetLevel) { m_meter->stop(resetLevel); }
    bool isMonitoring() const { return m_meter->isRunning(); }
    bool isMonitorOpening() const { return m_meter->isOpening(); }
    // Finishes when the input a recording for `preferredMicrophoneUID` would
    // open can be opened; fails with AudioRecorderError:
    // MicrophonePermissionDenied when the server answered that it will not
    // open it, NoMicrophone when there is no microphone (only outputs'
    // monitors), DefaultInputIsMonitor when the system default is chosen and
    // it is an output's monitor, SoundServerUnavailable when no sound server
    // runs, SoundServerNotAnswering when it hangs.
    QFuture<void> requestMicrophonePermissionIfNeeded(const QString& preferredMicrophoneUID);

    // Slices of a recording. Blocking; they touch no recorder state, so they
    // may run on any thread. Each throws AudioRecorderError.
    static double audioDuration(const QString& path);
    // Copies the samples from `start` to `end` seconds (clamped to the
    // recording) into a new "Quorvellantis-<UUID>.wav" in the temporary
    // folder and returns its path. A failed export leaves no file.
    static QString exportSegment(const QString& sourcePath, double start, double end);
    static void deleteSegments(const std::vector<AudioSegment>& segments);

signals:
    // Also sent when microphoneListUnreadable(), noMicrophoneListed() or
    // whether the default input is an output's monitor changes.
    void availableMicrophonesChanged();
    void waveformLevelsChanged();
    void currentMicrophoneLevelChanged();
    void detectedSpeechDurationChanged();
    void lastVoiceActivityAtChanged();
    void warmUpFinished();
    // A refresh's device list came back (also when it changed nothing).
    void microphonesListed();
    // A start's answer came back from the server, whether it was taken or
    // the start had been dropped meanwhile.
    void startAnswered();
    // The recording's source went away; the recording stays open until
    // stopRecording(), which keeps what was captured.
    void recordingInterrupted(const QString& reason);
    // The recording, on the system default input, goes on from another
    // microphone the sound server moved it to (`microphone`: its name).
    void recordingInputMoved(const QString& microphone);
    // A recording was stopped and the input is free again (the settings
    // window's level meter takes it back).
    void recordingStopped();

private:
    using PendingCapture = CaptureInputOpener::PendingCapture;

    QDateTime now() const;
    // Gives the input to the recording: the level meter and the warm-up stop.
    void releaseInput();
    // Owner's thread: the recording runs on the opened stream, or the error
    // is thrown and the stream closed.
    QString finishStart(PendingCapture& pending);
    void closeRecording();
    void applyBlock(quint64 generation, const CaptureBlockProcessor::Block& block);
    void setLevel(double level);
    void setDetectedSpeechDuration(double seconds);
    void setLastVoiceActivityAt(const QDateTime& at);
    void resetWaveform();

    Clock m_clock;
    CaptureControls m_controls;
    // Shared with the input's other users below, so it goes after them.
    std::unique_ptr<CaptureInputOpener> m_opener;

    QList<double> m_waveformLevels;
    double m_currentMicrophoneLevel = 0.0;
    double m_detectedSpeechDuration = 0.0;
    QDateTime m_lastVoiceActivityAt;

    // The current (or last) recording. Destruction order matters: the stream
    // goes first, so no callback reaches the processor or the writer after.
    RecordingFileWriter m_writer;
    std::unique_ptr<CaptureBlockProcessor> m_processor;
    std::unique_ptr<AudioCaptureStream> m_recordingStream;
    quint64 m_generation = 0; // tags queued updates with the recording they belong to
    QString m_tempPath;
    QDateTime m_recordingStartedAt;
    double m_speechDuration = 0.0;
    std::optional<QString> m_interruption;
    std::optional<AudioRecorderError> m_lastRecordingError;
    bool m_lastStopFailed = false;
    quint64 m_startGeneration = 0; // tags a start waiting for the server
    bool m_startPending = false;

    // The input's other users.
    std::unique_ptr<MicrophoneList> m_microphones;
    std::unique_ptr<InputLevelMeter> m_meter;
    std::unique_ptr<InputWarmUp> m_warmUp;
};

} // namespace qrv
