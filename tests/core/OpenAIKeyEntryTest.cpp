// SPDX-License-Identifier: MIT
// The "test, then store" flow of a typed OpenAI key, against a local stand-in
// of the API's model list and the real keyring (with a failing fake keyring
// only for the refusals a real daemon will not produce on demand).
#include "core/OpenAIKeyEntry.h"
#include "core/Localizer.h"
#include "core/OpenAIKeyStorage.h"
#include "core/TranscriptionError.h"
#include "platform/KeychainSecretStore.h"
#include "support/FakeSecretStore.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAIBaseUrl.h"
#include "support/OpenAIRefusals.h"
#include "support/RawAnswerServer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using namespace qrv;
using namespace qrv::test;
using Problem = OpenAIKeyEntry::Problem;

namespace {

const QString kWorkingKey = QStringLiteral("sk-working-0a1b2c3d4e5f");
const QString kTypedKey = QStringLiteral("sk-typed-9f8e7d6c5b4a");
// OpenAI's refusal of the region the request came from.
const char* const kRegionRefusal =
    R"({"error":{"code":"unsupported_country_region_territory","message":"Country, region, or territory not )"
    R"(supported","param":null,"type":"request_forbidden"}})";

// The API stand-in: answers the model list with a status, or holds the
// answer until the gate opens.
class ModelListStandIn {
public:
    explicit ModelListStandIn(int status, bool hold = false)
    {
        m_server.server().Get("/v1/models",
                              [this, status, hold](const httplib::Request& request, httplib::Response& response) {
                                  ++m_requests;
                                  if (request.has_header("X-Injected"))
                                      ++m_injected;
                                  if (hold)
                                      m_gate.waitOpen();
                                  response.status = status;
                                  // A refusal comes as OpenAI words it: a wrong
                                  // key, or a region it does not serve.
                                  if (status == 401)
                                      response.set_content(kOpenAIInvalidKeyJson, "application/json");
                                  else if (status == 403)
                                      response.set_content(kRegionRefusal, "application/json");
                                  else
                                      response.set_content("{\"data\":[]}", "application/json");
                              });
        m_server.start();
        m_base = std::make_unique<OpenAIBaseUrl>(m_server.baseUrl());
    }
    ~ModelListStandIn()
    {
        m_gate.open();
        m_server.stop();
    }
    void open() { m_gate.open(); }
    int requests() const { return m_requests.load(); }
    // Requests that arrived with a header the key smuggled in.
    int injected() const { return m_injected.load(); }
    int closedByClient() const { return m_server.connectionsClosedByClient(); }

private:
    HandlerGate m_gate;
    LocalHttpServer m_server;
    std::unique_ptr<OpenAIBaseUrl> m_base;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_injected{0};
};

class KeyEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_storage = makeStorage(m_keyring);
        // The keyring daemon lives for the whole program: start each test clean.
        ASSERT_TRUE(setKeyringKey(QString()));
    }

    std::unique_ptr<OpenAIKeyStorage> makeStorage(SecretStore& keyring)
    {
        auto storage = std::make_unique<OpenAIKeyStorage>(keyring, testTempDir(), StoredDataFailureRecorder{});
        storage->migrateLegacyKey();
        EXPECT_TRUE(waitUntil([&] { return storage->isSettled(); }));
        return storage;
    }

    bool setKeyringKey(const QString& key)
    {
        std::optional<OpenAIKeyStorage::Update> update;
        m_storage->setKey(key, [&](OpenAIKeyStorage::Update u) { update = u; });
        return waitUntil([&] { return update.has_value(); });
    }

    // What the keyring item holds, read straight from the daemon.
    QString keyringKey()
    {
        std::optional<SecretReadResult> result;
        m_keyring.read(AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount,
                       [&](SecretReadResult r) { result = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        if (!result || result->status != SecretStatus::Ok)
            return QString();
        return QString::fromUtf8(result->data);
    }

    static void saveAndWait(OpenAIKeyEntry& entry)
    {
        bool finished = false;
        QObject::connect(&entry, &OpenAIKeyEntry::checkFinished, &entry, [&] { finished = true; });
        entry.save();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    }

    KeychainSecretStore m_keyring;
    std::unique_ptr<OpenAIKeyStorage> m_storage;
};

struct AnswerCase {
    const char* name;
    int status;
    bool slowerThanTheTimeout;
    Problem problem;
    bool typedKeyStored; // else the working key stays
    bool inputEmptied;   // else the typed key stays in the field
};

class KeyEntryAnswers : public KeyEntryTest, public ::testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P(KeyEntryAnswers, ANewKeyReplacesTheWorkingOneOnlyWhenTheApiAcceptsIt)
{
    const AnswerCase c = GetParam();
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    ModelListStandIn api(c.status, c.slowerThanTheTimeout);

    OpenAIKeyEntry entry(*m_storage, std::chrono::milliseconds(c.slowerThanTheTimeout ? 300 : 10000));
    std::optional<bool> focus;
    QObject::connect(&entry, &OpenAIKeyEntry::focusWanted, &entry, [&](bool f) { focus = f; });
    entry.setInput(QStringLiteral("  ") + kTypedKey + QStringLiteral(" \n"));
    ASSERT_TRUE(entry.canSave());
    entry.save();
    EXPECT_TRUE(entry.isChecking());
    EXPECT_FALSE(entry.canSave()) << "no second check while one runs";
    bool finished = false;
    QObject::connect(&entry, &OpenAIKeyEntry::checkFinished, &entry, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    api.open();

    EXPECT_FALSE(entry.isChecking());
    EXPECT_EQ(entry.problem(), c.problem);
    EXPECT_EQ(keyringKey(), c.typedKeyStored ? kTypedKey : kWorkingKey);
    EXPECT_TRUE(entry.hasStoredKey());
    if (c.typedKeyStored) {
        EXPECT_EQ(entry.input(), kTypedKey) << "the field holds the trimmed stored key";
        EXPECT_TRUE(entry.isInputStored());
        EXPECT_EQ(focus, std::optional<bool>(false));
    } else if (c.inputEmptied) {
        EXPECT_EQ(entry.input(), QString());
        EXPECT_FALSE(entry.isInputStored()) << "the message shows, not the stored mark";
        EXPECT_EQ(focus, std::optional<bool>(true));
    } else {
        EXPECT_EQ(entry.input().trimmed(), kTypedKey);
        EXPECT_FALSE(entry.isInputStored());
    }
    // The provider the API clients read follows the keyring.
    EXPECT_EQ(m_storage->keyProvider()(), c.typedKeyStored ? kTypedKey : kWorkingKey);
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyEntryAnswers,
                         ::testing::Values(AnswerCase{"OkStoresTheTypedKey", 200, false, Problem::None, true, false},
                                           AnswerCase{"UnauthorisedKeepsTheWorkingKeyAndEmptiesTheField", 401, false,
                                                      Problem::Invalid, false, true},
                                           AnswerCase{"OpenAIsRegionRefusalKeepsBothKeyAndInput", 403, false,
                                                      Problem::CheckRegionRefused, false, false},
                                           AnswerCase{"ServerErrorKeepsBothKeyAndInputAndSaysItWasOpenAIs", 500, false,
                                                      Problem::CheckServerFailed, false, false},
                                           AnswerCase{"AnAnswerSlowerThanTheTimeoutKeepsBothKeyAndInput", 200, true,
                                                      Problem::CheckFailed, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A check that got no answer says why, in the words the dictation's notice
// uses for it, never just that OpenAI did not answer: what is not HTTP, a
// connection closed early or without an answer, a proxy asking for a
// password or refusing. The working key and the typed one stay.
TEST_F(KeyEntryTest, ACheckWithoutAnAnswerNamesWhatKeptItAway)
{
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    for (const TransportFailureCase& row :
         transportFailureCases("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"data\"")) {
        SCOPED_TRACE(row.name);
        RawAnswerServer server(row.answer);
        const OpenAIPointedAt pointed(server, row.route);
        OpenAIKeyEntry entry(*m_storage, std::chrono::milliseconds(20000));
        entry.setInput(kTypedKey);
        ASSERT_NO_FATAL_FAILURE(saveAndWait(entry));
        EXPECT_EQ(entry.problem(), Problem::CheckFailed);
        for (InterfaceLanguage language : {InterfaceLanguage::english, InterfaceLanguage::russian}) {
            EXPECT_EQ(entry.message(language), localizedString(QStringLiteral("openai_key_check_transport"), language)
                                                   .arg(localizedString(QString::fromLatin1(row.key), language)));
        }
        EXPECT_EQ(keyringKey(), kWorkingKey);
        EXPECT_EQ(entry.input(), kTypedKey);
    }
}

namespace {

class KeyEntryRefusals : public KeyEntryTest, public ::testing::WithParamInterface<RefusalAnswer> {};

} // namespace

// Deleting the stored key takes OpenAI's own word that the key is wrong: its
// other refusals (a region, a missing scope) keep the key and show its words,
// and a refusal in any other shape came from something between the user and
// OpenAI, keeps the key and says so.
TEST_P(KeyEntryRefusals, OnlyOpenAIsWordThatTheKeyIsWrongRemovesTheStoredKey)
{
    const RefusalAnswer& c = GetParam();
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    LocalHttpServer server;
    server.server().Get("/v1/models", [&c](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.body, c.contentType);
    });
    server.start();
    OpenAIBaseUrl base(server.baseUrl());

    OpenAIKeyEntry entry(*m_storage);
    std::optional<QString> shown;
    QObject::connect(&entry, &OpenAIKeyEntry::inputReplaced, &entry, [&](const QString& t) { shown = t; });
    entry.loadStoredKey();
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    ASSERT_NO_FATAL_FAILURE(saveAndWait(entry));

    if (c.deletesTheKey()) {
        EXPECT_EQ(entry.problem(), Problem::Invalid);
        EXPECT_EQ(keyringKey(), QString());
        EXPECT_FALSE(entry.hasStoredKey());
        return;
    }
    EXPECT_EQ(keyringKey(), kWorkingKey) << "the keyring still holds the key";
    EXPECT_TRUE(entry.hasStoredKey());
    EXPECT_EQ(entry.input(), kWorkingKey) << "the field keeps the key";
    for (const InterfaceLanguage language :
         {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
        if (c.kind == RefusalKind::requestRefused) {
            EXPECT_EQ(entry.problem(),
                      c.isRegionRefusal() ? Problem::CheckRegionRefused : Problem::CheckRequestRefused);
            EXPECT_EQ(entry.message(language), keyCheckRefusalMessage(c, language));
            EXPECT_TRUE(entry.message(language).contains(c.shown)) << "OpenAI's words as they came";
            if (language != InterfaceLanguage::english) {
                EXPECT_EQ(appsEnglishIn(entry.message(language), c.shown), QString())
                    << entry.message(language).toStdString();
            }
        } else {
            EXPECT_EQ(entry.problem(), Problem::CheckAnsweredInPlace);
            const QString sentence = localizedString(QStringLiteral("openai_key_check_proxy_page"), language);
            EXPECT_EQ(entry.message(language), withServiceDetail(sentence, c.shown, language, DetailSource::page));
        }
    }
    const QString english = entry.message(InterfaceLanguage::english);
    if (c.kind == RefusalKind::requestRefused) {
        // The check failed and says so first, with the one verb for a refused
        // request; OpenAI's words are its quote.
        const QString russian = entry.message(InterfaceLanguage::russian);
        const QString ukrainian = entry.message(InterfaceLanguage::ukrainian);
        EXPECT_TRUE(english.startsWith(QStringLiteral("Could not check the key: OpenAI "))) << english.toStdString();
        EXPECT_TRUE(russian.startsWith(QStringLiteral("Не удалось проверить ключ: OpenAI "))) << russian.toStdString();
        EXPECT_TRUE(ukrainian.startsWith(QStringLiteral("Не вдалося перевірити ключ: OpenAI ")))
            << ukrainian.toStdString();
        if (!c.isRegionRefusal()) {
            EXPECT_TRUE(russian.contains(QStringLiteral("отклонил запрос"))) << russian.toStdString();
            EXPECT_TRUE(ukrainian.contains(QStringLiteral("відхилив запит"))) << ukrainian.toStdString();
        } else {
            EXPECT_TRUE(english.contains(QStringLiteral("VPN"))) << english.toStdString();
            EXPECT_TRUE(english.contains(QStringLiteral("on this computer"))) << english.toStdString();
        }
        EXPECT_TRUE(russian.endsWith(QStringLiteral("«") + c.shown + QStringLiteral("»"))) << russian.toStdString();
        EXPECT_TRUE(ukrainian.endsWith(QStringLiteral("«") + c.shown + QStringLiteral("»"))) << ukrainian.toStdString();
    } else {
        EXPECT_TRUE(english.contains(QStringLiteral("a proxy or another network device"))) << english.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyEntryRefusals, ::testing::ValuesIn(refusalAnswers()), RefusalAnswerName());

TEST_F(KeyEntryTest, AStoredKeyThatTheApiRejectsIsDeleted)
{
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    ModelListStandIn api(401);
    OpenAIKeyEntry entry(*m_storage);
    std::optional<QString> shown;
    QObject::connect(&entry, &OpenAIKeyEntry::inputReplaced, &entry, [&](const QString& t) { shown = t; });
    entry.loadStoredKey();
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(*shown, kWorkingKey);
    EXPECT_TRUE(entry.isInputStored());

    saveAndWait(entry);
    EXPECT_EQ(entry.problem(), Problem::Invalid);
    EXPECT_EQ(keyringKey(), QString()) << "a revoked stored key goes";
    EXPECT_FALSE(entry.hasStoredKey());
    EXPECT_EQ(entry.input(), QString());

    // The message stays through the entry's own emptying of the field (the
    // field echoes it back) and goes with the user's first keystroke.
    entry.setInput(QString());
    EXPECT_EQ(entry.problem(), Problem::Invalid);
    entry.setInput(QStringLiteral("s"));
    EXPECT_EQ(entry.problem(), Problem::None);
}

TEST_F(KeyEntryTest, DeletingTheKeyEmptiesTheKeyringAndTheField)
{
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    OpenAIKeyEntry entry(*m_storage);
    entry.setInput(kWorkingKey);
    ASSERT_TRUE(entry.hasStoredKey());
    bool focused = false;
    QObject::connect(&entry, &OpenAIKeyEntry::focusWanted, &entry, [&](bool f) { focused = f; });
    entry.deleteKey();
    ASSERT_TRUE(waitUntil([&] { return !entry.isChecking(); }));
    EXPECT_EQ(keyringKey(), QString());
    EXPECT_FALSE(entry.hasStoredKey());
    EXPECT_EQ(entry.input(), QString());
    EXPECT_EQ(entry.problem(), Problem::None);
    EXPECT_TRUE(focused);
}

TEST_F(KeyEntryTest, ACheckAbandonedByItsWindowNeverStoresAfterwards)
{
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    ModelListStandIn api(200, /*hold=*/true);
    auto entry = std::make_unique<OpenAIKeyEntry>(*m_storage);
    entry->setInput(kTypedKey);
    entry->save();
    ASSERT_TRUE(waitUntil([&] { return api.requests() == 1; }));
    entry.reset(); // the window closes while the check waits for its answer
    ASSERT_TRUE(waitUntil([&] { return api.closedByClient() >= 1; })) << "the request is aborted";
    api.open();
    EXPECT_EQ(keyringKey(), kWorkingKey);
    EXPECT_EQ(m_storage->keyProvider()(), kWorkingKey);
}

TEST_F(KeyEntryTest, AKeyChangedElsewhereDuringTheCheckIsNeitherOverwrittenNorDeleted)
{
    for (int status : {200, 401}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(setKeyringKey(kWorkingKey));
        ModelListStandIn api(status, /*hold=*/true);
        OpenAIKeyEntry entry(*m_storage);
        entry.setInput(kWorkingKey); // the stored key itself is checked again
        entry.save();
        ASSERT_TRUE(waitUntil([&] { return api.requests() == 1; }));
        // Meanwhile another window (the setup wizard) stores another key.
        const QString other = QStringLiteral("sk-other-window-1234567");
        ASSERT_TRUE(setKeyringKey(other));
        bool finished = false;
        QObject::connect(&entry, &OpenAIKeyEntry::checkFinished, &entry, [&] { finished = true; });
        api.open();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(entry.problem(), Problem::ChangedElsewhere);
        EXPECT_EQ(keyringKey(), other);
    }
}

TEST_F(KeyEntryTest, WhatTheUserTypesDuringTheCheckStaysInTheField)
{
    ModelListStandIn api(401, /*hold=*/true);
    OpenAIKeyEntry entry(*m_storage);
    entry.setInput(kTypedKey);
    entry.save();
    ASSERT_TRUE(waitUntil([&] { return api.requests() == 1; }));
    entry.setInput(QStringLiteral("sk-typed-again"));
    bool finished = false;
    QObject::connect(&entry, &OpenAIKeyEntry::checkFinished, &entry, [&] { finished = true; });
    api.open();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(entry.problem(), Problem::Invalid);
    EXPECT_EQ(entry.input(), QStringLiteral("sk-typed-again"));
}

TEST_F(KeyEntryTest, WhatTheUserTypesWhileTheStoredKeyIsReadStays)
{
    ASSERT_TRUE(setKeyringKey(kWorkingKey));
    OpenAIKeyEntry entry(*m_storage);
    entry.loadStoredKey();
    entry.setInput(kTypedKey); // typed before the keyring answered
    bool read = false;
    m_storage->refresh([&read] { read = true; }); // runs after the entry's read
    ASSERT_TRUE(waitUntil([&] { return read; }));
    EXPECT_EQ(entry.input(), kTypedKey);

    // Untouched input is filled in.
    OpenAIKeyEntry fresh(*m_storage);
    fresh.loadStoredKey();
    read = false;
    m_storage->refresh([&read] { read = true; });
    ASSERT_TRUE(waitUntil([&] { return read; }));
    EXPECT_EQ(fresh.input(), kWorkingKey);
}

TEST_F(KeyEntryTest, BlankInputCannotBeSaved)
{
    ModelListStandIn api(200);
    OpenAIKeyEntry entry(*m_storage);
    entry.setInput(QStringLiteral(" \t\n"));
    EXPECT_FALSE(entry.canSave());
    entry.save();
    EXPECT_FALSE(entry.isChecking());
    EXPECT_EQ(api.requests(), 0);
}

TEST_F(KeyEntryTest, AKeyWithALineBreakOrBlankInsideIsRefusedBeforeAnyRequestAndNeverStored)
{
    struct Case {
        const char* name;
        QString input;
    };
    const QString start = QStringLiteral("sk-inject0123456789");
    const Case cases[] = {
        {"CR LF and a header", start + QStringLiteral("\r\nX-Injected: yes")},
        {"LF and a header", start + QStringLiteral("\nX-Injected: yes")},
        {"CR and a header", start + QStringLiteral("\rX-Injected: yes")},
        {"a space", QStringLiteral("sk-inject 0123456789")},
        {"a tab", QStringLiteral("sk-inject\t0123456789")},
        {"a NUL", QStringLiteral("sk-inject") + QChar(0) + QStringLiteral("0123456789")},
        {"an escape", QStringLiteral("sk-inject\x1b") + QStringLiteral("0123456789")},
        {"a next-line mark", QStringLiteral("sk-inject") + QChar(0x85) + QStringLiteral("0123456789")},
        {"a line separator", QStringLiteral("sk-inject") + QChar(0x2028) + QStringLiteral("0123456789")},
        {"a non-breaking space", QStringLiteral("sk-inject") + QChar(0xA0) + QStringLiteral("0123456789")},
        {"a Cyrillic letter", QStringLiteral("sk-injectк0123456789")},
    };
    ModelListStandIn api(200); // would accept any key it is sent
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(setKeyringKey(kWorkingKey));
        OpenAIKeyEntry entry(*m_storage);
        entry.setInput(QStringLiteral("  ") + c.input + QStringLiteral(" \n"));
        ASSERT_TRUE(entry.canSave());
        saveAndWait(entry);
        EXPECT_EQ(entry.problem(), Problem::Malformed);
        EXPECT_FALSE(entry.isChecking());
        EXPECT_EQ(entry.input().trimmed(), c.input) << "the field keeps the key to be corrected";
        EXPECT_FALSE(entry.isInputStored());
        // The keyring still holds the working key; nothing went out.
        EXPECT_EQ(keyringKey(), kWorkingKey);
        EXPECT_EQ(m_storage->keyProvider()(), kWorkingKey);
        EXPECT_EQ(api.requests(), 0);
        EXPECT_EQ(api.injected(), 0);
    }
    // The message says what is wrong in each interface language.
    const QString key = OpenAIKeyEntry::messageKey(Problem::Malformed);
    for (InterfaceLanguage language :
         {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        const QString message = localizedString(key, language);
        EXPECT_FALSE(message.isEmpty());
        EXPECT_NE(message, key) << "a text of its own, not the table key";
    }
    EXPECT_NE(localizedString(key, InterfaceLanguage::russian), localizedString(key, InterfaceLanguage::english));
    EXPECT_NE(localizedString(key, InterfaceLanguage::ukrainian), localizedString(key, InterfaceLanguage::russian));
}

TEST(KeyEntryKeyring, AKeyringUpdateThatDidNotHappenIsReportedNeverShownAsStored)
{
    struct Case {
        const char* name;
        bool failWrites;
        bool dropWrites;
        bool noDefaultCollection;
        Problem problem;
    };
    for (const Case c : {Case{"the keyring refuses the write", true, false, false, Problem::NotStored},
                         Case{"the keyring says yes and keeps the old key", false, true, false, Problem::NotStored},
                         Case{"the keyring has no default collection to store into", false, false, true,
                              Problem::NoKeyringCollection}}) {
        SCOPED_TRACE(c.name);
        FakeSecretStore keyring;
        keyring.items[{AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount}] = kWorkingKey.toUtf8();
        OpenAIKeyStorage storage(keyring, testTempDir(), StoredDataFailureRecorder{});
        storage.migrateLegacyKey();
        ASSERT_TRUE(waitUntil([&] { return storage.isSettled(); }));
        keyring.failWrites = c.failWrites;
        keyring.dropWrites = c.dropWrites;
        keyring.noDefaultCollection = c.noDefaultCollection;

        ModelListStandIn api(200);
        OpenAIKeyEntry entry(storage);
        entry.setInput(kTypedKey);
        bool finished = false;
        QObject::connect(&entry, &OpenAIKeyEntry::checkFinished, &entry, [&] { finished = true; });
        entry.save();
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_EQ(entry.problem(), c.problem);
        EXPECT_FALSE(OpenAIKeyEntry::messageKey(entry.problem()).isEmpty());
        EXPECT_FALSE(entry.isInputStored());
        EXPECT_EQ(entry.input(), kTypedKey) << "the valid key stays in the field to be saved again";
        EXPECT_NE(storage.keyProvider()(), kTypedKey);
    }
}

TEST(KeyEntryKeyring, AFailedDeletionIsReported)
{
    FakeSecretStore keyring;
    keyring.items[{AppKeychainSecretStore::kService, AppKeychainSecretStore::kAccount}] = kWorkingKey.toUtf8();
    OpenAIKeyStorage storage(keyring, testTempDir(), StoredDataFailureRecorder{});
    storage.migrateLegacyKey();
    ASSERT_TRUE(waitUntil([&] { return storage.isSettled(); }));
    keyring.failRemovals = true;
    OpenAIKeyEntry entry(storage);
    entry.deleteKey();
    ASSERT_TRUE(waitUntil([&] { return !entry.isChecking(); }));
    EXPECT_EQ(entry.problem(), Problem::NotDeleted);
    EXPECT_TRUE(entry.hasStoredKey());
}
