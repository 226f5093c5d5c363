// SPDX-License-Identifier: MIT
#include "platform/KeychainSecretStore.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcPlatformKeychain, "qrv.platform.keychain")

namespace qrv {

namespace {

SecretStatus statusOf(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStatus::Ok;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    default:
        return SecretStatus::Failed;
    }
}

template <typename JobType>
JobType* makeJob(QObject* owner, const QString& service, const QString& account)
{
    auto* job = new JobType(service, owner);
    job->setAutoDelete(true);
    // Never fall back to a plaintext file when the keyring is unavailable.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

void logFailure(const QKeychain::Job& job, const char* what)
{
    // The error text names the service, never the secret.
    if (statusOf(job) == SecretStatus::Failed)
        qCWarning(lcPlatformKeychain) << what << job.service() << "failed:" << job.errorString();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QObject* parent) : QObject(parent) {}

KeychainSecretStore::~KeychainSecretStore() = default;

void KeychainSecretStore::enqueue(std::function<void()> start)
{
    m_pending.push_back(std::move(start));
    if (!m_busy)
        startNext();
}

void KeychainSecretStore::startNext()
{
    if (m_pending.empty())
        return;
    m_busy = true;
    auto start = std::move(m_pending.front());
    m_pending.pop_front();
    start();
}

void KeychainSecretStore::finishCurrent()
{
    m_busy = false;
    startNext();
}

void KeychainSecretStore::read(const QString& service, const QString& account, ReadCallback done)
{
    enqueue([this, service, account, done = std::move(done)] {
        auto* job = makeJob<QKeychain::ReadPasswordJob>(this, service, account);
        connect(job, &QKeychain::Job::finished, this, [this, job, done] {
            logFailure(*job, "read");
            SecretReadResult result;
            result.status = statusOf(*job);
            if (result.status == SecretStatus::Ok)
                result.data = job->binaryData();
            finishCurrent();
            if (done)
                done(std::move(result));
        });
        job->start();
    });
}

void KeychainSecretStore::write(const QString& service, const QString& account, const QString& text,
                                StatusCallback done)
{
    enqueue([this, service, account, text, done = std::move(done)] {
        auto* job = makeJob<QKeychain::WritePasswordJob>(this, service, account);
        job->setTextData(text);
        connect(job, &QKeychain::Job::finished, this, [this, job, done] {
            logFailure(*job, "write");
            const SecretStatus status = statusOf(*job);
            if (status == SecretStatus::Failed) {
                // The next job waits until the reason is known, so calls
                // still finish in the order they were made.
                explainFailedWrite([this, done](SecretStatus reason) {
                    finishCurrent();
                    if (done)
                        done(reason);
                });
                return;
            }
            finishCurrent();
            if (done)
                done(status);
        });
        job->start();
    });
}

void KeychainSecretStore::explainFailedWrite(StatusCallback done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 10000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        // "/" is the service's way of saying that no collection has the alias.
        const bool none = reply.isValid() && reply.value().path() == QLatin1String("/");
        if (none)
            qCWarning(lcPlatformKeychain) << "the Secret Service has no default collection to store into";
        if (done)
            done(none ? SecretStatus::NoDefaultCollection : SecretStatus::Failed);
    });
}

void KeychainSecretStore::remove(const QString& service, const QString& account, StatusCallback done)
{
    enqueue([this, service, account, done = std::move(done)] {
        auto* job = makeJob<QKeychain::DeletePasswordJob>(this, service, account);
        connect(job, &QKeychain::Job::finished, this, [this, job, done] {
            logFailure(*job, "delete");
            const SecretStatus status = statusOf(*job);
            finishCurrent();
            if (done)
                done(status);
        });
        job->start();
    });
}

} // namespace qrv

#include "moc_KeychainSecretStore.cpp"
