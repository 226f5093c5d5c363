// SPDX-License-Identifier: MIT
#include "capture/LocalWhisperService.h"

#include "capture/LocalWhisperError.h"
#include "core/ModelDownloader.h"
#include "capture/WavSampleReader.h"
#include "capture/WhisperModel.h"
#include "core/AppPaths.h"
#include "core/ServiceEndpoints.h"
#include "core/TranscriptionError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPromise>
#include <QSaveFile>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

Q_LOGGING_CATEGORY(lcLocalWhisper, "qrv.capture.localwhisper")

namespace qrv {

namespace {

const QString kNotInitialized = QStringLiteral("Not initialized");
const QString kInstalled = QStringLiteral("Installed");
const QString kDownloading = QStringLiteral("Downloading...");
const QString kCacheCorrupted = QStringLiteral("Download error: the model cache is corrupted. Try downloading again.");
const QString kRepositoryOrganisation = QStringLiteral("ggerganov");
const QString kRepositoryName = QStringLiteral("whisper.cpp");
// Hidden, so it never counts towards a model's size.
const QString kDownloadRecord = QStringLiteral(".download.json");
constexpr int kMaxPromptTokens = 200;

QString ggmlFileOf(const QString& name)
{
    const auto model = WhisperModel::fromModelName(name);
    return model ? model->ggmlFileName() : QString();
}

// The folder names tried for an identifier; an identifier outside the
// catalogue is its own folder name, but only when it is a plain name (a
// stored identifier must never lead the deletion out of the repository).
QStringList folderNamesOf(const QString& name)
{
    if (const auto model = WhisperModel::fromModelName(name))
        return model->localFolderNames();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/') || name.contains(u'\\'))
        return {};
    return { name };
}

std::shared_ptr<QPromise<void>> startedPromise()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

QFuture<void> finishedFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Runs `then` on the context's thread once `future` has finished with a
// value (for a void future: finished and not cancelled), as
// QFuture::then(context, ...) does, except that when the context is
// destroyed first nothing runs and nothing asserts: the watcher goes with the
// context, and the continuation with it (a promise it holds is then
// cancelled, so whoever waits on it is not left hanging).
template <typename T, typename F>
void whenFinished(const QFuture<T>& future, QObject* context, F then)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, then = std::move(then)]() mutable {
        watcher->deleteLater();
        const QFuture<T> finished = watcher->future();
        if (finished.isCanceled())
            return;
        if constexpr (std::is_void_v<T>)
            then();
        else if (finished.resultCount() > 0)
            then(finished.result());
    });
    watcher->setFuture(future);
}

QString fixed3(double value)
{
    return QString::asprintf("%.3f", value);
}

} // namespace

LocalWhisperService::LocalWhisperService(const QString& modelName, QObject* parent)
    : QObject(parent)
    , m_modelName(modelName)
    , m_threadCount(std::clamp(QThread::idealThreadCount(), 1, 8))
{
    m_workers.setMaxThreadCount(4);
    refreshModelStates();
}

LocalWhisperService::~LocalWhisperService()
{
    m_shuttingDown = true;
    if (m_downloader) {
        m_downloader->disconnect(this);
        m_downloader->cancel();
    }
    m_workers.waitForDone();
}

