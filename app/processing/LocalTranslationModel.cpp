// SPDX-License-Identifier: MIT
#include "processing/LocalTranslationModel.h"

namespace qrv {

QString rawValue(LocalTranslationModel model)
{
    return model == LocalTranslationModel::opusMtRuEn ? QStringLiteral("opus-mt-ru-en")
                                                      : QStringLiteral("opus-mt-uk-en");
}

std::optional<LocalTranslationModel> localTranslationModelFromRawValue(const QString& raw)
{
    for (const LocalTranslationModel model : kAllLocalTranslationModels) {
        if (rawValue(model) == raw)
            return model;
    }
    return std::nullopt;
}

QString displayName(LocalTranslationModel model)
{
    return model == LocalTranslationModel::opusMtRuEn ? QStringLiteral("Russian \u2192 English")
                                                      : QStringLiteral("Ukrainian \u2192 English");
}

qint64 approximateSizeBytes(LocalTranslationModel model)
{
    return model == LocalTranslationModel::opusMtRuEn ? 310'000'000 : 308'000'000;
}

QString repositoryID(LocalTranslationModel model)
{
    return model == LocalTranslationModel::opusMtRuEn ? QStringLiteral("Pelkam7/opus-mt-ru-en")
                                                      : QStringLiteral("Pelkam7/opus-mt-uk-en");
}

QString folderName(LocalTranslationModel model)
{
    return repositoryID(model).replace(QLatin1Char('/'), QLatin1String("__"));
}

QString sourceLanguageCode(LocalTranslationModel model)
{
    return model == LocalTranslationModel::opusMtRuEn ? QStringLiteral("ru") : QStringLiteral("uk");
}

const QStringList& localTranslationModelFiles()
{
    static const QStringList files = {QStringLiteral("config.json"), QStringLiteral("model.bin"),
                                      QStringLiteral("shared_vocabulary.json"), QStringLiteral("source.spm"),
                                      QStringLiteral("target.spm")};
    return files;
}

} // namespace qrv
