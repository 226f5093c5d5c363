// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/RecognitionLanguage.h"
#include "processing/TranslationHelperRuntime.h"
#include "processing/LocalTranslationModel.h"

#include <QFuture>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace qrv {

class TranslationModelDownload;

// The local translation models: their state on disk, one download at a time
// with cancellation, deletion, and translating a text with an installed
// model through the helper program. One instance for the process, owned by
// the dictation coordinator and shown by the settings window and the setup
// wizard, which follow its signals. Main thread.
//
// Models live in "<data folder>/translation-models/<folderName>". A download
// collects its files in the sibling ".<folderName>.incomplete" (the same file
// system) and becomes the model folder by one rename once all five files are
// in; an installed model it replaces is moved aside first and removed only
// after the new folder is in place, so the user never ends up with neither.
class LocalTranslationService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalTranslationService)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(qint64 downloadedModelsSizeBytes READ downloadedModelsSizeBytes NOTIFY downloadedModelsSizeBytesChanged)
    Q_PROPERTY(QString downloadFailureMessage READ downloadFailureMessage NOTIFY downloadFailureChanged)

public:
    explicit LocalTranslationService(QObject* parent = nullptr);
    LocalTranslationService(std::chrono::milliseconds helperDeadline, QObject* parent);
    ~LocalTranslationService() override;

    // "<data folder>/translation-models" (the temporary folder stands in when
    // there is no data folder), created when missing, computed at each call.
    static QString modelsDirectory();
    static QString modelFolder(LocalTranslationModel model);
    static QString incompleteFolder(LocalTranslationModel model);

    // Re-reads every model's state and the total size from the disk; the
    // model being downloaded keeps its state.
    void refreshModelStates();
    LocalTranslationModelState modelState(LocalTranslationModel model) const;
    const QHash<QString, LocalTranslationModelState>& modelStates() const { return m_modelStates; }

    // Raw English status text: "Not initialized", "Downloading...",
    // "Installed", "Error: ..." or "Failed to clear cache: ...".
    QString statusMessage() const { return m_statusMessage; }
    qint64 downloadedModelsSizeBytes() const { return m_downloadedModelsSizeBytes; }
    std::optional<LocalTranslationModel> downloadingModel() const { return m_downloadingModel; }

    // Why the last download failed (empty after a success, a cancel, or when
    // a new download starts); the views show it next to the model.
    QString downloadFailureMessage() const { return m_downloadFailureMessage; }
    std::optional<LocalTranslationModel> failedModel() const { return m_failedModel; }
    // That failure as the views show it, in `language`; "" when there is none.
    QString localizedDownloadFailure(InterfaceLanguage language) const;

    // Starts downloading `model` unless a download runs already (for either
    // model); a second call in the same turn of the event loop does nothing.
    void download(LocalTranslationModel model);
    // Stops the running download; the disk is left as before it started.
    void cancelDownload();
    // Stops the model's download, or removes its folders.
    void deleteModel(LocalTranslationModel model);

    // Russian or Ukrainian to English with the installed model, through the
    // helper. Fails with PromptTranslationError (automatic source, other
    // pair, model not installed, helper missing or failed) or SystemError.
    // Cancelling the future ends the helper.
    QFuture<QString> translate(const QString& text, RecognitionLanguage source, RecognitionLanguage target);

signals:
    void modelStatesChanged();
    void statusMessageChanged();
    void downloadedModelsSizeBytesChanged();
    void downloadFailureChanged();
    // Any of the above: for owners that relay one change announcement.
    void changed();

private:
    void setStatusMessage(const QString& text);
    void setFailure(std::optional<LocalTranslationModel> model, const QString& message);
    void setState(LocalTranslationModel model, const LocalTranslationModelState& state);
    void onDownloadFinished(LocalTranslationModel model, int outcome, const QString& description);
    QString install(LocalTranslationModel model);

    QHash<QString, LocalTranslationModelState> m_modelStates;
    QString m_statusMessage = QStringLiteral("Not initialized");
    qint64 m_downloadedModelsSizeBytes = 0;
    std::optional<LocalTranslationModel> m_downloadingModel;
    QPointer<TranslationModelDownload> m_download;
    QString m_downloadFailureMessage;
    std::optional<LocalTranslationModel> m_failedModel;
    QNetworkAccessManager m_network;
    TranslationHelperRuntime m_runtime;
};

} // namespace qrv
