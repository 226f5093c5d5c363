// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qrv {

// The two local translation models, as they are stored and shown.
enum class LocalTranslationModel {
    opusMtRuEn, // "opus-mt-ru-en"
    opusMtUkEn, // "opus-mt-uk-en"
};

inline constexpr std::array<LocalTranslationModel, 2> kAllLocalTranslationModels{LocalTranslationModel::opusMtRuEn,
                                                                                 LocalTranslationModel::opusMtUkEn};

QString rawValue(LocalTranslationModel model);
std::optional<LocalTranslationModel> localTranslationModelFromRawValue(const QString& raw);

// "Russian → English", "Ukrainian → English".
QString displayName(LocalTranslationModel model);
// The model's repository on the model hub, "owner/name".
QString repositoryID(LocalTranslationModel model);
// The repository with "/" replaced by "__": the model's folder name on disk.
QString folderName(LocalTranslationModel model);
// "ru" or "uk"; the target is always "en".
QString sourceLanguageCode(LocalTranslationModel model);
// The approximate size of the model's download in bytes, as the interface
// shows it.
qint64 approximateSizeBytes(LocalTranslationModel model);

// The five files of a model, in download order; all must be there for the
// model to count as installed.
const QStringList& localTranslationModelFiles();

// The state of a model as the settings window and the setup wizard show it.
struct LocalTranslationModelState {
    enum class Kind { downloading, installed, notDownloaded };

    Kind kind = Kind::notDownloaded;
    double progress = 0.0; // downloading: 0...1
    qint64 sizeBytes = 0;  // installed: bytes allocated on disk

    static LocalTranslationModelState downloading(double progress) { return {Kind::downloading, progress, 0}; }
    static LocalTranslationModelState installed(qint64 sizeBytes) { return {Kind::installed, 0.0, sizeBytes}; }
    static LocalTranslationModelState notDownloaded() { return {}; }

    friend bool operator==(const LocalTranslationModelState&, const LocalTranslationModelState&) = default;
};

} // namespace qrv
