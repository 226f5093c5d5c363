// SPDX-License-Identifier: MIT
#pragma once

#include "core/ErrorInfo.h"
#include <QByteArray>

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace qrv {

// A failure on stored data, handed to whoever records them (the diagnostics
// log in the app, a list in tests).
struct StoredDataFailure {
    QString category;
    QString action;
    std::optional<QString> path;
    ErrorInfo error;
    QMap<QString, QString> context;
};
using StoredDataFailureRecorder = std::function<void(const StoredDataFailure&)>;

// Read-only access to "config.json" of earlier versions, which kept the API
// key either plain or scrambled. The file is read once per start for a key
// and deleted as soon as the keyring holds one; nothing ever writes it.
class AppConfigSecretStore final {
public:
    static inline const QString kFileName = QStringLiteral("config.json");
    static inline const QString kObfuscationPrefix = QStringLiteral("obfuscated:v1:");
    static constexpr char kObfuscationKey[] = "org.tulvex.Brindlequay.nightshades";
    static constexpr int kObfuscationKeyLength = sizeof(kObfuscationKey) - 1;

    // `folder` is the app's data folder; failures go to `recordFailure`.
    AppConfigSecretStore(QString folder, StoredDataFailureRecorder recordFailure);

    // The data folder's file, or the one in the temporary folder when the
    // data folder cannot be had.
    static QString defaultFolder();

    QString configFilePath() const;

    // The "openAIKey" of the file; no file, no such string, or a file that
    // cannot be read or parsed (recorded) give no value.
    std::optional<QString> readLegacyValue() const;

    // A plain value is returned as it is. A scrambled value is unscrambled; one
    // whose payload is not base64 or does not unscramble to UTF-8 gives no
    // value and is recorded, so that garbage never reaches the keyring.
    std::optional<QString> deobfuscate(const QString& value) const;

    // Removes the file when it exists, its bytes overwritten with zeros and
    // synced first (it held the key); a failed removal is recorded.
    void deleteLegacyConfig() const;

    // The scrambling itself, both directions (XOR is its own inverse).
    static QByteArray scramble(const QByteArray& bytes);

private:
    void record(const QString& action, const ErrorInfo& error) const;

    QString m_folder;
    StoredDataFailureRecorder m_recordFailure;
};

} // namespace qrv
