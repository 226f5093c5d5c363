// SPDX-License-Identifier: MIT
#pragma once

#include "capture/LocalWhisperModelState.h"
#include "core/ModelDownloader.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <memory>
#include <optional>

template <typename T>
class QPromise;

namespace qrv {

// The Whisper models on disk: their folders, states and sizes, one download
// at a time, and deletion. It knows nothing of the engine that uses the
// models; that one follows its signals (a model about to be deleted, a
// download that ended) to load, drop and report.
//
// Models lie in "<data folder>/huggingface/models/ggerganov/whisper.cpp/<id>/"
// as the ggml file of the catalogue, beside a hidden record of the size the
// hub announced; a folder is complete when the file has exactly that size.
// A download collects the file in "<file>.incomplete" beside it; it becomes
// the model only when it has the announced size and passes
// WhisperModelFile::checkDownloaded. A partial file left by a download that
// the end of the app cut short is removed when the store is made.
//
// Threading: every member is used on the main thread. Deleting folders runs
// on the store's own worker threads and comes back through the event loop;
// downloads run on the event loop. The futures that the operations return
// finish on the main thread.
class WhisperModelStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WhisperModelStore)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(qint64 downloadedModelsSizeBytes READ downloadedModelsSizeBytes NOTIFY modelStatesChanged)

