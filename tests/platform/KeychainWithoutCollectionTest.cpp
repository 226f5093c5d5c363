// SPDX-License-Identifier: MIT
// The app's keyring store on a real gnome-keyring-daemon that was unlocked
// with an empty password and so has no login collection: the Secret Service
// answers, but has no default collection, and no prompt to make one can be
// shown. A write says exactly that instead of a bare failure; a read finds
// nothing, a deletion has nothing to do, and later calls still run in order.
#include "platform/KeychainSecretStore.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace qrv;

TEST(KeychainWithoutCollection, AWriteReportsTheMissingDefaultCollection)
{
    KeychainSecretStore store;
    const QString service = QStringLiteral("qrv.test.bare");
    std::vector<QString> order;
    std::optional<SecretStatus> written;
    std::optional<SecretReadResult> read;
    std::optional<SecretStatus> removed;
    store.write(service, QStringLiteral("default"), QStringLiteral("secret-value"), [&](SecretStatus status) {
        order.push_back(QStringLiteral("write"));
        written = status;
    });
    store.read(service, QStringLiteral("default"), [&](SecretReadResult result) {
        order.push_back(QStringLiteral("read"));
        read = result;
    });
    store.remove(service, QStringLiteral("default"), [&](SecretStatus status) {
        order.push_back(QStringLiteral("remove"));
        removed = status;
    });
    ASSERT_TRUE(test::waitUntil([&] { return removed.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("write"), QStringLiteral("read"), QStringLiteral("remove")}));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, SecretStatus::NoDefaultCollection);
    ASSERT_TRUE(read);
    EXPECT_NE(read->status, SecretStatus::Ok);
    EXPECT_TRUE(read->data.isEmpty());
    EXPECT_TRUE(*removed == SecretStatus::Ok || *removed == SecretStatus::NotFound)
        << "nothing to delete is no failure";
}
