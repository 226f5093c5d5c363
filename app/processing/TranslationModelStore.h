// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/ModelStatus.h"
#include "processing/LocalTranslationModel.h"
#include "processing/TranslationModelDownload.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

namespace qrv {

// The local translation models on disk: their states, one download at a time
// (a TranslationModelDownload) with cancellation, and deletion. One instance
// for the process, shown by the settings window and the setup wizard, which
// follow its signals; LocalTranslationService translates with the models it
// installed. Main thread.
//
// Models live in "<data folder>/translation-models/<folderName>". A download
// collects its files in the sibling ".<folderName>.incomplete" (the same file
// system) and becomes the model folder by one rename once all five files are
// in; an installed model it replaces is moved aside first and removed only
// after the new folder is in place, so the user never ends up with neither.
class TranslationModelStore final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationModelStore)
    Q_PROPERTY(qint64 downloadedModelsSizeBytes READ downloadedModelsSizeBytes NOTIFY downloadedModelsSizeBytesChanged)
    Q_PROPERTY(QString downloadFailureMessage READ downloadFailureMessage NOTIFY downloadFailureChanged)

public:
    explicit TranslationModelStore(QObject* parent = nullptr);
    ~TranslationModelStore() override;

    // "<data folder>/translation-models" (the temporary folder stands in when
    // there is no data folder), created when missing, computed at each call.
    static QString modelsDirectory();
    static QString modelFolder(LocalTranslationModel model);
    static QString incompleteFolder(LocalTranslationModel model);
    // The model's folder when all its files are in it.
    static std::optional<QString> installedFolder(LocalTranslationModel model);

    // Re-reads every model's state and the total size from the disk; the
    // model being downloaded keeps its state.
    void refreshModelStates();
    LocalTranslationModelState modelState(LocalTranslationModel model) const;
    const QHash<QString, LocalTranslationModelState>& modelStates() const { return m_modelStates; }

    // The status of the last download or deletion.
    const ModelStatus& status() const { return m_status; }
    qint64 downloadedModelsSizeBytes() const { return m_downloadedModelsSizeBytes; }
    std::optional<LocalTranslationModel> downloadingModel() const { return m_downloadingModel; }

    // Why the last download failed (empty after a success, a cancel, or when
    // a new download starts); the views show it next to the model.
    QString downloadFailureMessage() const { return m_downloadFailureMessage; }
    std::optional<LocalTranslationModel> failedModel() const { return m_failedModel; }
    // What went wrong in that failure, for the views that word it their own
    // way (kind None when it was no transfer, such as a failed install).
    const ModelDownloader::Failure& lastDownloadFailure() const { return m_lastDownloadFailure; }
    // That failure as the views show it, in `language`; "" when there is none.
    QString localizedDownloadFailure(InterfaceLanguage language) const;
    // Whether a download of the model met the server saying it does not have
    // it (404, 410), during this run; a model downloaded after all is no
    // longer missing. Kept apart from the last failure, which a download of
    // the other model clears.
    bool isMissingOnHub(LocalTranslationModel model) const { return m_missingOnHub.contains(rawValue(model)); }

    // Starts downloading `model` unless a download runs already (for either
    // model); a second call in the same turn of the event loop does nothing.
    void download(LocalTranslationModel model);
    // Stops the running download; the disk is left as before it started.
    void cancelDownload();
    // Stops the model's download, or removes its folders.
    void deleteModel(LocalTranslationModel model);

signals:
    void modelStatesChanged();
    void statusChanged();
    void downloadedModelsSizeBytesChanged();
    void downloadFailureChanged();
    // Any of the above: for owners that relay one change announcement.
    void changed();

private:
    void setStatus(const ModelStatus& status);
    void setFailure(std::optional<LocalTranslationModel> model, const QString& message,
                    const ModelDownloader::Failure& why = {});
    void setState(LocalTranslationModel model, const LocalTranslationModelState& state);
    void onDownloadFinished(LocalTranslationModel model, TranslationModelDownload::Outcome outcome,
                            const QString& description, const ModelDownloader::Failure& why = {});
    QString install(LocalTranslationModel model);

    QHash<QString, LocalTranslationModelState> m_modelStates;
    ModelStatus m_status;
    qint64 m_downloadedModelsSizeBytes = 0;
    std::optional<LocalTranslationModel> m_downloadingModel;
    QPointer<TranslationModelDownload> m_download;
    QString m_downloadFailureMessage;
    std::optional<LocalTranslationModel> m_failedModel;
    ModelDownloader::Failure m_lastDownloadFailure;
    QSet<QString> m_missingOnHub;
};

} // namespace qrv
