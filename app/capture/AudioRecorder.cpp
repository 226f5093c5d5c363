// SPDX-License-Identifier: MIT
#include "capture/AudioRecorder.h"

#include "capture/AudioLevel.h"
#include "capture/CaptureLog.h"
#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "platform/AudioInputChoice.h"
#include "platform/AudioSourceBackend.h"
#include "threads/BackgroundWork.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <QUuid>

#include <mutex>

namespace qrv {

namespace {

QList<double> flatWaveform(qsizetype count)
{
    return QList<double>(count, AudioLevel::kWaveformFloor);
}

// The error of a sound server that could not be asked at all.
CaptureFormat captureFormat(int fragmentFrames)
{
    CaptureFormat format;
    format.sampleRate = AudioRecorder::kSampleRate;
    format.channels = 1;
    format.fragmentFrames = fragmentFrames;
    return format;
}

AudioRecorderError::Kind serverError(CaptureOpenFailure failure)
{
    return failure == CaptureOpenFailure::ServerNotAnswering ? AudioRecorderError::Kind::SoundServerNotAnswering
                                                             : AudioRecorderError::Kind::SoundServerUnavailable;
}

AudioRecorderError openError(const CaptureOpenResult& result)
{
    switch (result.failure) {
    case CaptureOpenFailure::ServerUnreachable:
    case CaptureOpenFailure::ServerNotAnswering:
        return AudioRecorderError(serverError(result.failure), result.detail);
    case CaptureOpenFailure::NoMicrophone:
        return AudioRecorderError(AudioRecorderError::Kind::NoMicrophone, result.detail);
    case CaptureOpenFailure::DefaultInputIsMonitor:
        return AudioRecorderError(AudioRecorderError::Kind::DefaultInputIsMonitor, result.detail);
    case CaptureOpenFailure::ChosenMicrophoneMissing:
        return AudioRecorderError(AudioRecorderError::Kind::ChosenMicrophoneMissing, result.detail);
    case CaptureOpenFailure::None:
    case CaptureOpenFailure::StreamRefused:
        break;
    }
    return AudioRecorderError(AudioRecorderError::Kind::CaptureFailed, result.detail);
}

} // namespace

AudioRecorder::AudioRecorder(std::shared_ptr<AudioSourceBackend> backend, Clock clock, QObject* parent)
    : QObject(parent), m_backend(std::move(backend)), m_clock(std::move(clock)),
      m_waveformLevels(flatWaveform(AudioLevel::kWaveformBarCount))
{
    m_controls.silenceThreshold.store(kDefaultSilenceThreshold);
    // The system default is listed before the server has answered.
    m_availableMicrophones = {{QString(), kSystemDefaultName}};
    m_warmUpTimer.setSingleShot(true);
    connect(&m_warmUpTimer, &QTimer::timeout, this, [this] {
        m_warmUpStream.reset();
        m_isWarmingUpInput = false;
        m_hasWarmedUpInput = true;
        emit warmUpFinished();
    });
    // The device list, and with it the page's notes and the level meter,
    // follows the sound server by itself. A burst of news asks once.
    m_sourceWatch = m_backend->watchSources([this] {
        if (m_listingQueued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_listingQueued.store(false);
                refreshAvailableMicrophones();
            },
            Qt::QueuedConnection);
    });
    refreshAvailableMicrophones();
}

AudioRecorder::~AudioRecorder()
{
    m_sourceWatch.reset(); // no news is queued after this
    m_warmUpStream.reset();
    m_monitoringStream.reset();
    closeRecording();
}

QDateTime AudioRecorder::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// ---- recording ------------------------------------------------------------

QString AudioRecorder::recordingsDirectory()
{
    QString base = AppPaths::dataFolder();
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/Quorvellantis");
    const QString folder = base + QStringLiteral("/audio");
    // Owner only: recordings are the user's voice.
    if (AppPaths::privateFolder(folder).isEmpty())
        throw AudioRecorderError(AudioRecorderError::Kind::RecordingsFolderUnavailable, folder, folder);
    return folder;
}

// A start's stream and what it needs until the recording takes it over.
struct AudioRecorder::PendingCapture {
    // The stream's callbacks lead here. Until the recording takes the stream
    // over, samples are dropped and a failure is kept for it; a stream whose
    // start was dropped never reaches a recording.
    struct Relay {
        std::mutex mutex;
        CaptureCallbacks target;
        std::optional<QString> failure;
    };
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    AudioInputChoice choice; // what was opened: the chosen microphone, or "" for the default input
    CaptureOpenResult opened;
};

