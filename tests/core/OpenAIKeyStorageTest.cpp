// SPDX-License-Identifier: MIT
// The OpenAI key in the real keyring: storing, deleting, the provider, and the
// move of a key kept by earlier versions (legacy item, legacy config file).
#include "core/OpenAIKeyStorage.h"
#include "platform/KeychainSecretStore.h"
#include "support/FakeSecretStore.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace qrv;

namespace {

const QString kOwnService = AppKeychainSecretStore::kService;
const QString kOwnAccount = AppKeychainSecretStore::kAccount;
const QString kLegacyService = OpenAIKeyStorage::kLegacyService;
const QString kLegacyAccount = OpenAIKeyStorage::kLegacyAccount;

// What a keyring item holds, read straight from the keyring.
std::optional<QByteArray> readItem(SecretStore& keyring, const QString& service, const QString& account)
{
    std::optional<SecretReadResult> result;
    keyring.read(service, account, [&](SecretReadResult r) { result = std::move(r); });
    EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    if (!result || result->status != SecretStatus::Ok)
        return std::nullopt;
    return result->data;
}

void writeItem(SecretStore& keyring, const QString& service, const QString& account, const QString& text)
{
    std::optional<SecretStatus> status;
    keyring.write(service, account, text, [&](SecretStatus s) { status = s; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    ASSERT_EQ(*status, SecretStatus::Ok);
}

void removeItem(SecretStore& keyring, const QString& service, const QString& account)
{
    bool done = false;
    keyring.remove(service, account, [&](SecretStatus) { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
}

OpenAIKeyStorage::Update setKey(OpenAIKeyStorage& storage, const QString& input)
{
    std::optional<OpenAIKeyStorage::Update> update;
    storage.setKey(input, [&](OpenAIKeyStorage::Update u) { update = u; });
    EXPECT_TRUE(test::waitUntil([&] { return update.has_value(); }));
    return update.value_or(OpenAIKeyStorage::Update::StoreFailed);
}

void migrate(OpenAIKeyStorage& storage)
{
    storage.migrateLegacyKey();
    ASSERT_TRUE(test::waitUntil([&] { return storage.isSettled(); }));
}

class KeyStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = test::testTempDir() + QStringLiteral("/data-") + QString::number(++s_counter);
        ASSERT_TRUE(QDir().mkpath(m_folder));
        // The keyring daemon lives for the whole program: start each test clean.
        removeItem(m_keyring, kOwnService, kOwnAccount);
        removeItem(m_keyring, kLegacyService, kLegacyAccount);
    }

    std::unique_ptr<OpenAIKeyStorage> makeStorage(SecretStore& keyring)
    {
        return std::make_unique<OpenAIKeyStorage>(keyring, m_folder,
                                                  [this](const StoredDataFailure& f) { m_failures.push_back(f); });
    }
    std::unique_ptr<OpenAIKeyStorage> makeStorage() { return makeStorage(m_keyring); }

    QString configPath() const { return m_folder + QStringLiteral("/config.json"); }
    void writeConfig(const QByteArray& content)
    {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QStringList failureActions() const
    {
        QStringList actions;
        for (const auto& f : m_failures)
            actions << f.action;
        return actions;
    }

    static inline int s_counter = 0;
    KeychainSecretStore m_keyring;
    QString m_folder;
    std::vector<StoredDataFailure> m_failures;
};

TEST_F(KeyStorageTest, AKeyEnteredWithBlanksIsStoredTrimmedAndServedByTheProvider)
{
    auto storage = makeStorage();
    migrate(*storage);
    const OpenAIKeyProvider provider = storage->keyProvider();
    EXPECT_FALSE(storage->isStored());
    EXPECT_FALSE(storage->hasUsableKey());
    EXPECT_EQ(provider(), QString());

    EXPECT_EQ(setKey(*storage, QStringLiteral("  sk-first-key \n")), OpenAIKeyStorage::Update::Stored);
    EXPECT_TRUE(storage->isStored());
    EXPECT_TRUE(storage->hasUsableKey());
    EXPECT_EQ(readItem(m_keyring, kOwnService, kOwnAccount), QByteArray("sk-first-key"));
    EXPECT_EQ(provider(), QStringLiteral("sk-first-key"));

    // The provider is called from request threads.
    QString fromThread;
    std::thread([&] { fromThread = provider(); }).join();
    EXPECT_EQ(fromThread, QStringLiteral("sk-first-key"));

    // A second key replaces the first; the item stays one item.
    EXPECT_EQ(setKey(*storage, QStringLiteral("sk-second-key")), OpenAIKeyStorage::Update::Stored);
    EXPECT_EQ(provider(), QStringLiteral("sk-second-key"));
    QByteArray found;
    ASSERT_EQ(test::runProgram(QStringLiteral("secret-tool"),
                               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
                                kOwnService},
                               &found),
              0);
    EXPECT_EQ(found.count("secret = "), 1) << "one item for the service";

    // A new process (a new storage) finds the key at start-up.
    auto again = makeStorage();
    migrate(*again);
    EXPECT_TRUE(again->isStored());
    EXPECT_EQ(again->keyProvider()(), QStringLiteral("sk-second-key"));
}

TEST_F(KeyStorageTest, AnEmptyOrBlankInputDeletesTheKey)
{
    for (const QString& input : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(input.toStdString());
        auto storage = makeStorage();
        migrate(*storage);
        ASSERT_EQ(setKey(*storage, QStringLiteral("sk-to-delete")), OpenAIKeyStorage::Update::Stored);
        EXPECT_EQ(setKey(*storage, input), OpenAIKeyStorage::Update::Removed);
        EXPECT_FALSE(storage->isStored());
        EXPECT_FALSE(storage->hasUsableKey());
        EXPECT_EQ(storage->keyProvider()(), QString());
        EXPECT_EQ(readItem(m_keyring, kOwnService, kOwnAccount), std::nullopt);
    }
}

TEST_F(KeyStorageTest, AKeyDeletedByAnotherProgramIsNotUsableAfterARefresh)
{
    auto storage = makeStorage();
    migrate(*storage);
    ASSERT_EQ(setKey(*storage, QStringLiteral("sk-key")), OpenAIKeyStorage::Update::Stored);
    removeItem(m_keyring, kOwnService, kOwnAccount);
    bool refreshed = false;
    storage->refresh([&] { refreshed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
    EXPECT_TRUE(storage->isStored()) << "the flag tells the last store, not the keyring's state";
    EXPECT_FALSE(storage->hasUsableKey());
    EXPECT_EQ(storage->keyProvider()(), QString());
}

// Scrambled forms made outside this code base from the documented scheme.
const QString kScrambledPlain = QStringLiteral("sk-proj-Привет-0123456789abcdefghijklmnop");
const QString kScrambled = QStringLiteral(
    "obfuscated:v1:HAZ0A3qBvIJN8MmX1kIMB0zfjrogwrWVslR7ByDT+sTn7xUqXTKGpd7qHyAUXpA=");
const QString kScrambledNotUtf8 = QStringLiteral("obfuscated:v1:kJPZ");

struct MigrationRow {
    const char* name;
    std::optional<QString> ownItem;
    std::optional<QByteArray> config;
    std::optional<QString> legacyItem;
    std::optional<QString> expectedKey;
    bool configRemains;
    bool legacyItemRemains;
    QStringList expectedFailures;
};

QByteArray configWithKey(const QString& key)
{
    return QByteArray(R"({"other":1,"openAIKey":")") + key.toUtf8() + QByteArray(R"("})");
}

class KeyMigrationTest : public KeyStorageTest, public ::testing::WithParamInterface<MigrationRow> {};

TEST_P(KeyMigrationTest, MovesALegacyKeyIntoTheOwnItemOnce)
{
    const MigrationRow& row = GetParam();
    if (row.ownItem)
        writeItem(m_keyring, kOwnService, kOwnAccount, *row.ownItem);
    if (row.config)
        writeConfig(*row.config);
    if (row.legacyItem)
        writeItem(m_keyring, kLegacyService, kLegacyAccount, *row.legacyItem);

    auto storage = makeStorage();
    migrate(*storage);

    const auto own = readItem(m_keyring, kOwnService, kOwnAccount);
    EXPECT_EQ(own ? std::optional<QString>(QString::fromUtf8(*own)) : std::nullopt, row.expectedKey);
    EXPECT_EQ(storage->isStored(), row.expectedKey.has_value());
    EXPECT_EQ(storage->keyProvider()(), row.expectedKey.value_or(QString()));
    EXPECT_EQ(QFileInfo::exists(configPath()), row.configRemains);
    EXPECT_EQ(readItem(m_keyring, kLegacyService, kLegacyAccount).has_value(), row.legacyItemRemains);
    EXPECT_EQ(failureActions(), row.expectedFailures);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeyMigrationTest,
    ::testing::Values(
        MigrationRow{"NothingAnywhereStoresNothing", {}, {}, {}, {}, false, false, {}},
        MigrationRow{"ThePlainConfigKeyWinsOverTheLegacyItemAndBothGo",
                     {},
                     configWithKey("sk-config"),
                     QStringLiteral("sk-legacy"),
                     QStringLiteral("sk-config"),
                     false,
                     false,
                     {}},
        MigrationRow{"AKeyAlreadyStoredIsKeptAndTheLegacySourcesGo",
                     QStringLiteral("sk-own"),
                     configWithKey("sk-config"),
                     QStringLiteral("sk-legacy"),
                     QStringLiteral("sk-own"),
                     false,
                     false,
                     {}},
        MigrationRow{"TheLegacyItemIsUsedWithoutAConfigFile",
                     {},
                     {},
                     QStringLiteral("  sk-legacy "),
                     QStringLiteral("sk-legacy"),
                     false,
                     false,
                     {}},
        MigrationRow{
            "AScrambledConfigKeyIsUnscrambled", {}, configWithKey(kScrambled), {}, kScrambledPlain, false, false, {}},
        MigrationRow{"AScrambledKeyThatIsNotBase64IsNoKeyAndTheLegacyItemIsTried",
                     {},
                     configWithKey("obfuscated:v1:not base64!"),
                     QStringLiteral("sk-legacy"),
                     QStringLiteral("sk-legacy"),
                     false,
                     false,
                     {"settings.legacy_config.decode"}},
        MigrationRow{"AScrambledKeyThatIsNotUtf8IsNoKeyAndTheLegacyItemIsTried",
                     {},
                     configWithKey(kScrambledNotUtf8),
                     QStringLiteral("sk-legacy"),
                     QStringLiteral("sk-legacy"),
                     false,
                     false,
                     {"settings.legacy_config.decode"}},
        MigrationRow{"AConfigFileThatIsNotJsonIsRecordedAndKeptWhileNoKeyIsStored",
                     {},
                     QByteArray("not json"),
                     {},
                     {},
                     true,
                     false,
                     {"settings.legacy_config.read"}},
        MigrationRow{"AConfigFileThatIsNotJsonGoesOnceTheLegacyItemMovedIn",
                     {},
                     QByteArray("{"),
                     QStringLiteral("sk-legacy"),
                     QStringLiteral("sk-legacy"),
                     false,
                     false,
                     {"settings.legacy_config.read"}},
        MigrationRow{
            "AConfigFileWithoutAKeyIsIgnored", {}, QByteArray(R"({"openAIKey":null})"), {}, {}, true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegacyConfigScrambling, PairsEachByteWithTheKeyByteAndItsPosition)
{
    // Byte 34 takes key byte 0 again; position 9 contributes 9 * 31 mod 256 = 23.
    const QByteArray zeros(40, '\0');
    const QByteArray mask = AppConfigSecretStore::scramble(zeros);
    const QByteArray key("org.tulvex.Brindlequay.nightshades");
    EXPECT_EQ(static_cast<unsigned char>(mask[34]),
              static_cast<unsigned char>(key[0]) ^ static_cast<unsigned char>((34 * 31) & 0xFF));
    EXPECT_EQ(static_cast<unsigned char>(mask[9]), static_cast<unsigned char>(key[9]) ^ 23);
    EXPECT_EQ(AppConfigSecretStore::scramble(mask), zeros);
}

TEST(LegacyConfigScrambling, APlainValueIsReturnedUnchanged)
{
    const AppConfigSecretStore store(test::testTempDir(), {});
    EXPECT_EQ(store.deobfuscate(QStringLiteral("sk-plain")), QStringLiteral("sk-plain"));
    EXPECT_EQ(store.deobfuscate(kScrambled), kScrambledPlain);
}

// Keyring failures, which the real daemon does not produce on demand.
TEST(KeyStorageFailures, AFailedDeleteIsReportedAndTheKeyStaysStored)
{
    test::FakeSecretStore keyring;
    OpenAIKeyStorage storage(keyring, test::testTempDir(), {});
    migrate(storage);
    ASSERT_EQ(setKey(storage, QStringLiteral("sk-key")), OpenAIKeyStorage::Update::Stored);

    keyring.failRemovals = true;
    for (const QString& input : {QString(), QStringLiteral(" ")}) {
        EXPECT_EQ(setKey(storage, input), OpenAIKeyStorage::Update::RemoveFailed);
        EXPECT_TRUE(storage.isStored());
        EXPECT_TRUE(storage.hasUsableKey());
    }
}

TEST(KeyStorageFailures, AFailedStoreLeavesNoKeyStored)
{
    test::FakeSecretStore keyring;
    OpenAIKeyStorage storage(keyring, test::testTempDir(), {});
    migrate(storage);
    keyring.failWrites = true;
    EXPECT_EQ(setKey(storage, QStringLiteral("sk-key")), OpenAIKeyStorage::Update::StoreFailed);
    EXPECT_FALSE(storage.isStored());
    EXPECT_FALSE(storage.hasUsableKey());
}

TEST(KeyStorageFailures, AnUnreadableKeyringReadsAsNoKey)
{
    test::FakeSecretStore keyring;
    keyring.items[{kOwnService, kOwnAccount}] = "sk-key";
    keyring.failReads = true;
    OpenAIKeyStorage storage(keyring, test::testTempDir(), {});
    migrate(storage);
    EXPECT_FALSE(storage.isStored());
    EXPECT_EQ(storage.keyProvider()(), QString());
}

TEST(KeyStorageFailures, OperationsRunInCallOrder)
{
    test::FakeSecretStore keyring;
    OpenAIKeyStorage storage(keyring, test::testTempDir(), {});
    storage.migrateLegacyKey();
    std::vector<OpenAIKeyStorage::Update> updates;
    storage.setKey(QStringLiteral("sk-a"), [&](auto u) { updates.push_back(u); });
    storage.setKey(QString(), [&](auto u) { updates.push_back(u); });
    storage.setKey(QStringLiteral("sk-b"), [&](auto u) { updates.push_back(u); });
    ASSERT_TRUE(test::waitUntil([&] { return updates.size() == 3; }));
    EXPECT_EQ(updates, (std::vector{OpenAIKeyStorage::Update::Stored, OpenAIKeyStorage::Update::Removed,
                                    OpenAIKeyStorage::Update::Stored}));
    EXPECT_EQ(storage.keyProvider()(), QStringLiteral("sk-b"));
}

} // namespace
