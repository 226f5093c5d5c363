// SPDX-License-Identifier: MIT
#include "capture/LocalWhisperService.h"

#include "capture/LocalWhisperError.h"
#include "capture/WavSampleReader.h"
#include "capture/WhisperModelStore.h"
#include "core/TranscriptionError.h"
#include "threads/BackgroundWork.h"
#include "threads/ThreadBudget.h"

#include <QLoggingCategory>
#include <QPromise>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLocalWhisper, "qrv.capture.localwhisper")

namespace qrv {

using background::finishedFuture;
using background::startedPromise;
using background::whenFinished;

namespace {

constexpr int kMaxPromptTokens = 200;

QString fixed3(double value)
{
    return QString::asprintf("%.3f", value);
}

} // namespace

LocalWhisperService::LocalWhisperService(WhisperModelStore& models, const QString& modelName, QObject* parent)
    : QObject(parent), m_models(models), m_modelName(modelName),
      m_run([](WhisperEngine& engine, const std::vector<float>& samples, const WhisperDecodingOptions& options,
               const std::function<bool()>& isCancelled) { return engine.transcribe(samples, options, isCancelled); })
{
    m_workers.setMaxThreadCount(4);
    connect(&m_models, &WhisperModelStore::downloadStarted, this, [this] { setStatus(ModelStatus::downloading()); });
    connect(&m_models, &WhisperModelStore::downloadEnded, this,
            [this](const QString& name, WhisperModelStore::DownloadEnd end, const QString& error) {
                switch (end) {
                case WhisperModelStore::DownloadEnd::installed:
                    if (name == m_modelName)
                        loadModel();
                    else
                        // The status line speaks of the selected model, never
                        // of a download that has ended.
                        setSelectedModelStatus();
                    break;
                case WhisperModelStore::DownloadEnd::cancelled:
                    setSelectedModelStatus();
                    break;
                case WhisperModelStore::DownloadEnd::failed:
                    // A model that is loaded stays ready: only the download failed.
                    setStatus(statusForError(error));
                    break;
                }
            });
    connect(&m_models, &WhisperModelStore::removingModel, this, &LocalWhisperService::onRemovingModel);
    connect(&m_models, &WhisperModelStore::modelDeleted, this, [this](const QString&, const QString& unremovedPath) {
        if (unremovedPath.isEmpty())
            setSelectedModelStatus();
        else
            setStatus(ModelStatus::clearCacheFailed(unremovedPath));
    });
    connect(&m_models, &WhisperModelStore::modelRemoved, this, [this] { setSelectedModelStatus(); });
}

LocalWhisperService::~LocalWhisperService()
{
    m_shuttingDown = true;
    m_workers.waitForDone();
}

// ---- published state ----

void LocalWhisperService::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit isReadyChanged();
}

