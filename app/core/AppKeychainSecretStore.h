// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecretStore.h"

#include <QString>

#include <functional>
#include <optional>

namespace qrv {

// The app's own keyring item for the OpenAI API key: one item under a fixed
// service and account. Asynchronous like the SecretStore it wraps; callbacks
// run on the caller's thread.
class AppKeychainSecretStore final {
public:
    static inline const QString kService = QStringLiteral("com.kelto.Quorvellantis.openai-api-key");
    static inline const QString kAccount = QStringLiteral("default");

    // NoDefaultCollection: the keyring has nowhere to keep a new item (no
    // default collection); the item was not stored.
    enum class Result { Succeeded, Failed, NoDefaultCollection };

    explicit AppKeychainSecretStore(SecretStore& keyring);

    const QString& service() const { return m_service; }
    const QString& account() const { return m_account; }

    // The item's text, untrimmed. No item, a keyring error or data that are not
    // valid UTF-8 give no value.
    void read(std::function<void(std::optional<QString>)> done);

    // Stores the value trimmed of white space; a value that is empty once
    // trimmed deletes the item instead (a missing item counts as deleted).
    void save(const QString& value, std::function<void(Result)> done);

    // Deletes the item; a missing item counts as deleted.
    void remove(std::function<void(Result)> done);

    // The same reads and deletes on any other (service, account) item: the
    // legacy item of earlier versions.
    static void readItem(SecretStore& keyring, const QString& service, const QString& account,
                         std::function<void(std::optional<QString>)> done);
    static void removeItem(SecretStore& keyring, const QString& service, const QString& account,
                           std::function<void(Result)> done);

private:
    SecretStore& m_keyring;
    QString m_service = kService;
    QString m_account = kAccount;
};

// Decodes bytes as strict UTF-8; invalid sequences give no value.
std::optional<QString> decodeStrictUtf8(const QByteArray& bytes);

} // namespace qrv
