// SPDX-License-Identifier: MIT
#include "platform/KeychainSecretStore.h"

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

KeychainSecretStore::KeychainSecretStore(QObject* parent)
    : QObject(parent)
{
}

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
            finishCurrent();
            if (done)
                done(status);
        });
        job->start();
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
