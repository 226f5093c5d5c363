// SPDX-License-Identifier: MIT
#pragma once

#include "capture/TranscriptionService.h"
#include "capture/WhisperEngine.h"
#include "core/ModelStatus.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class QPromise;

namespace qrv {

class WhisperModelStore;

// The on-device recognition engine: the selected model, its loaded engine,
// and recognition with it. The models on disk are the WhisperModelStore's;
// the service follows its signals: it loads the selected model once its
// download is installed, drops the engine when its files are about to be
// deleted, and reports the store's outcomes in its status.
//
// Threading: every member is used on the main thread. Loading and
// recognition run on the service's own worker threads and come back through
// the event loop. The futures that the operations return finish on the main
// thread. The store must outlive the service.
class LocalWhisperService final : public QObject, public TranscriptionService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalWhisperService)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)

public:
    // Recognition never asks for more threads than this: beyond four the
    // engine's threads mostly wait for one another.
    static constexpr int kMaxRecognitionThreads = 4;

    using DeveloperLogWriter = std::function<void(const QString& title, const QStringList& details)>;

    // Selects `modelName` (a stored identifier) among the store's models.
    LocalWhisperService(WhisperModelStore& models, const QString& modelName, QObject* parent = nullptr);
    ~LocalWhisperService() override;

    bool isReady() const { return m_isReady; }
    // The status of the selected model and of the store's last download or
    // deletion.
    const ModelStatus& status() const { return m_status; }
    QString modelName() const { return m_modelName; }
    bool hasEngine() const { return bool(m_engine); }

    // Makes another model the selected one without loading it.
    void selectModel(const QString& name);
    // Loads the selected model (after selecting `name` when given). Failures
    // end up in the status; the future always finishes normally.
    QFuture<void> loadModel(const std::optional<QString>& name = std::nullopt);

    // Deletes a model's files through the store (a running download of it
    // is cancelled instead). While a recognition with that model runs, the
    // engine keeps the model until the recognition ends and the files go
    // after it; the future finishes once the store is done.
    QFuture<void> deleteModel(const QString& name);
    // Recognitions under way, by the model they run with.
    int runningRecognitions(const QString& modelName) const { return m_running.value(modelName); }

    // Recognises a 16 kHz WAV file. `language` is a two-letter code; absent
    // or empty lets the engine detect it. The future gives the trimmed text,
    // or fails with TranscriptionError (modelNotReady, audioFileError) or
    // LocalWhisperError; cancelling the future stops the engine.
    QFuture<QString> transcribe(const QString& audioPath, const std::optional<QString>& language,
                                const std::optional<QString>& prompt) override;

    // The prompt as ordinary tokens of the engine's tokenizer, the last 200 at most.
    static std::optional<std::vector<int>> promptTokens(const QString& prompt, const WhisperEngine* engine);
    // The developer-log lines of one successful recognition.
    static QStringList diagnosticsLines(const QString& audioPath, const QString& modelName, const QString& language,
                                        int promptTokenCount, const std::vector<WhisperResult>& results);
    // The texts of the results joined with one space, trimmed at the ends.
    static QString joinResultTexts(const std::vector<WhisperResult>& results);
    // A failure with the error, or a corrupted cache for errors about partial files.
    static ModelStatus statusForError(const QString& errorDescription);

    // Developer-mode diagnostics: written only while `enabled` gives true.
    void setDeveloperLog(std::function<bool()> enabled, DeveloperLogWriter writer);
    // A fixed thread count for recognition, no more than the processors this
    // process may use; 0 (the default) chooses one for each recognition from
    // the processors that are idle at its start, within the affinity mask and
    // the control groups' processor quota.
    void setThreadCount(int threads) { m_threadCount = threads; }
    // What a recognition runs on its worker once the audio is read: the
    // engine's transcribe (tests hold a run to quit the app under it).
    using RunFunction = std::function<WhisperEngine::Run(WhisperEngine& engine, const std::vector<float>& samples,
                                                         const WhisperDecodingOptions& options,
                                                         const std::function<bool()>& isCancelled)>;
    void setRunFunction(RunFunction run) { m_run = std::move(run); }

signals:
    void isReadyChanged();
    void statusChanged();

private:
    void setReady(bool ready);
    void setStatus(const ModelStatus& status);
    void setSelectedModelStatus();
    void dropEngine();
    void recognitionEnded(const QString& modelName);
    void onRemovingModel(const QString& name);
    void runTranscription(const std::shared_ptr<QPromise<QString>>& promise, const QString& audioPath,
                          const QString& language, const QString& prompt);

    WhisperModelStore& m_models;
    bool m_isReady = false;
    ModelStatus m_status;
    std::shared_ptr<WhisperEngine> m_engine;
    QString m_modelName;
    // Running recognitions per model, and deletions waiting for them.
    QHash<QString, int> m_running;
    QHash<QString, QList<std::shared_ptr<QPromise<void>>>> m_deletionsWaiting;

    QString m_loadingPath;
    QFuture<void> m_loadFuture;
    quint64 m_loadGeneration = 0;

    std::function<bool()> m_developerModeEnabled;
    DeveloperLogWriter m_developerLog;
    int m_threadCount = 0;
    RunFunction m_run;
    std::atomic<bool> m_shuttingDown{false};
    QThreadPool m_workers;
};

} // namespace qrv
