// SPDX-License-Identifier: MIT
#include "capture/AudioRecorder.h"

#include "capture/AudioLevel.h"
#include "capture/CaptureLog.h"
#include "core/AppPaths.h"
#include "core/DiagnosticLog.h"
#include "platform/AudioInputChoice.h"
#include "platform/AudioSourceBackend.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <QUuid>

namespace qrv {

namespace {

QList<double> flatWaveform(qsizetype count)
{
    return QList<double>(count, AudioLevel::kWaveformFloor);
}

AudioRecorderError::Kind serverError(CaptureOpenFailure failure)
{
    return failure == CaptureOpenFailure::ServerNotAnswering ? AudioRecorderError::Kind::SoundServerNotAnswering
                                                             : AudioRecorderError::Kind::SoundServerUnavailable;
}

// Why `result` opened nothing, for the decision `choice` it was opened by.
AudioRecorderError openError(const CaptureOpenResult& result, const AudioInputChoice& choice)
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
        // Said as the permission row says it, from the same listing.
        return AudioRecorderError::chosenMicrophoneMissing(result.detail,
                                                           choice.microphones.empty()
                                                               ? AudioRecorderError::OtherMicrophones::None
                                                               : AudioRecorderError::OtherMicrophones::Listed);
    case CaptureOpenFailure::None:
    case CaptureOpenFailure::StreamRefused:
        break;
    }
    return AudioRecorderError(AudioRecorderError::Kind::CaptureFailed, result.detail);
}

} // namespace

AudioRecorder::AudioRecorder(std::shared_ptr<AudioSourceBackend> backend, SoundServerWatch* soundServer, Clock clock,
                             QObject* parent)
    : QObject(parent), m_clock(std::move(clock)), m_opener(std::make_unique<CaptureInputOpener>(std::move(backend))),
      m_waveformLevels(flatWaveform(AudioLevel::kWaveformBarCount))
{
    m_controls.silenceThreshold.store(kDefaultSilenceThreshold);
    m_microphones = std::make_unique<MicrophoneList>(*m_opener, soundServer);
    // The meter follows the list first: it has opened again by the time the
    // list's news reaches the recorder's own listeners.
    m_meter = std::make_unique<InputLevelMeter>(*m_opener, *m_microphones, m_controls,
                                                [this] { return isRecording() || m_startPending; });
    m_warmUp = std::make_unique<InputWarmUp>(*m_opener, [this] {
        return isRecording() || m_startPending || m_meter->isRunning();
    });
    connect(m_microphones.get(), &MicrophoneList::changed, this, &AudioRecorder::availableMicrophonesChanged);
    connect(m_microphones.get(), &MicrophoneList::listed, this, &AudioRecorder::microphonesListed);
    connect(m_meter.get(), &InputLevelMeter::levelMeasured, this, &AudioRecorder::setLevel);
    connect(m_warmUp.get(), &InputWarmUp::finished, this, &AudioRecorder::warmUpFinished);
}

AudioRecorder::~AudioRecorder()
{
    m_warmUp.reset();
    m_meter.reset();
    m_microphones.reset();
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

void AudioRecorder::releaseInput()
{
    m_meter->stop(false);
    m_warmUp->giveWay();
}

QString AudioRecorder::startRecording(const QString& preferredMicrophoneUID)
{
    // The level meter and the warm-up give the input to the recording.
    releaseInput();
    cancelPendingStart();
    if (isRecording())
        stopRecording();
    PendingCapture pending;
    CaptureInputOpener::open(*m_opener->sharedBackend(), preferredMicrophoneUID, kRecordingBlockFrames, pending);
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
    m_opener->openInBackground(this, preferredMicrophoneUID, kRecordingBlockFrames, std::move(answer));
}

void AudioRecorder::cancelPendingStart()
{
    ++m_startGeneration;
    m_startPending = false;
}

QString AudioRecorder::finishStart(PendingCapture& pending)
{
    if (!pending.opened.stream)
        throw openError(pending.opened, pending.choice);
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
    pending.takeOver(std::move(callbacks));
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

// ---- permission -------------------------------------------------------------

QFuture<void> AudioRecorder::requestMicrophonePermissionIfNeeded(const QString& preferredMicrophoneUID)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // Opening a stream may wait on the server; that wait happens off the
    // main thread.
    std::shared_ptr<AudioSourceBackend> backend = m_opener->sharedBackend();
    m_opener->ask(
        this,
        [backend, uid = preferredMicrophoneUID]() -> std::optional<AudioRecorderError> {
            // The input the recording would open, decided as it decides.
            AudioInputChoice choice;
            CaptureOpenResult opened = openChosenInput(*backend, uid, CaptureInputOpener::format(kMeterBlockFrames), {},
                                                       &choice);
            if (opened.stream)
                return std::nullopt;
            // A server that answered and refused the stream says that the
            // input may not be used.
            if (opened.failure == CaptureOpenFailure::StreamRefused)
                return AudioRecorderError(AudioRecorderError::Kind::MicrophonePermissionDenied);
            return openError(opened, choice);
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