public:
    enum class DownloadEnd { installed, cancelled, failed };
    Q_ENUM(DownloadEnd)
    // What the model hub said about a model's file: it has it, it has not
    // (404 or 410), or nothing could be told (no connection, a server
    // error, no answer in time).
    enum class HubAnswer { has, lacks, unknown };
    Q_ENUM(HubAnswer)

    // Reads the model states.
    explicit WhisperModelStore(QObject* parent = nullptr);
    ~WhisperModelStore() override;

    // 0..1 for the running download (1 after a finished one, 0 after a
    // failed or cancelled one).
    double downloadProgress() const { return m_downloadProgress; }
    // One entry per catalogue model, keyed by its identifier.
    const QHash<QString, LocalWhisperModelState>& modelStates() const { return m_modelStates; }
    qint64 downloadedModelsSizeBytes() const { return m_downloadedModelsSizeBytes; }
    std::optional<QString> downloadingModelName() const { return m_downloadingModelName; }

    // Re-reads every model's state and the total size from the disk; the
    // model being downloaded keeps its state.
    void refreshModelStates();
    LocalWhisperModelState modelState(const QString& modelName) const;

    // Starts downloading a model unless a download runs (then it is dropped).
    // Without a data folder, or for a name outside the catalogue, it is
    // refused: downloadEnded(failed) without downloadStarted.
    void download(const QString& modelName);
    // Settings window: cancels that model's running download, or deletes its folders.
    QFuture<void> deleteModel(const QString& name);
    // Setup wizard: stops that model's download and waits for it, then deletes its folders.
    QFuture<void> removeModel(const QString& name);
    // Setup wizard: stops that model's running download and finishes once it
    // has ended and its partial file is gone. Unlike removeModel it deletes no
    // model: one whose download finished first stays installed. Finishes at
    // once when that model is not downloading.
    QFuture<void> cancelDownload(const QString& name);

    // Asks the model hub whether it has `name`'s file: a HEAD of the address
    // a download of it would fetch, ended after kHubQuestionStall without a
    // byte or kHubQuestionDeadline in all. An answer that it lacks the file
    // marks the model missing, as a failed download does; an answer that it
    // has it (a 2xx, or a redirect to its storage) clears the mark; any other
    // failure changes nothing. Finishes on the main thread; `unknown` for a
    // name outside the catalogue.
    QFuture<HubAnswer> askHub(const QString& name);
    // Asks the hub again about every model marked missing: a window that
    // shows the marks calls it when it opens, so that a file the hub has
    // gained since is offered again.
    void askHubAgainAboutMissing();
    // Whether a question to the hub is under way.
    bool isAskingHub() const { return !m_asking.isEmpty(); }
    static constexpr std::chrono::milliseconds kHubQuestionStall{10'000};
    static constexpr std::chrono::milliseconds kHubQuestionDeadline{20'000};
    // Replaces the two limits of a question to the hub (tests).
    void setHubQuestionLimits(std::chrono::milliseconds stall, std::chrono::milliseconds deadline)
    {
        m_hubQuestionStall = stall;
        m_hubQuestionDeadline = deadline;
    }
    // Whether the hub said, in this run, that it does not have the model
    // (a download that failed for it, or askHub), and said nothing since that
    // it has; one record for every window. A model that is downloaded after
    // all is no longer missing.
    bool isMissingOnHub(const QString& name) const { return m_missingOnHub.contains(name); }

    // Empty when there is no data folder.
    QString downloadBaseDirectory() const;
    QString modelRepositoryDirectory() const;
    // The first complete folder of an identifier, or empty.
    QString localModelFolder(const QString& name) const;
    // The model file in that folder, or empty.
    QString localModelFile(const QString& name) const;
    QStringList modelFolderCandidates(const QString& name) const;
    // Sum of the allocated sizes of the regular, non-hidden files below a folder.
    static qint64 folderSize(const QString& path);

    // How the last download that ended went wrong (kind None after one
    // that finished or was cancelled), for words beyond the English text of
    // downloadEnded: a NoSpace failure carries the sizes.
    const ModelDownloader::Failure& lastDownloadFailure() const { return m_lastDownloadFailure; }
    // Replaces the free-space query of the downloads (tests).
    void setFreeSpaceProbe(ModelDownloader::FreeSpaceProbe probe) { m_freeSpaceProbe = std::move(probe); }

signals:
    void modelStatesChanged();
    void downloadProgressChanged();
    // A model was found missing on the hub, or arrived after all.
    void missingOnHubChanged();
    void downloadStarted(const QString& name);
    // After the states are read again. `error` is an English description
    // for failed, else empty.
    void downloadEnded(const QString& name, qrv::WhisperModelStore::DownloadEnd end, const QString& error);
    // Emitted right before a model's folders are deleted, so that whoever
    // uses the model lets go of it.
    void removingModel(const QString& name);
    // deleteModel is done and the states are read again; `unremovedPath` is
    // the folder or file that could not be removed (the log says so in
    // English), or is empty.
    void modelDeleted(const QString& name, const QString& unremovedPath);
    // removeModel is done and the states are read again.
    void modelRemoved(const QString& name);

private:
    void removeAbandonedPartialFiles();
    // The address a download of `name` fetches, and a question to the hub asks.
    static QUrl hubFileUrl(const QString& name);
    void setMissingOnHub(const QString& name, bool missing);
    void setDownloadProgress(double progress);
    void setModelState(const QString& name, const LocalWhisperModelState& state);
    QString partialFileOf(const QString& folder, const QString& name) const;
    QStringList cacheLeftovers(const QString& name, bool withPartialFiles) const;
    // Removes the paths off the thread; the result is the first one that
    // could not be removed, or empty.
    QFuture<QString> deletePaths(const QStringList& paths);
    void runDownload(const QString& name);
    void endDownload(const QString& name, const std::optional<QString>& error, bool cancelled);

    double m_downloadProgress = 0.0;
    QHash<QString, LocalWhisperModelState> m_modelStates;
    qint64 m_downloadedModelsSizeBytes = 0;
    std::optional<QString> m_downloadingModelName;
    QSet<QString> m_missingOnHub;
    QPointer<ModelDownloader> m_downloader;
    ModelDownloader::Failure m_lastDownloadFailure;
    ModelDownloader::FreeSpaceProbe m_freeSpaceProbe;
    bool m_downloadCancelRequested = false;
    std::shared_ptr<QPromise<void>> m_downloadDone;
    QFuture<void> m_downloadFuture;
    // Models the hub is being asked about, so that a window opened twice
    // asks once.
    QSet<QString> m_asking;
    std::chrono::milliseconds m_hubQuestionStall = kHubQuestionStall;
    std::chrono::milliseconds m_hubQuestionDeadline = kHubQuestionDeadline;
    QThreadPool m_workers;
};

} // namespace qrv
