// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecretStore.h"

#include <QObject>

#include <deque>

namespace qrv {

// SecretStore over the Secret Service (through QtKeychain). Jobs run one at a
// time in call order; their callbacks run on the thread that owns this object.
class KeychainSecretStore final : public QObject, public SecretStore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainSecretStore)

public:
    explicit KeychainSecretStore(QObject* parent = nullptr);
    ~KeychainSecretStore() override;

    void read(const QString& service, const QString& account, ReadCallback done) override;
    void write(const QString& service, const QString& account, const QString& text,
               StatusCallback done) override;
    void remove(const QString& service, const QString& account, StatusCallback done) override;

private:
    void enqueue(std::function<void()> start);
    void startNext();
    void finishCurrent();

    std::deque<std::function<void()>> m_pending;
    bool m_busy = false;
};

} // namespace qrv
