// SPDX-License-Identifier: MIT
// The keyring test daemon is real: a secret written through QtKeychain over
// the Secret Service reads back, and is gone after deletion.
#include "support/TestUtil.h"

#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

namespace {

template <typename Job>
void runJob(Job& job)
{
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&] { finished = true; });
    job.setAutoDelete(false);
    job.start();
    ASSERT_TRUE(qrv::test::waitUntil([&] { return finished; }));
}

} // namespace

TEST(TestServicesKeyring, ASecretRoundTripsThroughTheSecretService)
{
    const QString service = QStringLiteral("qrv.test.services");
    QKeychain::WritePasswordJob write(service);
    write.setInsecureFallback(false);
    write.setKey(QStringLiteral("default"));
    write.setTextData(QStringLiteral("secret-value"));
    runJob(write);
    ASSERT_EQ(write.error(), QKeychain::NoError) << write.errorString().toStdString();

    QKeychain::ReadPasswordJob read(service);
    read.setInsecureFallback(false);
    read.setKey(QStringLiteral("default"));
    runJob(read);
    ASSERT_EQ(read.error(), QKeychain::NoError) << read.errorString().toStdString();
    EXPECT_EQ(read.textData(), QStringLiteral("secret-value"));

    QKeychain::DeletePasswordJob remove(service);
    remove.setInsecureFallback(false);
    remove.setKey(QStringLiteral("default"));
    runJob(remove);
    ASSERT_EQ(remove.error(), QKeychain::NoError);

    QKeychain::ReadPasswordJob again(service);
    again.setInsecureFallback(false);
    again.setKey(QStringLiteral("default"));
    runJob(again);
    EXPECT_EQ(again.error(), QKeychain::EntryNotFound);
}