void AudioRecorder::openCaptureStream(AudioSourceBackend& backend, const QString& uid, int fragmentFrames,
                                      PendingCapture& pending)
{
    std::shared_ptr<PendingCapture::Relay> relay = pending.relay;
    CaptureCallbacks callbacks;
    callbacks.onSamples = [relay](const float* samples, std::size_t frames) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onSamples)
            relay->target.onSamples(samples, frames);
    };
    callbacks.onFailure = [relay](const QString& reason) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onFailure)
            relay->target.onFailure(reason);
        else
            relay->failure = reason;
    };
    callbacks.onMoved = [relay](const QString& description) {
        const std::lock_guard<std::mutex> lock(relay->mutex);
        if (relay->target.onMoved)
            relay->target.onMoved(description);
    };
    pending.opened = openChosenInput(backend, uid, captureFormat(fragmentFrames), std::move(callbacks),
                                     &pending.choice);
    if (pending.opened.stream && pending.choice.chosenNotConnected)
        qCInfo(lcCapture) << "Chosen microphone" << uid << "is not connected; recording from the default input";
}

template <typename Ask, typename Answer>
void AudioRecorder::askServer(Ask ask, Answer answer)
{
    ++m_questionsOut;
    background::runOnOwnThread(this, std::move(ask), [this, answer = std::move(answer)](auto&& result) mutable {
        --m_questionsOut;
        answer(std::forward<decltype(result)>(result));
    });
}

void AudioRecorder::openCaptureInBackground(const QString& uid, int fragmentFrames,
                                            std::function<void(PendingCapture&)> answer)
{
    // Asking the server may wait for it; that wait happens off this thread.
    std::shared_ptr<AudioSourceBackend> backend = m_backend;
    askServer(
        [backend, uid, fragmentFrames] {
            auto pending = std::make_shared<PendingCapture>();
            openCaptureStream(*backend, uid, fragmentFrames, *pending);
            return pending;
        },
        [answer = std::move(answer)](const std::shared_ptr<PendingCapture>& pending) { answer(*pending); });
}

void AudioRecorder::releaseInput()
{
    stopMonitoring(false);
    if (m_isWarmingUpInput) {
        // A warm-up still waiting for the server is dropped too.
        ++m_warmUpGeneration;
        m_warmUpTimer.stop();
        m_warmUpStream.reset();
        m_isWarmingUpInput = false;
        m_hasWarmedUpInput = true;
    }
}

QString AudioRecorder::startRecording(const QString& preferredMicrophoneUID)
{
    // The level meter and the warm-up give the input to the recording.
    releaseInput();
    cancelPendingStart();
    if (isRecording())
        stopRecording();
    PendingCapture pending;
    openCaptureStream(*m_backend, preferredMicrophoneUID, kRecordingBlockFrames, pending);
    return finishStart(pending);
}

void AudioRecorder::startRecordingInBackground(const QString& preferredMicrophoneUID, StartDone done)
{
    releaseInput();
    cancelPendingStart();
    if (isRecording())
        stopRecording();
    const quint64 start = ++m_startGeneration;
    m_startPending = true;

    auto answer = [this, start, done = std::move(done)](PendingCapture& pending) {
        if (start != m_startGeneration) {
            // Dropped while the server was asked: a stream that came is closed.
            pending.opened.stream.reset();
            emit startAnswered();
            return;
        }
        m_startPending = false;
        std::optional<AudioRecorderError> failure;
        try {
            finishStart(pending);
        } catch (const AudioRecorderError& error) {
            pending.opened.stream.reset();
            failure = error;
        }
        emit startAnswered();
        done(failure);
    };
    openCaptureInBackground(preferredMicrophoneUID, kRecordingBlockFrames, std::move(answer));
}

void AudioRecorder::cancelPendingStart()
{
    ++m_startGeneration;
    m_startPending = false;
}

