// SPDX-License-Identifier: MIT
#pragma once

#include "capture/LocalWhisperModelState.h"
#include "capture/TranscriptionService.h"
#include "capture/WhisperEngine.h"

#include <QFuture>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QPromise;

namespace qrv {

class ModelDownloader;

// The on-device recognition back-end: the Whisper models on disk (their
// states, downloads, deletion, the selected model and its loaded engine) and
// recognition with that engine.
//
// Models lie in "<data folder>/huggingface/models/ggerganov/whisper.cpp/<id>/"
// as the ggml file of the catalogue, beside a hidden record of the size the
// hub announced; a folder is complete when the file has exactly that size.
//
// Threading: every member is used on the main thread. Loading, recognition
// and deleting folders run on the service's own worker threads and come back
// through the event loop; downloads run on the event loop. The futures that
// the operations return finish on the main thread.
class LocalWhisperService final : public QObject, public TranscriptionService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalWhisperService)
    Q_PROPERTY(bool isReady READ isReady NOTIFY isReadyChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(qint64 downloadedModelsSizeBytes READ downloadedModelsSizeBytes NOTIFY modelStatesChanged)

public:
    using DeveloperLogWriter = std::function<void(const QString& title, const QStringList& details)>;

    // Selects `modelName` (a stored identifier) and reads the model states.
    explicit LocalWhisperService(const QString& modelName, QObject* parent = nullptr);
    ~LocalWhisperService() override;

    bool isReady() const { return m_isReady; }
    double downloadProgress() const { return m_downloadProgress; }
    QString statusMessage() const { return m_statusMessage; }
    // One entry per catalogue model, keyed by its identifier.
    const QHash<QString, LocalWhisperModelState>& modelStates() const { return m_modelStates; }
    qint64 downloadedModelsSizeBytes() const { return m_downloadedModelsSizeBytes; }
    QString modelName() const { return m_modelName; }
    std::optional<QString> downloadingModelName() const { return m_downloadingModelName; }
    bool hasEngine() const { return bool(m_engine); }

    void refreshModelStates();
    LocalWhisperModelState modelState(const QString& modelName) const;
    // Makes another model the selected one without loading it.
    void selectModel(const QString& name);
    // Loads the selected model (after selecting `name` when given). Failures
    // end up in statusMessage; the future always finishes normally.
    QFuture<void> loadModel(const std::optional<QString>& name = std::nullopt);
    // Starts downloading a model unless a download runs (then it is dropped).
    void download(const QString& modelName);
    // Settings window: cancels that model's running download, or deletes its folders.
    QFuture<void> deleteModel(const QString& name);
    // Setup wizard: stops that model's download and waits for it, then deletes its folders.
    QFuture<void> removeModel(const QString& name);

    // Recognises a 16 kHz WAV file. `language` is a two-letter code; absent
    // or empty lets the engine detect it. The future gives the trimmed text,
    // or fails with TranscriptionError (modelNotReady, audioFileError) or
    // LocalWhisperError; cancelling the future stops the engine.
    QFuture<QString> transcribe(const QString& audioPath, const std::optional<QString>& language,
                                const std::optional<QString>& prompt) override;

    // The prompt as ordinary tokens of the engine's tokenizer, the last 200 at most.
    static std::optional<std::vector<int>> promptTokens(const QString& prompt, const WhisperEngine* engine);
    // The developer-log lines of one successful recognition.
    static QStringList diagnosticsLines(const QString& audioPath, const QString& modelName,
                                        const QString& language, int promptTokenCount,
                                        const std::vector<WhisperResult>& results);
    // The texts of the results joined with one space, trimmed at the ends.
    static QString joinResultTexts(const std::vector<WhisperResult>& results);
    // "Error: …", or the corrupted-cache text for errors about partial files.
    static QString statusText(const QString& errorDescription);
    // Sum of the allocated sizes of the regular, non-hidden files below a folder.
    static qint64 folderSize(const QString& path);

    // Empty when there is no data folder.
    QString downloadBaseDirectory() const;
    QString modelRepositoryDirectory() const;
    // The first complete folder of an identifier, or empty.
    QString localModelFolder(const QString& name) const;
    QStringList modelFolderCandidates(const QString& name) const;
    // The hub base (QRV_MODEL_HUB_URL, else https://huggingface.co).
    static QUrl modelHubBaseUrl();

    // Developer-mode diagnostics: written only while `enabled` gives true.
    void setDeveloperLog(std::function<bool()> enabled, DeveloperLogWriter writer);
    void setThreadCount(int threads) { m_threadCount = threads; }

signals:
    void isReadyChanged();
    void downloadProgressChanged();
    void statusMessageChanged();
    void modelStatesChanged();

private:
    struct PendingDownload;

    void setReady(bool ready);
    void setDownloadProgress(double progress);
    void setStatusMessage(const QString& message);
    void setModelState(const QString& name, const LocalWhisperModelState& state);
    void setSelectedModelStatus();
    void dropEngine();
    QString partialFileOf(const QString& folder, const QString& name) const;
    QStringList cacheLeftovers(const QString& name, bool withPartialFiles) const;
    QFuture<QString> deletePaths(const QStringList& paths);
    void runDownload(const QString& name);
    void onDownloadFinished(const QString& name, int outcome, const QString& error);
    void endDownload(const QString& name, const std::optional<QString>& error, bool cancelled);
    void runTranscription(const std::shared_ptr<QPromise<QString>>& promise, const QString& audioPath,
                          const QString& language, const QString& prompt);
    template <typename Work, typename Done>
    void inBackground(Work work, Done done);

    bool m_isReady = false;
    double m_downloadProgress = 0.0;
    QString m_statusMessage = QStringLiteral("Not initialized");
    QHash<QString, LocalWhisperModelState> m_modelStates;
    qint64 m_downloadedModelsSizeBytes = 0;
    std::shared_ptr<WhisperEngine> m_engine;
    QString m_modelName;
    std::optional<QString> m_downloadingModelName;
    QPointer<ModelDownloader> m_downloader;
    bool m_downloadCancelRequested = false;
    std::shared_ptr<QPromise<void>> m_downloadDone;
    QFuture<void> m_downloadFuture;

    QString m_loadingPath;
    QFuture<void> m_loadFuture;
    quint64 m_loadGeneration = 0;

    std::function<bool()> m_developerModeEnabled;
    DeveloperLogWriter m_developerLog;
    int m_threadCount;
    QNetworkAccessManager m_network;
    std::atomic<bool> m_shuttingDown { false };
    QThreadPool m_workers;
};

} // namespace qrv