template <typename Work, typename Done>
void LocalWhisperService::inBackground(Work work, Done done)
{
    m_workers.start([this, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        // The destructor waits for the workers, so `this` is alive here;
        // events for it that arrive after it is gone are dropped.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    });
}

// ---- published state ----

void LocalWhisperService::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit isReadyChanged();
}

void LocalWhisperService::setDownloadProgress(double progress)
{
    if (m_downloadProgress == progress)
        return;
    m_downloadProgress = progress;
    emit downloadProgressChanged();
}

void LocalWhisperService::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

void LocalWhisperService::setModelState(const QString& name, const LocalWhisperModelState& state)
{
    m_modelStates.insert(name, state);
    emit modelStatesChanged();
}

void LocalWhisperService::setSelectedModelStatus()
{
    setStatusMessage(localModelFolder(m_modelName).isEmpty() ? kNotInitialized : kInstalled);
}

void LocalWhisperService::dropEngine()
{
    m_engine.reset();
    setReady(false);
}

void LocalWhisperService::setDeveloperLog(std::function<bool()> enabled, DeveloperLogWriter writer)
{
    m_developerModeEnabled = std::move(enabled);
    m_developerLog = std::move(writer);
}

// ---- folders ----

QUrl LocalWhisperService::modelHubBaseUrl()
{
    return QUrl(ServiceEndpoints::modelHubBaseUrl());
}

QString LocalWhisperService::downloadBaseDirectory() const
{
    const QString data = AppPaths::dataFolder();
    if (data.isEmpty())
        return {};
    const QString base = data + QStringLiteral("/huggingface");
    QDir().mkpath(base);   // a failure shows up later as missing models
    return base;
}

QString LocalWhisperService::modelRepositoryDirectory() const
{
    const QString base = downloadBaseDirectory();
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/models/") + kRepositoryOrganisation + u'/' + kRepositoryName;
}

QStringList LocalWhisperService::modelFolderCandidates(const QString& name) const
{
    const QString repository = modelRepositoryDirectory();
    if (repository.isEmpty())
        return {};
    const QStringList names = folderNamesOf(name);
    QStringList candidates;
    for (const QString& folder : names)
        candidates << repository + u'/' + folder;
    for (const QString& folder : names)
        candidates << repository + QStringLiteral("/.cache/huggingface/download/") + folder;
    return candidates;
}

QString LocalWhisperService::localModelFolder(const QString& name) const
{
    const QString repository = modelRepositoryDirectory();
    const QString file = ggmlFileOf(name);
    if (repository.isEmpty() || file.isEmpty())
        return {};
    for (const QString& folder : folderNamesOf(name)) {
        const QString path = repository + u'/' + folder;
        const QFileInfo model(path + u'/' + file);
        if (!model.isFile())
            continue;
        QFile record(path + u'/' + kDownloadRecord);
        if (!record.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject json = QJsonDocument::fromJson(record.readAll()).object();
        if (json.value(QStringLiteral("sizeBytes")).toInteger(-1) == model.size())
            return path;
    }
    return {};
}

QString LocalWhisperService::partialFileOf(const QString& folder, const QString& name) const
{
    return ModelDownloader::partialPath(folder + u'/' + ggmlFileOf(name));
}

QStringList LocalWhisperService::cacheLeftovers(const QString& name, bool withPartialFiles) const
{
    QStringList paths;
    for (const QString& candidate : modelFolderCandidates(name)) {
        if (candidate.contains(QLatin1String("/.cache/")))
            paths << candidate;
        else if (withPartialFiles && !ggmlFileOf(name).isEmpty())
            paths << partialFileOf(candidate, name);
    }
    return paths;
}

qint64 LocalWhisperService::folderSize(const QString& path)
{
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile() || info.isSymLink())
            continue;
        struct stat st {};
        if (::stat(QFile::encodeName(entry).constData(), &st) != 0)
            continue;
        total += qint64(st.st_blocks) * 512;
    }
    return total;
}

QFuture<QString> LocalWhisperService::deletePaths(const QStringList& paths)
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    inBackground(
        [paths]() {
            for (const QString& path : paths) {
                const QFileInfo info(path);
                if (!info.exists() && !info.isSymLink())
                    continue;
                const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively()
                                                                       : QFile::remove(path);
                if (!removed)
                    return QStringLiteral("Could not remove %1.").arg(path);
            }
            return QString();
        },
        [promise](QString error) {
            promise->addResult(error);
            promise->finish();
        });
    return promise->future();
}

// ---- states ----

void LocalWhisperService::refreshModelStates()
{
    QHash<QString, LocalWhisperModelState> states;
    qint64 total = 0;
    for (const WhisperModel model : WhisperModel::allCases()) {
        const QString name = model.rawValue();
        if (m_downloadingModelName == name) {
            states.insert(name, LocalWhisperModelState::downloading(m_downloadProgress));
            continue;
        }
        const QString folder = localModelFolder(name);
        if (!folder.isEmpty()) {
            const qint64 size = folderSize(folder);
            states.insert(name, LocalWhisperModelState::installed(size));
            total += size;
        } else {
            states.insert(name, LocalWhisperModelState::notDownloaded());
        }
    }
    m_modelStates = states;
    m_downloadedModelsSizeBytes = total;
    emit modelStatesChanged();
}

LocalWhisperModelState LocalWhisperService::modelState(const QString& modelName) const
{
    return m_modelStates.value(modelName, LocalWhisperModelState::notDownloaded());
}

QString LocalWhisperService::statusText(const QString& errorDescription)
{
    if (errorDescription.contains(QLatin1String(".incomplete"))
        || errorDescription.contains(QLatin1String("couldn't be moved")))
        return kCacheCorrupted;
    return QStringLiteral("Error: ") + errorDescription;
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
    const QString folder = localModelFolder(m_modelName);
    if (folder.isEmpty()) {
        dropEngine();
        setStatusMessage(kNotInitialized);
        refreshModelStates();
        return finishedFuture();
    }
    setStatusMessage(kInstalled);

    const QString path = folder + u'/' + ggmlFileOf(m_modelName);
    // A load of the same file already under way serves this caller too.
    if (path == m_loadingPath && m_loadFuture.isRunning())
        return m_loadFuture;

    auto promise = startedPromise();
    const quint64 generation = ++m_loadGeneration;
    const QString modelName = m_modelName;
    m_loadingPath = path;
    m_loadFuture = promise->future();
    inBackground(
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
                    setStatusMessage(kInstalled);
                } else {
                    qCWarning(lcLocalWhisper) << "loading" << modelName << "failed:" << loaded.second;
                    setStatusMessage(statusText(loaded.second));
                    setReady(false);
                }
            }
            promise->finish();
        });
    return m_loadFuture;
}