QString AudioRecorder::finishStart(PendingCapture& pending)
{
    if (!pending.opened.stream)
        throw openError(pending.opened);
    // The level meter may have come back while the server was asked.
    releaseInput();

    // The file is made only now that the stream runs, so a failed start
    // leaves nothing behind.
    const QString folder = recordingsDirectory();
    const QString path = folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QStringLiteral(".wav");
    QString fileError;
    if (!m_writer.open(path, kSampleRate, &fileError))
        throw AudioRecorderError(AudioRecorderError::Kind::FileOpenFailed, fileError, path);

    const quint64 generation = ++m_generation;
    m_interruption.reset();
    m_processor = std::make_unique<CaptureBlockProcessor>(
        kSampleRate, kRecordingBlockFrames, m_controls,
        [this, generation](const CaptureBlockProcessor::Block& block) {
            QMetaObject::invokeMethod(
                this, [this, generation, block] { applyBlock(generation, block); }, Qt::QueuedConnection);
        },
        [this](std::vector<std::int16_t> pcm) { m_writer.append(std::move(pcm)); });

    CaptureCallbacks callbacks;
    CaptureBlockProcessor* processor = m_processor.get();
    callbacks.onSamples = [processor](const float* samples, std::size_t frames) { processor->push(samples, frames); };
    callbacks.onFailure = [this, generation](const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, reason] {
                if (generation != m_generation || !isRecording() || m_interruption)
                    return;
                qCWarning(lcCapture) << "Recording interrupted:" << reason;
                m_interruption = reason;
                emit recordingInterrupted(reason);
            },
            Qt::QueuedConnection);
    };
    // Under the system default the server may move the stream to another
    // microphone (its own went, or the default changed): the recording goes
    // on from it, and says from which.
    callbacks.onMoved = [this, generation](const QString& description) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, description] {
                if (generation != m_generation || !isRecording() || m_interruption)
                    return;
                qCInfo(lcCapture) << "Recording goes on from another microphone:" << description;
                emit recordingInputMoved(description);
            },
            Qt::QueuedConnection);
    };
    {
        const std::lock_guard<std::mutex> lock(pending.relay->mutex);
        pending.relay->target = std::move(callbacks);
        if (pending.relay->failure)
            pending.relay->target.onFailure(*pending.relay->failure);
    }
    m_recordingStream = std::move(pending.opened.stream);

    m_tempPath = path;
    m_recordingStartedAt = now();
    m_speechDuration = 0.0;
    m_lastRecordingError.reset();
    m_lastStopFailed = false;
    setLastVoiceActivityAt(QDateTime());
    setDetectedSpeechDuration(0.0);
    qCInfo(lcCapture) << "Recording started"
                      << (pending.choice.source.isEmpty() ? QStringLiteral("(default input)") : pending.choice.source);
    return path;
}

void AudioRecorder::closeRecording()
{
    m_recordingStream.reset(); // no samples arrive after this
    if (m_processor)
        m_processor->flush();
    m_writer.finish();
}

std::optional<QString> AudioRecorder::stopRecording()
{
    cancelPendingStart();
    if (!isRecording())
        return (m_tempPath.isEmpty() || m_lastStopFailed) ? std::nullopt : std::optional(m_tempPath);

    const int overflows = m_recordingStream ? m_recordingStream->overflowCount() : 0;
    m_recordingStream.reset();
    if (m_processor)
        m_processor->flush();
    const RecordingFileWriter::Outcome outcome = m_writer.finish();

    // The audio thread's count is exact; block updates still queued for this
    // recording are dropped by the generation change.
    if (m_processor)
        m_speechDuration = m_processor->speechSeconds();
    m_processor.reset();
    ++m_generation;

    m_recordingStartedAt = QDateTime();
    setDetectedSpeechDuration(m_speechDuration);
    setLastVoiceActivityAt(QDateTime());
    setLevel(0.0);
    resetWaveform();
    emit recordingStopped();

    if (overflows > 0)
        qCWarning(lcCapture) << "The sound server dropped samples" << overflows << "time(s) during the recording";

    if (outcome.failedWrites > 0) {
        m_lastRecordingError = AudioRecorderError(
            AudioRecorderError::Kind::FileWriteFailed,
            QStringLiteral("%1 (%2 failed writes)").arg(outcome.firstError).arg(outcome.failedWrites), m_tempPath);
        qCWarning(lcCapture) << "Recording failed:" << m_lastRecordingError->description();
        DiagnosticLog::recordError(QStringLiteral("recording"), QStringLiteral("recording.write"), m_tempPath,
                                   ErrorInfo{QStringLiteral("qrv.file"), outcome.failedWrites, outcome.firstError},
                                   {{QStringLiteral("failedWrites"), QString::number(outcome.failedWrites)},
                                    {QStringLiteral("framesWritten"), QString::number(outcome.framesWritten)}});
        m_lastStopFailed = true;
        return std::nullopt;
    }
    if (m_interruption) {
        m_lastRecordingError = AudioRecorderError(AudioRecorderError::Kind::CaptureInterrupted, *m_interruption,
                                                  m_tempPath);
    }
    qCInfo(lcCapture) << "Recording stopped," << outcome.framesWritten << "frames";
    return m_tempPath;
}

