// SPDX-License-Identifier: MIT
#include "core/AppConfigSecretStore.h"

#include "platform/AtomicFile.h"

#include "core/AppKeychainSecretStore.h"
#include "core/AppPaths.h"
#include "core/DecodingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace qrv {

namespace {
const QString kSecretsLogCategory = QStringLiteral("settings");
}

AppConfigSecretStore::AppConfigSecretStore(QString folder, StoredDataFailureRecorder recordFailure)
    : m_folder(std::move(folder)), m_recordFailure(std::move(recordFailure))
{}

QString AppConfigSecretStore::defaultFolder()
{
    const QString data = AppPaths::dataFolder();
    if (!data.isEmpty())
        return data;
    return QDir::tempPath() + QStringLiteral("/Quorvellantis");
}

QString AppConfigSecretStore::configFilePath() const
{
    return m_folder + QLatin1Char('/') + kFileName;
}

void AppConfigSecretStore::record(const QString& action, const ErrorInfo& error) const
{
    if (m_recordFailure)
        m_recordFailure({kSecretsLogCategory, action, configFilePath(), error, {}});
}

std::optional<QString> AppConfigSecretStore::readLegacyValue() const
{
    const QString path = configFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        record(QStringLiteral("settings.legacy_config.read"), ErrorInfo::fromFile(file));
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        record(QStringLiteral("settings.legacy_config.read"),
               DecodingError::dataCorrupted(error.errorString()).toErrorInfo());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        record(QStringLiteral("settings.legacy_config.read"),
               DecodingError::typeMismatch(QString(), QStringLiteral("a JSON object")).toErrorInfo());
        return std::nullopt;
    }
    const QJsonValue key = doc.object().value(QStringLiteral("openAIKey"));
    if (key.isUndefined() || key.isNull())
        return std::nullopt;
    if (!key.isString()) {
        record(QStringLiteral("settings.legacy_config.read"),
               DecodingError::typeMismatch(QStringLiteral("openAIKey"), QStringLiteral("a string")).toErrorInfo());
        return std::nullopt;
    }
    return key.toString();
}

QByteArray AppConfigSecretStore::scramble(const QByteArray& bytes)
{
    QByteArray out(bytes.size(), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto k = static_cast<unsigned char>(kObfuscationKey[i % kObfuscationKeyLength]);
        const auto position = static_cast<unsigned char>((i * 31) & 0xFF);
        out[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ k ^ position);
    }
    return out;
}

std::optional<QString> AppConfigSecretStore::deobfuscate(const QString& value) const
{
    if (!value.startsWith(kObfuscationPrefix))
        return value;
    const QByteArray payload = value.mid(kObfuscationPrefix.size()).toLatin1();
    // Standard base64, padded, nothing else: anything looser is not what the
    // earlier versions wrote.
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (payload.size() % 4 != 0 || !decoded) {
        record(QStringLiteral("settings.legacy_config.decode"),
               DecodingError::dataCorrupted(QStringLiteral("The scrambled key is not valid base64.")).toErrorInfo());
        return std::nullopt;
    }
    const auto plain = decodeStrictUtf8(scramble(*decoded));
    if (!plain) {
        record(QStringLiteral("settings.legacy_config.decode"),
               DecodingError::dataCorrupted(QStringLiteral("The unscrambled key is not valid UTF-8.")).toErrorInfo());
        return std::nullopt;
    }
    return plain;
}

void AppConfigSecretStore::deleteLegacyConfig() const
{
    const QString path = configFilePath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    // The file held the key: its bytes are overwritten (and synced) before
    // the name goes, so the key does not linger in the freed blocks. A link
    // in its place is removed without writing where it points.
    if (const int error = AtomicFile::overwriteAndRemove(path); error != 0)
        record(QStringLiteral("settings.legacy_config.delete"), ErrorInfo::fromErrno(error));
}

} // namespace qrv