// ---- downloads ----

void LocalWhisperService::download(const QString& modelName)
{
    if (m_downloadingModelName)
        return;
    // Without a data folder the file would land where no one finds it.
    if (downloadBaseDirectory().isEmpty()) {
        setStatusMessage(statusText(QStringLiteral("There is no folder to keep models in. Check that your home folder is writable.")));
        return;
    }
    if (ggmlFileOf(modelName).isEmpty()) {
        setStatusMessage(statusText(QStringLiteral("There is no model called %1.").arg(modelName)));
        return;
    }
    runDownload(modelName);
}

void LocalWhisperService::runDownload(const QString& name)
{
    m_downloadingModelName = name;
    m_downloadCancelRequested = false;
    m_downloadDone = startedPromise();
    m_downloadFuture = m_downloadDone->future();
    setDownloadProgress(0.0);
    setModelState(name, LocalWhisperModelState::downloading(0.0));
    setStatusMessage(kDownloading);

    // Leftovers of an earlier attempt go first: each download starts clean.
    whenFinished(deletePaths(cacheLeftovers(name, true)), this, [this, name](QString error) {
        if (m_downloadCancelRequested) {
            endDownload(name, std::nullopt, true);
            return;
        }
        if (!error.isEmpty()) {
            endDownload(name, error, false);
            return;
        }
        const QString repository = modelRepositoryDirectory();
        const QString file = ggmlFileOf(name);
        const QString destination = repository + u'/' + name + u'/' + file;
        QUrl url = modelHubBaseUrl();
        url.setPath(url.path() + u'/' + kRepositoryOrganisation + u'/' + kRepositoryName
                    + QStringLiteral("/resolve/main/") + file);

        auto* downloader = new ModelDownloader(&m_network, this);
        m_downloader = downloader;
        connect(downloader, &ModelDownloader::progress, this, [this, name](qint64 received, qint64 total) {
            if (m_downloadingModelName != name)
                return;   // a late report of an ended download
            double value = total > 0 ? double(received) / double(total) : m_downloadProgress;
            if (!std::isfinite(value))
                value = m_downloadProgress;
            value = std::clamp(value, 0.0, 1.0);
            setDownloadProgress(value);
            setModelState(name, LocalWhisperModelState::downloading(value));
        });
        connect(downloader, &ModelDownloader::finished, this,
                [this, name, destination, downloader](ModelDownloader::Outcome outcome, const QString& error, qint64 size) {
                    downloader->deleteLater();
                    if (outcome == ModelDownloader::Outcome::Finished) {
                        // Record the size the hub announced beside the file:
                        // that is what makes the folder complete.
                        QSaveFile record(QFileInfo(destination).absolutePath() + u'/' + kDownloadRecord);
                        const QJsonObject json { { QStringLiteral("fileName"), QFileInfo(destination).fileName() },
                                                 { QStringLiteral("sizeBytes"), size } };
                        if (!record.open(QIODevice::WriteOnly)
                            || record.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
                            || !record.commit()) {
                            endDownload(name, QStringLiteral("The downloaded model couldn't be moved into place: %1")
                                                  .arg(record.errorString()), false);
                            return;
                        }
                        endDownload(name, std::nullopt, false);
                    } else {
                        endDownload(name, outcome == ModelDownloader::Outcome::Failed ? std::optional(error) : std::nullopt,
                                    outcome == ModelDownloader::Outcome::Cancelled);
                    }
                });
        downloader->start(url, destination);
    });
}

void LocalWhisperService::endDownload(const QString& name, const std::optional<QString>& error, bool cancelled)
{
    m_downloader = nullptr;
    auto done = m_downloadDone;
    if (!error && !cancelled) {
        setDownloadProgress(1.0);
        m_downloadingModelName.reset();
        refreshModelStates();
        if (name == m_modelName)
            whenFinished(loadModel(), this, [done]() { done->finish(); });
        else {
            // The status line speaks of the selected model, never of a
            // download that has ended.
            setSelectedModelStatus();
            done->finish();
        }
        return;
    }
    // Partial files go, whatever happens to the deletion.
    whenFinished(deletePaths(cacheLeftovers(name, true)), this, [this, name, error, done](QString) {
        m_downloadingModelName.reset();
        setDownloadProgress(0.0);
        refreshModelStates();
        if (error) {
            qCWarning(lcLocalWhisper) << "download of" << name << "failed:" << *error;
            // A model that is loaded stays ready: only the download failed.
            setStatusMessage(statusText(*error));
        } else {
            setSelectedModelStatus();
        }
        done->finish();
    });
}