void LocalWhisperService::setStatus(const ModelStatus& status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void LocalWhisperService::setSelectedModelStatus()
{
    setStatus(m_models.localModelFolder(m_modelName).isEmpty() ? ModelStatus::notInitialized()
                                                               : ModelStatus::installed());
}

void LocalWhisperService::dropEngine()
{
    m_engine.reset();
    setReady(false);
}

void LocalWhisperService::onRemovingModel(const QString& name)
{
    if (name != m_modelName)
        return;
    dropEngine();
    // A load of it still under way must not bring the engine back once the
    // files are gone.
    ++m_loadGeneration;
    m_loadingPath.clear();
}

void LocalWhisperService::setDeveloperLog(std::function<bool()> enabled, DeveloperLogWriter writer)
{
    m_developerModeEnabled = std::move(enabled);
    m_developerLog = std::move(writer);
}

ModelStatus LocalWhisperService::statusForError(const QString& errorDescription)
{
    if (errorDescription.contains(QLatin1String(".incomplete"))
        || errorDescription.contains(QLatin1String("couldn't be moved")))
        return ModelStatus::cacheCorrupted(errorDescription);
    return ModelStatus::failed(errorDescription);
}

// ---- selection and loading ----

void LocalWhisperService::selectModel(const QString& name)
{
    if (name == m_modelName)
        return;
    dropEngine();
    m_modelName = name;
    setSelectedModelStatus();
}

QFuture<void> LocalWhisperService::loadModel(const std::optional<QString>& name)
{
    if (name && *name != m_modelName) {
        dropEngine();
        m_modelName = *name;
    }
    const QString path = m_models.localModelFile(m_modelName);
    if (path.isEmpty()) {
        dropEngine();
        setStatus(ModelStatus::notInitialized());
        m_models.refreshModelStates();
        return finishedFuture();
    }
    setStatus(ModelStatus::installed());

    // A load of the same file already under way serves this caller too.
    if (path == m_loadingPath && m_loadFuture.isRunning())
        return m_loadFuture;

    auto promise = startedPromise();
    const quint64 generation = ++m_loadGeneration;
    const QString modelName = m_modelName;
    m_loadingPath = path;
    m_loadFuture = promise->future();
    background::inBackground(
        m_workers, this,
        [path]() {
            QString error;
            auto engine = WhisperEngine::load(path, &error);
            return std::make_pair(engine, error);
        },
        [this, promise, generation, modelName](std::pair<std::shared_ptr<WhisperEngine>, QString> loaded) {
            // A newer load or another selection supersedes this one.
            if (generation == m_loadGeneration && modelName == m_modelName) {
                m_loadingPath.clear();
                if (loaded.first) {
                    m_engine = loaded.first;
                    setReady(true);
                    setStatus(ModelStatus::installed());
                } else {
                    qCWarning(lcLocalWhisper) << "loading" << modelName << "failed:" << loaded.second;
                    setStatus(statusForError(loaded.second));
                    setReady(false);
                }
            }
            promise->finish();
        });
    return m_loadFuture;
}

// ---- recognition ----

std::optional<std::vector<int>> LocalWhisperService::promptTokens(const QString& prompt, const WhisperEngine* engine)
{
    const QString trimmed = prompt.trimmed();
    if (trimmed.isEmpty() || !engine)
        return std::nullopt;
    const int special = engine->specialTokenBegin();
    std::vector<int> tokens;
    for (const int token : engine->tokenize(QStringLiteral(" ") + trimmed)) {
        if (token < special)
            tokens.push_back(token);
    }
    if (tokens.empty())
        return std::nullopt;
    if (tokens.size() > size_t(kMaxPromptTokens))
        tokens.erase(tokens.begin(), tokens.end() - kMaxPromptTokens);
    return tokens;
}

QFuture<QString> LocalWhisperService::transcribe(const QString& audioPath, const std::optional<QString>& languageCode,
                                                 const std::optional<QString>& promptText)
{
    const QString language = languageCode.value_or(QString());
    const QString prompt = promptText.value_or(QString());
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    if (m_engine) {
        runTranscription(promise, audioPath, language, prompt);
    } else {
        whenFinished(loadModel(), this, [this, promise, audioPath, language, prompt]() {
            runTranscription(promise, audioPath, language, prompt);
        });
    }
    return promise->future();
}

void LocalWhisperService::runTranscription(const std::shared_ptr<QPromise<QString>>& promise, const QString& audioPath,
                                           const QString& language, const QString& prompt)
{
    const std::shared_ptr<WhisperEngine> engine = m_engine;
    if (!engine) {
        promise->setException(std::make_exception_ptr(TranscriptionError::modelNotReady()));
        promise->finish();
        return;
    }
    // The engine stays with this recognition; a deletion of its model waits.
    const QString modelName = m_modelName;
    ++m_running[modelName];
    const auto tokens = promptTokens(prompt, engine.get());
    WhisperDecodingOptions options;
    options.language = language;
    options.promptTokens = tokens.value_or(std::vector<int>{});
    options.threadCount = m_threadCount;

    struct Outcome {
        WhisperEngine::Run run;
        bool audioUnreadable = false;
    };
    background::inBackground(
        m_workers, this,
        [this, engine, options, audioPath, promise, run = m_run]() mutable {
            Outcome outcome;
            // How busy the processors are is measured while the audio is read.
            const threads::IdleProcessorSampler idle;
            const WavSampleReader::Result audio = WavSampleReader::read(audioPath);
            // A fixed count, too, keeps to the processors this process may use.
            options.threadCount = options.threadCount > 0 ? std::min(options.threadCount, idle.allowedProcessorCount())
                                                          : idle.threadCount(kMaxRecognitionThreads);
            if (!audio.error.isEmpty()) {
                outcome.audioUnreadable = true;
                outcome.run.error = audio.error;
                return outcome;
            }
            outcome.run = run(*engine, audio.samples, options,
                              [this, promise]() { return promise->isCanceled() || m_shuttingDown.load(); });
            return outcome;
        },
        [this, promise, audioPath, language, modelName,
         promptCount = int(options.promptTokens.size())](Outcome outcome) {
            switch (outcome.run.outcome) {
            case WhisperEngine::Outcome::Cancelled:
                promise->future().cancel();
                break;
            case WhisperEngine::Outcome::Failed:
                qCWarning(lcLocalWhisper) << "recognition failed:" << outcome.run.error;
                if (outcome.audioUnreadable)
                    promise->setException(std::make_exception_ptr(TranscriptionError::audioFileError()));
                else
                    promise->setException(std::make_exception_ptr(LocalWhisperError(outcome.run.error)));
                break;
            case WhisperEngine::Outcome::Done: {
                const std::vector<WhisperResult> results{outcome.run.result};
                if (m_developerModeEnabled && m_developerModeEnabled() && m_developerLog)
                    m_developerLog(QStringLiteral("Local Whisper diagnostics"),
                                   diagnosticsLines(audioPath, m_modelName, language, promptCount, results));
                promise->addResult(joinResultTexts(results));
                break;
            }
            }
            promise->finish();
            recognitionEnded(modelName);
        });
}

void LocalWhisperService::recognitionEnded(const QString& modelName)
{
    if (--m_running[modelName] > 0)
        return;
    m_running.remove(modelName);
    // The model is free: the deletions that waited for it run now.
    for (const auto& promise : m_deletionsWaiting.take(modelName))
        whenFinished(m_models.deleteModel(modelName), this, [promise] { promise->finish(); });
}

QFuture<void> LocalWhisperService::deleteModel(const QString& name)
{
    if (!m_running.contains(name))
        return m_models.deleteModel(name);
    auto promise = startedPromise();
    m_deletionsWaiting[name].append(promise);
    return promise->future();
}

QString LocalWhisperService::joinResultTexts(const std::vector<WhisperResult>& results)
{
    QStringList texts;
    for (const WhisperResult& result : results)
        texts << result.text;
    return texts.join(u' ').trimmed();
}

QStringList LocalWhisperService::diagnosticsLines(const QString& audioPath, const QString& modelName,
                                                  const QString& language, int promptTokenCount,
                                                  const std::vector<WhisperResult>& results)
{
    qsizetype segmentTotal = 0;
    for (const WhisperResult& result : results)
        segmentTotal += qsizetype(result.segments.size());

    QStringList lines;
    lines << QStringLiteral("Audio file: ") + audioPath << QStringLiteral("Local model: ") + modelName
          << QStringLiteral("Language: ") + (language.isEmpty() ? QStringLiteral("auto") : language)
          << QStringLiteral("Result count: %1").arg(results.size())
          << QStringLiteral("Segment count: %1").arg(segmentTotal)
          << QStringLiteral("Prompt token count: %1").arg(promptTokenCount);
    int number = 0;
    for (const WhisperResult& result : results) {
        const WhisperTimings& t = result.timings;
        lines << QStringLiteral("Result %1:").arg(++number)
              << QStringLiteral("  Text chars: %1").arg(result.text.size())
              << QStringLiteral("  Language: ") + result.language
              << QStringLiteral("  Segment count: %1").arg(result.segments.size())
              << QStringLiteral("  Input audio seconds: ") + fixed3(t.inputAudioSeconds)
              << QStringLiteral("  Pipeline seconds: ") + fixed3(t.pipelineSeconds)
              << QStringLiteral("  Decoding windows: ") + fixed3(t.decodingWindows)
              << QStringLiteral("  Decoding fallbacks: ") + fixed3(t.decodingFallbacks)
              << QStringLiteral("  Audio processing runs: ") + fixed3(t.audioProcessingRuns)
              << QStringLiteral("  Encoding runs: ") + fixed3(t.encodingRuns)
              << QStringLiteral("  Decoding loops: ") + fixed3(t.decodingLoops) << QStringLiteral("  Text:")
              << (result.text.isEmpty() ? QStringLiteral("  <empty>") : result.text);
        int segmentNumber = 0;
        for (const WhisperSegment& s : result.segments) {
            lines << QStringLiteral("  Segment %1:").arg(++segmentNumber) << QStringLiteral("    id: %1").arg(s.id)
                  << QStringLiteral("    seek: %1").arg(s.seek) << QStringLiteral("    start: ") + fixed3(s.start)
                  << QStringLiteral("    end: ") + fixed3(s.end)
                  << QStringLiteral("    duration: ") + fixed3(s.end - s.start)
                  << QStringLiteral("    temperature: ") + fixed3(s.temperature)
                  << QStringLiteral("    avgLogprob: ") + fixed3(s.avgLogprob)
                  << QStringLiteral("    noSpeechProb: ") + fixed3(s.noSpeechProb)
                  << QStringLiteral("    compressionRatio: ") + fixed3(s.compressionRatio)
                  << QStringLiteral("    token count: %1").arg(s.tokens.size())
                  << QStringLiteral("    word count: %1").arg(s.wordCount)
                  << QStringLiteral("    text chars: %1").arg(s.text.size()) << QStringLiteral("    text:")
                  << (s.text.isEmpty() ? QStringLiteral("    <empty>") : s.text);
        }
    }
    if (results.empty())
        lines << QStringLiteral("No local transcription results returned.");
    else if (segmentTotal == 0)
        lines << QStringLiteral("No transcription segments returned.");
    return lines;
}

} // namespace qrv

#include "moc_LocalWhisperService.cpp"
