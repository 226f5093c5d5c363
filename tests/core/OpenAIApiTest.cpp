// SPDX-License-Identifier: MIT
// What every OpenAI request shares: secret redaction, the base address and
// the key check against a local HTTP server.
#include "core/OpenAIApi.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace qrv;
using namespace qrv::test;

namespace {

class BaseUrlOverride {
public:
    explicit BaseUrlOverride(const QString& url) { qputenv("QRV_OPENAI_BASE_URL", url.toUtf8()); }
    ~BaseUrlOverride() { qunsetenv("QRV_OPENAI_BASE_URL"); }
};

struct RedactionCase {
    const char* name;
    QString key;
    QString text;
    QString expected;
};

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

} // namespace

TEST_P(Redaction, LeavesNoSecretInTheText)
{
    const RedactionCase& c = GetParam();
    EXPECT_EQ(OpenAIApi::redactSecrets(c.text, c.key), c.expected);
}

// The rows marked "(was missed)" came through the recognition service's
// former redaction, which replaced the literal key only.
INSTANTIATE_TEST_SUITE_P(
    OpenAIApi, Redaction,
    ::testing::Values(
        RedactionCase{"the_key_inside_a_json_error_body", "sk-test-4f1c9a0b7e2d44c1a9f3",
                      R"({"error":"bad key sk-test-4f1c9a0b7e2d44c1a9f3"})", R"({"error":"bad key <redacted>"})"},
        RedactionCase{"a_key_that_is_not_sk_shaped_is_still_redacted_as_itself", "proxy-token-31337",
                      "rejected proxy-token-31337 at the gate", "rejected <redacted> at the gate"},
        RedactionCase{"the_key_in_a_url_query", "sk-test-4f1c9a0b7e2d44c1a9f3",
                      "GET https://proxy.example/v1/models?key=sk-test-4f1c9a0b7e2d44c1a9f3&x=1 failed",
                      "GET https://proxy.example/v1/models?key=<redacted>&x=1 failed"},
        RedactionCase{"another_key_in_a_url_query_was_missed", "sk-mine-0000000000",
                      "https://proxy.example/?key=sk-other-9f8e7d6c5b4a", "https://proxy.example/?key=<redacted>"},
        RedactionCase{"an_echoed_bearer_header_was_missed", "sk-mine-0000000000",
                      "rejected Authorization: Bearer abc.def/ghi+jkl== from 10.0.0.1",
                      "rejected Authorization: Bearer <redacted> from 10.0.0.1"},
        RedactionCase{"a_lower_case_bearer_header_was_missed", "sk-mine-0000000000", "authorization: bearer tok123",
                      "authorization: Bearer <redacted>"},
        RedactionCase{"the_masked_key_the_api_echoes_split_by_asterisks_was_missed", "sk-test-4f1c9a0b7e2d44c1a9f3",
                      "Incorrect API key provided: sk-test-****************a9f3.",
                      "Incorrect API key provided: <redacted>."},
        RedactionCase{"a_project_key_split_by_hyphens_and_underscores_was_missed", "",
                      "key sk-proj-AbCdEf0123_456789-xyz, then text", "key <redacted>, then text"},
        RedactionCase{"the_key_stored_with_blanks_around_it_was_missed", " stored-key-123456\n",
                      "echo: stored-key-123456.", "echo: <redacted>."},
        RedactionCase{"a_six_character_key", "abcdef", "abcdef!", "<redacted>!"},
        RedactionCase{"a_shorter_key_is_left_so_ordinary_words_stay", "abcde", "abcde", "abcde"},
        RedactionCase{"sk_inside_a_word_is_not_a_key", "", "task-force disk-size", "task-force disk-size"},
        RedactionCase{"text_without_secrets_is_unchanged", "sk-mine-0000000000", "Rate limit reached for requests",
                      "Rate limit reached for requests"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAIApi, TheErrorMessageIsTheApisMessageRedactedOrTheStatus)
{
    const QString key = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");
    EXPECT_EQ(OpenAIApi::errorMessage(401, R"({"error":{"message":" Incorrect key sk-test-****a9f3. "}})", key),
              QStringLiteral("Incorrect key <redacted>."));
    EXPECT_EQ(OpenAIApi::errorMessage(502, "<html>sk-test-4f1c9a0b7e2d44c1a9f3</html>", key),
              QStringLiteral("OpenAI request failed with HTTP status 502."));
    EXPECT_EQ(OpenAIApi::errorMessage(500, R"({"error":{"message":"  "}})", key),
              QStringLiteral("OpenAI request failed with HTTP status 500."));
}

TEST(OpenAIApi, TheBaseAddressDefaultsToThePublicApi)
{
    qunsetenv("QRV_OPENAI_BASE_URL");
    EXPECT_EQ(OpenAIApi::baseUrl(), QStringLiteral("https://api.openai.com"));
    BaseUrlOverride base(QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(OpenAIApi::baseUrl(), QStringLiteral("http://127.0.0.1:9"));
}

namespace {

struct KeyCheckCase {
    const char* name;
    int status;
    OpenAIKeyValidationResult expected;
};

class KeyCheck : public ::testing::TestWithParam<KeyCheckCase> {};

} // namespace

TEST_P(KeyCheck, MapsTheModelListAnswer)
{
    const KeyCheckCase c = GetParam();
    LocalHttpServer server;
    std::mutex mutex;
    std::string authorization;
    server.server().Get("/v1/models", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            authorization = request.get_header_value("Authorization");
        }
        response.status = c.status;
        response.set_content("{}", "application/json");
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(QStringLiteral("  sk-typed \n"));
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    EXPECT_EQ(check.result(), c.expected);
    std::lock_guard lock(mutex);
    EXPECT_EQ(authorization, "Bearer sk-typed") << "the typed key is checked without its blanks";
}

INSTANTIATE_TEST_SUITE_P(Statuses, KeyCheck,
                         ::testing::Values(KeyCheckCase{"OkIsValid", 200, OpenAIKeyValidationResult::valid},
                                           KeyCheckCase{"UnauthorisedIsInvalid", 401,
                                                        OpenAIKeyValidationResult::invalid},
                                           KeyCheckCase{"ForbiddenIsInvalid", 403, OpenAIKeyValidationResult::invalid},
                                           KeyCheckCase{"RateLimitIsFailed", 429, OpenAIKeyValidationResult::failed},
                                           KeyCheckCase{"ServerErrorIsFailed", 500, OpenAIKeyValidationResult::failed}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAIKeyCheck, AKeyOfBlanksIsInvalidWithoutARequest)
{
    LocalHttpServer server;
    std::atomic<int> requests{0};
    server.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response&) { ++requests; });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(QStringLiteral(" \t\n"));
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    EXPECT_EQ(check.result(), OpenAIKeyValidationResult::invalid);
    EXPECT_EQ(requests.load(), 0);
}

TEST(OpenAIKeyCheck, NoAnswerIsAFailedCheck)
{
    HandlerGate gate;
    LocalHttpServer server;
    server.server().Get("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
        gate.waitOpen();
        response.set_content("{}", "application/json");
    });
    server.start();
    {
        BaseUrlOverride base(server.baseUrl());
        QFuture<OpenAIKeyValidationResult> check =
            OpenAIApi::validateKey(QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3"), std::chrono::milliseconds(300));
        ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
        EXPECT_EQ(check.result(), OpenAIKeyValidationResult::failed);
    }
    gate.open();
    const QString refusedBase = server.baseUrl();
    server.stop();
    {
        BaseUrlOverride base(refusedBase);
        QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(
            QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3"));
        ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
        EXPECT_EQ(check.result(), OpenAIKeyValidationResult::failed);
    }
}