void AudioRecorder::markVoiceActivity(const QDateTime& at)
{
    if (QThread::currentThread() == thread()) {
        setLastVoiceActivityAt(at);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, at] { setLastVoiceActivityAt(at); }, Qt::QueuedConnection);
}

void AudioRecorder::applyBlock(quint64 generation, const CaptureBlockProcessor::Block& block)
{
    if (generation != m_generation)
        return;
    setLevel(block.level);
    if (!m_waveformLevels.isEmpty())
        m_waveformLevels.removeFirst();
    m_waveformLevels.append(AudioLevel::waveformBar(block.level));
    emit waveformLevelsChanged();
    if (block.speech) {
        m_speechDuration += block.seconds;
        setDetectedSpeechDuration(m_speechDuration);
        setLastVoiceActivityAt(now());
    }
}

void AudioRecorder::setLevel(double level)
{
    if (m_currentMicrophoneLevel == level)
        return;
    m_currentMicrophoneLevel = level;
    emit currentMicrophoneLevelChanged();
}

void AudioRecorder::setDetectedSpeechDuration(double seconds)
{
    if (m_detectedSpeechDuration == seconds)
        return;
    m_detectedSpeechDuration = seconds;
    emit detectedSpeechDurationChanged();
}

void AudioRecorder::setLastVoiceActivityAt(const QDateTime& at)
{
    if (m_lastVoiceActivityAt == at && m_lastVoiceActivityAt.isValid() == at.isValid())
        return;
    m_lastVoiceActivityAt = at;
    emit lastVoiceActivityAtChanged();
}

void AudioRecorder::resetWaveform()
{
    m_waveformLevels = flatWaveform(m_waveformLevels.size());
    emit waveformLevelsChanged();
}

// ---- devices, warm-up, level meter, permission ----------------------------

void AudioRecorder::refreshAvailableMicrophones()
{
    const quint64 refresh = ++m_listGeneration;
    m_isListingMicrophones = true;
    std::shared_ptr<AudioSourceBackend> backend = m_backend;
    askServer([backend] { return backend->listSources(); },
              [this, refresh](const AudioSourceList& list) {
                  if (refresh != m_listGeneration)
                      return; // a later refresh answers
                  m_isListingMicrophones = false;
                  const bool monitorChanged = list.defaultIsMonitor != m_lastListing.defaultIsMonitor;
                  m_lastListing = list;
                  m_listed = true;
                  QList<MicrophoneDevice> devices{{QString(), kSystemDefaultName}};
                  for (const AudioInputSource& source : list.sources) {
                      if (!source.name.isEmpty() && !source.description.isEmpty())
                          devices.append({source.name, source.description});
                  }
                  if (!list.serverReachable)
                      qCInfo(lcCapture) << "No input devices listed:" << list.error;
                  const bool unreadable = !list.serverReachable;
                  const bool noMicrophone = list.serverReachable && devices.size() == 1;
                  if (devices != m_availableMicrophones || unreadable != m_microphoneListUnreadable
                      || noMicrophone != m_noMicrophoneListed || monitorChanged) {
                      m_availableMicrophones = devices;
                      m_microphoneListUnreadable = unreadable;
                      m_noMicrophoneListed = noMicrophone;
                      emit availableMicrophonesChanged();
                  }
                  resumeMonitoring();
                  emit microphonesListed();
              });
}

void AudioRecorder::warmUpInput(const QString& preferredMicrophoneUID)
{
    if (m_hasWarmedUpInput || m_isWarmingUpInput)
        return;
    // Busy input: not marked done, a later call may still run it.
    if (isRecording() || m_startPending || isMonitoring())
        return;

    m_isWarmingUpInput = true;
    const quint64 warmUp = ++m_warmUpGeneration;
    openCaptureInBackground(preferredMicrophoneUID, kMeterBlockFrames, [this, warmUp](PendingCapture& pending) {
        if (warmUp != m_warmUpGeneration) {
            pending.opened.stream.reset(); // a recording took the input meanwhile
            return;
        }
        if (pending.opened.failure == CaptureOpenFailure::ServerUnreachable
            || pending.opened.failure == CaptureOpenFailure::ServerNotAnswering) {
            // No sound server to ask, or none that answered: not marked done,
            // a later call may still run it.
            m_isWarmingUpInput = false;
            return;
        }
        if (!pending.opened.stream) {
            qCInfo(lcCapture) << "Input warm-up could not open the microphone:" << pending.opened.detail;
            m_isWarmingUpInput = false;
            m_hasWarmedUpInput = true;
            emit warmUpFinished();
            return;
        }
        m_warmUpStream = std::move(pending.opened.stream);
        m_warmUpTimer.start(kWarmUpMilliseconds);
    });
}

