// SPDX-License-Identifier: MIT
#include "core/OpenAIKeyStorage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

namespace qrv {

struct OpenAIKeyStorage::Cache {
    mutable QMutex mutex;
    QString key;
};

namespace {

// Wraps a callback so that it does nothing once `owner` is gone.
template <typename... Args>
std::function<void(Args...)> guarded(QObject* owner, std::function<void(Args...)> fn)
{
    QPointer<QObject> guard(owner);
    return [guard, fn = std::move(fn)](Args... args) {
        if (guard)
            fn(std::forward<Args>(args)...);
    };
}

} // namespace

OpenAIKeyStorage::OpenAIKeyStorage(SecretStore& keyring, QString legacyConfigFolder,
                                   StoredDataFailureRecorder recordFailure, QObject* parent)
    : QObject(parent), m_keyring(keyring), m_store(keyring), m_legacyConfigFolder(std::move(legacyConfigFolder)),
      m_recordFailure(std::move(recordFailure)), m_cache(std::make_shared<Cache>())
{}

OpenAIKeyStorage::~OpenAIKeyStorage()
{
    setCachedKey(QString());
}

bool OpenAIKeyStorage::hasUsableKey() const
{
    if (!m_stored)
        return false;
    QMutexLocker lock(&m_cache->mutex);
    return !m_cache->key.trimmed().isEmpty();
}

OpenAIKeyProvider OpenAIKeyStorage::keyProvider() const
{
    std::shared_ptr<Cache> cache = m_cache;
    return [cache] {
        QMutexLocker lock(&cache->mutex);
        return cache->key;
    };
}

AppConfigSecretStore OpenAIKeyStorage::legacyConfig() const
{
    return AppConfigSecretStore(m_legacyConfigFolder, m_recordFailure);
}

void OpenAIKeyStorage::enqueue(Operation operation)
{
    m_operations.push_back(std::move(operation));
    if (!m_running)
        runNext();
}

void OpenAIKeyStorage::runNext()
{
    if (m_operations.empty()) {
        m_running = false;
        return;
    }
    m_running = true;
    Operation operation = std::move(m_operations.front());
    m_operations.pop_front();
    operation(guarded<>(this, std::function<void()>([this] { runNext(); })));
}

void OpenAIKeyStorage::setStored(bool stored)
{
    if (m_stored == stored)
        return;
    m_stored = stored;
    emit storedChanged(stored);
}

void OpenAIKeyStorage::setCachedKey(const QString& key)
{
    QMutexLocker lock(&m_cache->mutex);
    m_cache->key = key;
}

void OpenAIKeyStorage::readIntoCache(std::function<void(const QString&)> then)
{
    m_store.read(guarded<std::optional<QString>>(
        this, std::function<void(std::optional<QString>)>([this, then = std::move(then)](std::optional<QString> value) {
            const QString key = value.value_or(QString());
            setCachedKey(key);
            then(key);
        })));
}

void OpenAIKeyStorage::migrateLegacyKey()
{
    enqueue([this](Step finish) {
        // Last step: once the item holds a key, the legacy sources go.
        auto settle = [this, finish] {
            readIntoCache([this, finish](const QString& key) {
                auto done = [this, finish, key] {
                    setStored(!key.isEmpty());
                    m_settled = true;
                    emit settled();
                    finish();
                };
                if (key.isEmpty()) {
                    done();
                    return;
                }
                legacyConfig().deleteLegacyConfig();
                AppKeychainSecretStore::removeItem(m_keyring, kLegacyService, kLegacyAccount,
                                                   guarded<AppKeychainSecretStore::Result>(
                                                       this, std::function<void(AppKeychainSecretStore::Result)>(
                                                                 [done](AppKeychainSecretStore::Result) { done(); })));
            });
        };
        // Second source: the legacy keyring item, when the item is still empty.
        auto fromLegacyItem = [this, settle] {
            readIntoCache([this, settle](const QString& key) {
                if (!key.isEmpty()) {
                    settle();
                    return;
                }
                AppKeychainSecretStore::readItem(
                    m_keyring, kLegacyService, kLegacyAccount,
                    guarded<std::optional<QString>>(
                        this,
                        std::function<void(std::optional<QString>)>([this, settle](std::optional<QString> legacy) {
                            if (!legacy || legacy->isEmpty()) {
                                settle();
                                return;
                            }
                            m_store.save(*legacy,
                                         guarded<AppKeychainSecretStore::Result>(
                                             this, std::function<void(AppKeychainSecretStore::Result)>(
                                                       [settle](AppKeychainSecretStore::Result) { settle(); })));
                        })));
            });
        };
        // First source: the legacy config file, when the item is empty.
        readIntoCache([this, settle, fromLegacyItem](const QString& key) {
            if (!key.isEmpty()) {
                settle();
                return;
            }
            const AppConfigSecretStore config = legacyConfig();
            const std::optional<QString> raw = config.readLegacyValue();
            std::optional<QString> plain;
            if (raw && !raw->isEmpty())
                plain = config.deobfuscate(*raw);
            if (!plain || plain->isEmpty()) {
                fromLegacyItem();
                return;
            }
            m_store.save(*plain,
                         guarded<AppKeychainSecretStore::Result>(
                             this, std::function<void(AppKeychainSecretStore::Result)>(
                                       [fromLegacyItem](AppKeychainSecretStore::Result) { fromLegacyItem(); })));
        });
    });
}

void OpenAIKeyStorage::setKey(const QString& input, std::function<void(Update)> done)
{
    enqueue([this, input, done = std::move(done)](Step finish) {
        writeKey(input, [done, finish](Update update) {
            finish();
            if (done)
                done(update);
        });
    });
}

void OpenAIKeyStorage::replaceKey(const QString& expected, const QString& input, std::function<void(Update)> done)
{
    enqueue([this, expected, input, done = std::move(done)](Step finish) {
        auto report = [done, finish](Update update) {
            finish();
            if (done)
                done(update);
        };
        readIntoCache([this, expected, input, report](const QString& key) {
            if (key.trimmed() != expected.trimmed()) {
                setStored(!key.isEmpty());
                report(Update::Superseded);
                return;
            }
            writeKey(input, report);
        });
    });
}

void OpenAIKeyStorage::writeKey(const QString& input, std::function<void(Update)> report)
{
    const QString wanted = input.trimmed();
    const bool removing = wanted.isEmpty();
    auto onResult = [this, removing, wanted, report](AppKeychainSecretStore::Result result) {
        // Whatever happened, the provider gives what the keyring now holds.
        readIntoCache([this, removing, wanted, result, report](const QString& key) {
            if (result == AppKeychainSecretStore::Result::Succeeded) {
                setStored(!key.isEmpty());
                if (removing)
                    report(key.isEmpty() ? Update::Removed : Update::RemoveFailed);
                else
                    // A keyring that said yes but still holds another key (or
                    // none) did not store this one.
                    report(key == wanted ? Update::Stored : Update::StoreFailed);
            } else if (removing) {
                // A failed delete leaves the key where it was: say so
                // instead of showing "no key" while it is still there.
                setStored(!key.isEmpty());
                report(key.isEmpty() ? Update::Removed : Update::RemoveFailed);
            } else {
                setStored(false);
                report(result == AppKeychainSecretStore::Result::NoDefaultCollection ? Update::NoKeyringCollection
                                                                                     : Update::StoreFailed);
            }
        });
    };
    auto callback = guarded<AppKeychainSecretStore::Result>(this, std::function<void(AppKeychainSecretStore::Result)>(
                                                                      onResult));
    if (input.isEmpty())
        m_store.remove(callback);
    else
        m_store.save(input, callback);
}

void OpenAIKeyStorage::refresh(std::function<void()> done)
{
    enqueue([this, done = std::move(done)](Step finish) {
        readIntoCache([done, finish](const QString&) {
            finish();
            if (done)
                done();
        });
    });
}

void OpenAIKeyStorage::removeAll(std::function<void()> done)
{
    enqueue([this, done = std::move(done)](Step finish) {
        m_store.remove(guarded<AppKeychainSecretStore::Result>(
            this,
            std::function<void(AppKeychainSecretStore::Result)>([this, done, finish](AppKeychainSecretStore::Result) {
                legacyConfig().deleteLegacyConfig();
                AppKeychainSecretStore::removeItem(m_keyring, kLegacyService, kLegacyAccount,
                                                   guarded<AppKeychainSecretStore::Result>(
                                                       this, std::function<void(AppKeychainSecretStore::Result)>(
                                                                 [this, done, finish](AppKeychainSecretStore::Result) {
                                                                     readIntoCache(
                                                                         [this, done, finish](const QString& key) {
                                                                             setStored(!key.isEmpty());
                                                                             finish();
                                                                             if (done)
                                                                                 done();
                                                                         });
                                                                 })));
            })));
    });
}

} // namespace qrv

#include "moc_OpenAIKeyStorage.cpp"
