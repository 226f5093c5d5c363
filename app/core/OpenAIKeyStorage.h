// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppConfigSecretStore.h"
#include "core/AppKeychainSecretStore.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

namespace qrv {

// Gives the stored OpenAI API key, or "" when none is stored.
//
// Contract: call it afresh for every request and never keep its result. It is
// safe to call from any thread and from asynchronous code: it never blocks on
// the keyring and never runs an event loop. It returns the value of the
// keyring item as last read by its OpenAIKeyStorage, which re-reads the item
// at start-up, after every change made through it and whenever refresh() is
// called. It keeps working (and gives "") after the storage is gone.
using OpenAIKeyProvider = std::function<QString()>;

// The OpenAI API key in the desktop keyring: storing a key entered by the
// user, whether a usable key is stored, the key provider for the API clients,
// and the one-time move of a key kept by earlier versions (a legacy keyring
// item, a legacy config file) into the app's own item.
//
// Keyring calls are asynchronous. Operations run one after another in call
// order; each reports through its callback and `storedChanged`. Main thread.
class OpenAIKeyStorage final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIKeyStorage)

public:
    static inline const QString kLegacyService = QStringLiteral("Quorvellantis");
    static inline const QString kLegacyAccount = QStringLiteral("openai-api-key");

    enum class Update {
        Stored,      // the keyring now holds the key
        Removed,     // the keyring holds no key any more
        StoreFailed, // the keyring refused the key; no key is taken as stored
        // The keyring has no default collection to keep the key in (and none
        // could be made); no key is taken as stored.
        NoKeyringCollection,
        RemoveFailed, // the key could not be deleted; what the keyring still holds stays stored
        Superseded,   // replaceKey(): the item no longer held the expected key; nothing was changed
    };
    Q_ENUM(Update)

    // `legacyConfigFolder` holds the legacy "config.json"; failures on it go
    // to `recordFailure`.
    OpenAIKeyStorage(SecretStore& keyring, QString legacyConfigFolder, StoredDataFailureRecorder recordFailure,
                     QObject* parent = nullptr);
    ~OpenAIKeyStorage() override;

    AppKeychainSecretStore& secretStore() { return m_store; }

    // True when the item held a non-empty value at the last store, deletion,
    // reset or start-up. Frequent checks read this flag.
    bool isStored() const { return m_stored; }

    // True when `isStored` and the item, as last read, holds a key that is not
    // blank. A key deleted behind our back reads as not usable after refresh().
    bool hasUsableKey() const;

    // False until the start-up migration has settled the stored state.
    bool isSettled() const { return m_settled; }

    OpenAIKeyProvider keyProvider() const;

    // Start-up: moves a key of an earlier version into the app's item when the
    // item holds none, then deletes the legacy sources once the item holds a
    // key, and settles `isStored`. Emits `settled` when done.
    void migrateLegacyKey();

    // Stores the key the user entered. "" deletes the item; a blank key
    // deletes it too (through the trimmed store). `Stored` only when the item,
    // read back, holds exactly the trimmed key.
    void setKey(const QString& input, std::function<void(Update)> done = {});

    // setKey(), but only when the item, read when the operation runs, holds
    // `expected` (compared trimmed; "" = no key): a key changed meanwhile by
    // someone else is never overwritten or deleted (`Superseded`).
    void replaceKey(const QString& expected, const QString& input, std::function<void(Update)> done = {});

    // Re-reads the item into the provider's value (the stored flag stays).
    void refresh(std::function<void()> done = {});

    // Factory reset: deletes the item, the legacy config file and the legacy
    // item; the stored flag then says what the keyring still holds.
    void removeAll(std::function<void()> done = {});

signals:
    void storedChanged(bool stored);
    void settled();

private:
    using Step = std::function<void()>;
    using Operation = std::function<void(Step finish)>;

    void enqueue(Operation operation);
    void runNext();
    void setStored(bool stored);
    // The body of setKey(), run inside a queued operation.
    void writeKey(const QString& input, std::function<void(Update)> report);
    void setCachedKey(const QString& key);
    // Reads the item into the cache and hands the value on.
    void readIntoCache(std::function<void(const QString&)> then);
    AppConfigSecretStore legacyConfig() const;

    struct Cache;

    SecretStore& m_keyring;
    AppKeychainSecretStore m_store;
    QString m_legacyConfigFolder;
    StoredDataFailureRecorder m_recordFailure;
    std::shared_ptr<Cache> m_cache;
    std::deque<Operation> m_operations;
    bool m_running = false;
    bool m_stored = false;
    bool m_settled = false;
};

} // namespace qrv