void AudioRecorder::startMonitoring(const QString& preferredMicrophoneUID)
{
    m_meterWanted = preferredMicrophoneUID;
    openMeter();
}

void AudioRecorder::openMeter()
{
    if (!m_meterWanted || isRecording() || m_startPending)
        return;
    closeMeter();

    const quint64 generation = ++m_monitorGeneration;
    m_monitorPending = true;
    openCaptureInBackground(*m_meterWanted, kMeterBlockFrames, [this, generation](PendingCapture& pending) {
        if (generation != m_monitorGeneration) {
            pending.opened.stream.reset(); // stopped or restarted meanwhile
            return;
        }
        m_monitorPending = false;
        if (!pending.opened.stream) {
            qCInfo(lcCapture) << "Level meter could not open the microphone:" << pending.opened.detail;
            setLevel(0.0);
            return; // it opens again when the sound server's news says a microphone came
        }
        m_monitorProcessor = std::make_unique<CaptureBlockProcessor>(
            kSampleRate, kMeterBlockFrames, m_controls,
            [this, generation](const CaptureBlockProcessor::Block& block) {
                const double level = block.level;
                QMetaObject::invokeMethod(
                    this,
                    [this, generation, level] {
                        if (generation == m_monitorGeneration && m_monitoringStream)
                            setLevel(level);
                    },
                    Qt::QueuedConnection);
            },
            CaptureBlockProcessor::PcmHandler{});
        CaptureBlockProcessor* processor = m_monitorProcessor.get();
        // The meter's stream ends where a recording's would be interrupted:
        // on an output's monitor, off the chosen microphone, or with the
        // server gone.
        auto failed = [this, generation](const QString& reason) {
            QMetaObject::invokeMethod(
                this, [this, generation, reason] { meterFailed(generation, reason); }, Qt::QueuedConnection);
        };
        {
            const std::lock_guard<std::mutex> lock(pending.relay->mutex);
            pending.relay->target.onSamples = [processor](const float* samples, std::size_t frames) {
                processor->push(samples, frames);
            };
            pending.relay->target.onFailure = failed;
            if (pending.relay->failure)
                failed(*pending.relay->failure);
        }
        m_monitoringStream = std::move(pending.opened.stream);
    });
}

void AudioRecorder::meterFailed(quint64 generation, const QString& reason)
{
    if (generation != m_monitorGeneration || !m_monitoringStream)
        return;
    qCInfo(lcCapture) << "Level meter stopped:" << reason;
    closeMeter();
    setLevel(0.0);
    // The list says why (no microphone, no server) and brings the meter back
    // once there is one.
    refreshAvailableMicrophones();
}

void AudioRecorder::resumeMonitoring()
{
    if (!m_meterWanted || isMonitoring() || isRecording() || m_startPending)
        return;
    if (inputFor(*m_meterWanted).refusal == CaptureOpenFailure::None)
        openMeter();
}

void AudioRecorder::closeMeter()
{
    if (m_monitoringStream || m_monitorPending) {
        // The stream goes first, so no samples reach the processor after.
        m_monitoringStream.reset();
        m_monitorProcessor.reset();
        m_monitorPending = false;
        ++m_monitorGeneration;
    }
}

void AudioRecorder::stopMonitoring(bool resetLevel)
{
    m_meterWanted.reset();
    closeMeter();
    if (resetLevel)
        setLevel(0.0);
}

QFuture<void> AudioRecorder::requestMicrophonePermissionIfNeeded(const QString& preferredMicrophoneUID)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Opening a stream may wait on the server; that wait happens off the
    // main thread.
    std::shared_ptr<AudioSourceBackend> backend = m_backend;
    askServer(
        [backend, uid = preferredMicrophoneUID]() -> std::optional<AudioRecorderError> {
            // The input the recording would open, decided as it decides.
            CaptureOpenResult opened = openChosenInput(*backend, uid, captureFormat(kMeterBlockFrames), {});
            if (opened.stream)
                return std::nullopt;
            // A server that answered and refused the stream says that the
            // input may not be used.
            if (opened.failure == CaptureOpenFailure::StreamRefused)
                return AudioRecorderError(AudioRecorderError::Kind::MicrophonePermissionDenied);
            return openError(opened);
        },
        [promise](const std::optional<AudioRecorderError>& refusal) {
            if (refusal)
                promise->setException(std::make_exception_ptr(*refusal));
            promise->finish();
        });
    return future;
}

} // namespace qrv

#include "moc_AudioRecorder.cpp"
