// SPDX-License-Identifier: MIT
#include "InstalledTinyWhisperModel.h"

#include "capture/WhisperModel.h"
#include "capture/WhisperModelStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace qrv::test {

QString installTinyWhisperModel(const QString& modelId, const TinyWhisperDims& dims)
{
    const auto model = WhisperModel::fromModelName(modelId);
    if (!model)
        return {};
    // The service knows where its models lie; ask it rather than repeat it.
    const QString repository = WhisperModelStore().modelRepositoryDirectory();
    if (repository.isEmpty())
        return {};
    const QString folder = repository + u'/' + model->localFolderNames().constFirst();
    const QString file = folder + u'/' + model->ggmlFileName();
    if (!QDir().mkpath(folder) || !writeTinyWhisperModel(file.toStdString(), dims))
        return {};
    QSaveFile record(folder + QStringLiteral("/.download.json"));
    const QJsonObject json{{QStringLiteral("fileName"), model->ggmlFileName()},
                           {QStringLiteral("sizeBytes"), QFileInfo(file).size()}};
    if (!record.open(QIODevice::WriteOnly) || record.write(QJsonDocument(json).toJson(QJsonDocument::Compact)) < 0
        || !record.commit())
        return {};
    return folder;
}

} // namespace qrv::test