// ---- deletion ----

QFuture<void> LocalWhisperService::deleteModel(const QString& name)
{
    if (m_downloadingModelName == name) {
        m_downloadCancelRequested = true;
        if (m_downloader)
            m_downloader->cancel();
        return finishedFuture();
    }
    if (name == m_modelName)
        dropEngine();
    auto promise = startedPromise();
    whenFinished(deletePaths(modelFolderCandidates(name)), this, [this, promise](QString error) {
        // The states are read again either way: some folders may be gone.
        refreshModelStates();
        if (error.isEmpty())
            setSelectedModelStatus();
        else
            setStatusMessage(QStringLiteral("Failed to clear cache: ") + error);
        promise->finish();
    });
    return promise->future();
}

QFuture<void> LocalWhisperService::removeModel(const QString& name)
{
    auto promise = startedPromise();
    auto removeFolders = [this, name, promise]() {
        if (name == m_modelName)
            dropEngine();
        whenFinished(deletePaths(modelFolderCandidates(name)), this, [this, promise](QString) {
            setDownloadProgress(0.0);
            refreshModelStates();
            setSelectedModelStatus();
            promise->finish();
        });
    };
    if (m_downloadingModelName == name && m_downloadDone) {
        m_downloadCancelRequested = true;
        if (m_downloader)
            m_downloader->cancel();
        whenFinished(m_downloadFuture, this, removeFolders);
    } else {
        removeFolders();
    }
    return promise->future();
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
    const auto tokens = promptTokens(prompt, engine.get());
    WhisperDecodingOptions options;
    options.language = language;
    options.promptTokens = tokens.value_or(std::vector<int> {});
    options.threadCount = m_threadCount;

    struct Outcome {
        WhisperEngine::Run run;
        bool audioUnreadable = false;
    };
    inBackground(
        [this, engine, options, audioPath, promise]() {
            Outcome outcome;
            const WavSampleReader::Result audio = WavSampleReader::read(audioPath);
            if (!audio.error.isEmpty()) {
                outcome.audioUnreadable = true;
                outcome.run.error = audio.error;
                return outcome;
            }
            outcome.run = engine->transcribe(audio.samples, options, [this, promise]() {
                return promise->isCanceled() || m_shuttingDown.load();
            });
            return outcome;
        },
        [this, promise, audioPath, language, promptCount = int(options.promptTokens.size())](Outcome outcome) {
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
                const std::vector<WhisperResult> results { outcome.run.result };
                if (m_developerModeEnabled && m_developerModeEnabled() && m_developerLog)
                    m_developerLog(QStringLiteral("Local Whisper diagnostics"),
                                   diagnosticsLines(audioPath, m_modelName, language, promptCount, results));
                promise->addResult(joinResultTexts(results));
                break;
            }
            }
            promise->finish();
        });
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
    lines << QStringLiteral("Audio file: ") + audioPath
          << QStringLiteral("Local model: ") + modelName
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
              << QStringLiteral("  Decoding loops: ") + fixed3(t.decodingLoops)
              << QStringLiteral("  Text:")
              << (result.text.isEmpty() ? QStringLiteral("  <empty>") : result.text);
        int segmentNumber = 0;
        for (const WhisperSegment& s : result.segments) {
            lines << QStringLiteral("  Segment %1:").arg(++segmentNumber)
                  << QStringLiteral("    id: %1").arg(s.id)
                  << QStringLiteral("    seek: %1").arg(s.seek)
                  << QStringLiteral("    start: ") + fixed3(s.start)
                  << QStringLiteral("    end: ") + fixed3(s.end)
                  << QStringLiteral("    duration: ") + fixed3(s.end - s.start)
                  << QStringLiteral("    temperature: ") + fixed3(s.temperature)
                  << QStringLiteral("    avgLogprob: ") + fixed3(s.avgLogprob)
                  << QStringLiteral("    noSpeechProb: ") + fixed3(s.noSpeechProb)
                  << QStringLiteral("    compressionRatio: ") + fixed3(s.compressionRatio)
                  << QStringLiteral("    token count: %1").arg(s.tokens.size())
                  << QStringLiteral("    word count: %1").arg(s.wordCount)
                  << QStringLiteral("    text chars: %1").arg(s.text.size())
                  << QStringLiteral("    text:")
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
