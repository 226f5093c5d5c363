// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecretStore.h"

#include <QObject>

#include <deque>

namespace qrv {

// SecretStore over the Secret Service (through QtKeychain). Jobs run one at a
// time in call order; their callbacks run on the thread that owns this object.
//
// Items go into the service's default collection. Where there is none, the
// Secret Service library asks the service to make one (the desktop's keyring
// then prompts for its password); when that cannot happen (no prompt can be
// shown, the user dismissed it), a failed write asks the service whether it
// has a default collection and reports NoDefaultCollection when it has none.
class KeychainSecretStore final : public QObject, public SecretStore {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeychainSecretStore)

public:
    explicit KeychainSecretStore(QObject* parent = nullptr);
    ~KeychainSecretStore() override;

    void read(const QString& service, const QString& account, ReadCallback done) override;
    void write(const QString& service, const QString& account, const QString& text, StatusCallback done) override;
    void remove(const QString& service, const QString& account, StatusCallback done) override;

private:
    void enqueue(std::function<void()> start);
    void startNext();
    void finishCurrent();
    // Hands `done` NoDefaultCollection when the service answers that it has
    // no default collection, else Failed.
    void explainFailedWrite(StatusCallback done);

    std::deque<std::function<void()>> m_pending;
    bool m_busy = false;
};

} // namespace qrv
