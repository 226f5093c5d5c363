// SPDX-License-Identifier: MIT
#include "support/FakeSecretStore.h"

#include <QTimer>

#include <utility>

namespace qrv::test {

void FakeSecretStore::read(const QString& service, const QString& account, ReadCallback done)
{
    ++calls;
    SecretReadResult result;
    if (failReads) {
        result.status = SecretStatus::Failed;
    } else if (const auto it = items.constFind({service, account}); it != items.cend()) {
        result.status = SecretStatus::Ok;
        result.data = *it;
    } else {
        result.status = SecretStatus::NotFound;
    }
    if (holdReads) {
        m_heldReads.append([done = std::move(done), result] { done(result); });
        return;
    }
    QTimer::singleShot(0, this, [done = std::move(done), result] { done(result); });
}

void FakeSecretStore::releaseHeldReads()
{
    holdReads = false;
    for (auto& answer : std::exchange(m_heldReads, {}))
        QTimer::singleShot(0, this, std::move(answer));
}

void FakeSecretStore::write(const QString& service, const QString& account, const QString& text, StatusCallback done)
{
    ++calls;
    SecretStatus status = noDefaultCollection ? SecretStatus::NoDefaultCollection : SecretStatus::Failed;
    if (!failWrites && !noDefaultCollection) {
        if (!dropWrites)
            items[{service, account}] = text.toUtf8();
        status = SecretStatus::Ok;
    }
    QTimer::singleShot(0, this, [done = std::move(done), status] { done(status); });
}

void FakeSecretStore::remove(const QString& service, const QString& account, StatusCallback done)
{
    ++calls;
    SecretStatus status = SecretStatus::Failed;
    if (!failRemovals)
        status = items.remove({service, account}) > 0 ? SecretStatus::Ok : SecretStatus::NotFound;
    QTimer::singleShot(0, this, [done = std::move(done), status] { done(status); });
}

} // namespace qrv::test

#include "moc_FakeSecretStore.cpp"
