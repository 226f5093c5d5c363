// SPDX-License-Identifier: MIT
#include "core/AppKeychainSecretStore.h"

#include <QStringDecoder>

namespace qrv {

std::optional<QString> decodeStrictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

AppKeychainSecretStore::AppKeychainSecretStore(SecretStore& keyring) : m_keyring(keyring) {}

void AppKeychainSecretStore::read(std::function<void(std::optional<QString>)> done)
{
    readItem(m_keyring, m_service, m_account, std::move(done));
}

void AppKeychainSecretStore::save(const QString& value, std::function<void(Result)> done)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        remove(std::move(done));
        return;
    }
    m_keyring.write(m_service, m_account, trimmed, [done = std::move(done)](SecretStatus status) {
        if (done)
            done(status == SecretStatus::Ok                    ? Result::Succeeded
                 : status == SecretStatus::NoDefaultCollection ? Result::NoDefaultCollection
                                                               : Result::Failed);
    });
}

void AppKeychainSecretStore::remove(std::function<void(Result)> done)
{
    removeItem(m_keyring, m_service, m_account, std::move(done));
}

void AppKeychainSecretStore::readItem(SecretStore& keyring, const QString& service, const QString& account,
                                      std::function<void(std::optional<QString>)> done)
{
    keyring.read(service, account, [done = std::move(done)](SecretReadResult result) {
        if (!done)
            return;
        if (result.status != SecretStatus::Ok) {
            done(std::nullopt);
            return;
        }
        done(decodeStrictUtf8(result.data));
    });
}

void AppKeychainSecretStore::removeItem(SecretStore& keyring, const QString& service, const QString& account,
                                        std::function<void(Result)> done)
{
    keyring.remove(service, account, [done = std::move(done)](SecretStatus status) {
        if (done)
            done(status == SecretStatus::Failed ? Result::Failed : Result::Succeeded);
    });
}

} // namespace qrv
