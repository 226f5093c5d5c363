// SPDX-License-Identifier: MIT
#pragma once

#include "core/ModelDownloader.h"
#include "processing/LocalTranslationModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace qrv {

// Fetches the five files of one translation model from the model hub
// (ServiceEndpoints::modelHubFileUrl) into a folder, one after the other,
// each with a ModelDownloader: a file collects in "<file>.incomplete", a
// dropped connection is resumed, and the file is renamed to its name only
// after it passed its checks: a 2xx answer, the announced length, and
// TranslationModelFile::check. Main thread.
class TranslationModelDownload final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranslationModelDownload)

public:
    enum class Outcome { Completed, Cancelled, Failed };

    TranslationModelDownload(LocalTranslationModel model, const QString& folder, QObject* parent = nullptr);
    ~TranslationModelDownload() override;

    void start();
    // Stops the transfer under way; finished then reports Cancelled.
    void cancel();
    // Why the file that failed did, once finished reported Failed for it
    // (kind None otherwise, and for a folder that could not be prepared).
    const ModelDownloader::Failure& failure() const { return m_failure; }

signals:
    // File `index` (0-based, in download order) is in place.
    void fileCompleted(int index);
    // Once at the end; `description` says why a download failed.
    void finished(TranslationModelDownload::Outcome outcome, const QString& description);

private:
    // Why a downloaded file cannot be the model's file `name`, or "".
    static QString checkFile(const QString& name, const QString& path);
    void startFile();
    void onFileFinished(ModelDownloader::Outcome outcome);
    void end(Outcome outcome, const QString& description = {});

    LocalTranslationModel m_model;
    QString m_folder;
    int m_index = 0;
    QPointer<ModelDownloader> m_file;
    bool m_ended = false;
    ModelDownloader::Failure m_failure;
};

} // namespace qrv
