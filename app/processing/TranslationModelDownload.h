// SPDX-License-Identifier: MIT
#pragma once

#include "processing/LocalTranslationModel.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qrv {

// Fetches the five files of one translation model from the model hub
// ("<hub>/<repository>/resolve/main/<file>", hub from QRV_MODEL_HUB_URL) into
// a folder, one after the other. Each file streams into "<file>.part" and is
// renamed to its name only after it passed its checks: a 2xx answer, the
// announced length, not empty, not a web page, and for "config.json" a JSON
// object. Main thread.
class TranslationModelDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationModelDownload)

public:
    enum class Outcome { Completed, Cancelled, Failed };

    // Called after file `index` (0-based, in download order) is in place.
    std::function<void(int index)> onFileCompleted;
    // Called once at the end; `description` says why a download failed.
    std::function<void(Outcome outcome, const QString& description)> onFinished;

    TranslationModelDownload(QNetworkAccessManager& network, LocalTranslationModel model, const QString& folder,
                             QObject* parent = nullptr);
    ~TranslationModelDownload() override;

    void start();
    // Stops the transfer under way; onFinished then reports Cancelled.
    void cancel();

    // The hub's base address: QRV_MODEL_HUB_URL when set, else the public one.
    static QString hubBaseUrl();

private:
    void startFile();
    void onReadyRead();
    void onReplyFinished();
    void end(Outcome outcome, const QString& description = {});
    QString checkFile(const QString& name, const QString& path) const;

    QNetworkAccessManager& m_network;
    LocalTranslationModel m_model;
    QString m_folder;
    int m_index = 0;
    QPointer<QNetworkReply> m_reply;
    QFile m_part;
    bool m_writeFailed = false;
    bool m_ended = false;
};

} // namespace qrv
