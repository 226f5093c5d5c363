// SPDX-License-Identifier: MIT
// What every OpenAI request shares: secret redaction, the base address and
// the key check against a local HTTP server.
#include "core/OpenAIApi.h"
#include "core/OpenAIRequest.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAIRefusals.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// An answer as OpenAIRequest hands it over.
OpenAIReply answered(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
{
    OpenAIReply reply;
    reply.outcome = OpenAIReply::Outcome::Answered;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

} // namespace

TEST(OpenAIApi, TheErrorMessageIsTheApisMessageRedactedOrTheStatus)
{
    const QString key = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");
    EXPECT_EQ(OpenAIApi::errorMessage(answered(401, R"({"error":{"message":" Incorrect key sk-test-****a9f3. "}})"),
                                      key),
              QStringLiteral("Incorrect key."));
    EXPECT_EQ(OpenAIApi::errorMessage(answered(502, "<html>sk-test-4f1c9a0b7e2d44c1a9f3</html>"), key),
              QStringLiteral("OpenAI request failed with HTTP status 502."));
    EXPECT_EQ(OpenAIApi::errorMessage(answered(500, R"({"error":{"message":"  "}})"), key),
              QStringLiteral("OpenAI request failed with HTTP status 500."));
}

namespace {

struct DetailCase {
    const char* name;
    QString said;
    QString shown;
};

class ShownDetail : public ::testing::TestWithParam<DetailCase> {};

QString longText()
{
    QString text;
    while (text.size() < 15000)
        text += QStringLiteral("overloaded shard ");
    return text;
}

} // namespace

TEST_P(ShownDetail, KeepsOnlyWhatALabelShouldShow)
{
    const DetailCase& c = GetParam();
    EXPECT_EQ(OpenAIApi::shownDetail(c.said), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    OpenAIApi, ShownDetail,
    ::testing::Values(
        DetailCase{"line_breaks_and_tabs_become_one_blank", QStringLiteral("first line\r\n\tsecond  line\n"),
                   QStringLiteral("first line second line")},
        DetailCase{"escape_and_bell_go", QStringLiteral("\x1b[31mred\x1b[0m\a text"),
                   QStringLiteral("[31mred [0m text")},
        DetailCase{"a_nul_does_not_cut_the_rest", QStringLiteral("before") + QChar(0) + QStringLiteral("after"),
                   QStringLiteral("before after")},
        DetailCase{"direction_overrides_isolates_and_marks_go",
                   QStringLiteral("abc") + QChar(0x202E) + QStringLiteral("def") + QChar(0x2067) + QChar(0x200F)
                       + QStringLiteral("ghi") + QChar(0x2069),
                   QStringLiteral("abcdefghi")},
        DetailCase{"the_key_placeholder_goes_with_its_colon",
                   QStringLiteral("Incorrect API key provided: <redacted>. You can find your API key elsewhere."),
                   QStringLiteral("Incorrect API key provided. You can find your API key elsewhere.")},
        // "overloaded shard " is 17 characters: the last blank within 300
        // characters follows the 18th "overloaded", at 299.
        DetailCase{"a_long_text_is_cut_at_a_word_with_an_ellipsis", longText(),
                   QStringLiteral("overloaded shard ").repeated(17) + QStringLiteral("overloaded\u2026")},
        DetailCase{"a_long_word_is_cut_where_it_must_be", QString(1000, QLatin1Char('x')),
                   QString(299, QLatin1Char('x')) + QChar(0x2026)},
        DetailCase{"ordinary_text_stays", QStringLiteral("Rate limit reached for requests"),
                   QStringLiteral("Rate limit reached for requests")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAIApi, ARefusalsBodyIsReadAsTheApisErrorAPageOrNeither)
{
    using Form = OpenAIApi::ErrorAnswer::Form;
    const QString key = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");
    const struct {
        const char* name;
        QByteArray body;
        Form form;
        QString detail;
        bool quota;
    } rows[] = {
        {"a rate limit", R"({"error":{"message":"Rate limit reached","type":"requests","code":"rate_limit_exceeded"}})",
         Form::apiError, QStringLiteral("Rate limit reached"), false},
        {"a quota by its code", R"({"error":{"message":"Quota","type":"x","code":"insufficient_quota"}})",
         Form::apiError, QStringLiteral("Quota"), true},
        {"a quota by its type", R"({"error":{"message":"Quota","type":"insufficient_quota","code":null}})",
         Form::apiError, QStringLiteral("Quota"), true},
        {"an empty message", R"({"error":{"message":""}})", Form::apiError, QString(), false},
        {"other JSON", R"({"error":"insufficient_quota"})", Form::otherJson, QString(), false},
        {"a page", "\r\n<!DOCTYPE html>\n<html><head><title>Access &amp; denied</title></head></html>", Form::page,
         QStringLiteral("Access & denied"), false},
        {"a page without a title", "<html><body><h1>Bad Gateway</h1></body></html>", Form::page, QString(), false},
        {"plain text", "upstream connect error or disconnect/reset before headers", Form::other, QString(), false},
        {"nothing", "", Form::other, QString(), false},
    };
    for (const auto& row : rows) {
        const OpenAIApi::ErrorAnswer answer = OpenAIApi::readErrorAnswer(row.body, key);
        EXPECT_EQ(answer.form, row.form) << row.name;
        EXPECT_EQ(answer.detail(), row.detail) << row.name;
        EXPECT_EQ(answer.isQuotaExhausted(), row.quota) << row.name;
    }
}

TEST(OpenAIApi, OnlyTheServicesOwnMessageOrAPagesTitleIsADetail)
{
    const QString key = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");
    EXPECT_EQ(OpenAIApi::answerDetail(R"({"error":{"message":"Bad key sk-test-****a9f3\nreally."}})", key),
              QStringLiteral("Bad key really."));
    // A line of key characters alone after a key may be its rest: it goes too.
    EXPECT_EQ(OpenAIApi::answerDetail(R"({"error":{"message":"Bad key sk-proj-AbCd\nEf0123GhIj"}})", key),
              QStringLiteral("Bad key"));
    EXPECT_EQ(OpenAIApi::answerDetail("<html><head><title>502 Bad Gateway</title></head><body><h1>502</h1></body>"
                                      "</html>",
                                      key),
              QStringLiteral("502 Bad Gateway"));
    EXPECT_EQ(OpenAIApi::answerDetail("<HTML><TITLE>Access &amp; denied</TITLE>", key),
              QStringLiteral("Access & denied"));
    EXPECT_EQ(OpenAIApi::answerDetail("<html><body>no title, only markup</body></html>", key), QString());
    EXPECT_EQ(OpenAIApi::answerDetail("Internal Server Error", key), QString());
    EXPECT_EQ(OpenAIApi::answerDetail(R"({"error":"bad key sk-test-4f1c9a0b7e2d44c1a9f3"})", key), QString());
    EXPECT_EQ(OpenAIApi::answerDetail(QByteArray("\xc3\x28", 2), key), QString());
}

// A page's title reads as its author wrote it: each character reference is
// decoded once, the numeric ones too, and the result is plain text.
TEST(OpenAIApi, APagesTitleIsDecodedOnceAsPlainText)
{
    const struct {
        const char* name;
        const char* title;
        QString shown;
    } rows[] = {
        {"an escaped reference stays a reference", "&amp;lt;i&amp;gt; tag", QStringLiteral("&lt;i&gt; tag")},
        {"named references", "&lt;Access&gt; &quot;denied&quot; &amp; &apos;logged&apos;",
         QStringLiteral("<Access> \"denied\" & 'logged'")},
        {"decimal references", "Caf&#233; &#8212; &#1044;&#1086;&#1089;&#1090;&#1091;&#1087;",
         QStringLiteral("Café — Доступ")},
        {"hexadecimal references", "&#x41;ccess &#X1F6AB;",
         QStringLiteral("Access ") + QString::fromUcs4(U"\U0001F6AB")},
        {"markup written as references is shown, not obeyed", "&lt;b&gt;Blocked&lt;/b&gt;",
         QStringLiteral("<b>Blocked</b>")},
        {"a number that is no character", "a&#0;b&#xD800;c&#99999999;", QStringLiteral("a\uFFFDb\uFFFDc&#99999999;")},
        {"an unknown name stays", "Tom &unknown; Jerry &amp", QStringLiteral("Tom &unknown; Jerry &amp")},
        {"a line break by number becomes a blank", "Access&#10;denied", QStringLiteral("Access denied")},
        {"a direction override by number goes", "Access &#x202E;denied", QStringLiteral("Access denied")},
    };
    for (const auto& row : rows) {
        const QByteArray page = QByteArray("<html><head><title>") + row.title + "</title></head></html>";
        const OpenAIApi::ErrorAnswer answer = OpenAIApi::readErrorAnswer(page, QString());
        EXPECT_EQ(answer.form, OpenAIApi::ErrorAnswer::Form::page) << row.name;
        EXPECT_EQ(answer.pageTitle, row.shown) << row.name;
    }
}

// Whether a page answered is told by its type or by the markup at its start,
// also from the first bytes of one too large to read; OpenAI's own error is
// told only from a whole body.
TEST(OpenAIApi, APageIsToldByItsTypeOrItsFirstBytes)
{
    OpenAIReply page;
    page.outcome = OpenAIReply::Outcome::TooLarge;
    page.status = 403;
    page.head = "<html><head><title>Blocked</title><style>" + QByteArray(16000, ' ');
    page.contentType = "text/html";
    EXPECT_EQ(OpenAIApi::readErrorAnswer(page, QString()).pageTitle, QStringLiteral("Blocked"));
    EXPECT_EQ(OpenAIApi::refusalOf(page, QString()).kind, RefusalKind::answeredInPlace);

    OpenAIReply cutJson = page;
    cutJson.head = R"({"error":{"message":"Incorrect API key provided"}})";
    cutJson.contentType = "application/json";
    EXPECT_EQ(OpenAIApi::readErrorAnswer(cutJson, QString()).form, OpenAIApi::ErrorAnswer::Form::other)
        << "a body that was not read whole is never OpenAI's own error";
    cutJson.status = 401;
    EXPECT_EQ(OpenAIApi::refusalOf(cutJson, QString()).kind, RefusalKind::answeredInPlace);

    EXPECT_EQ(OpenAIApi::readErrorAnswer("Access denied", QString(), "Text/HTML; charset=UTF-8").form,
              OpenAIApi::ErrorAnswer::Form::page);
    EXPECT_EQ(OpenAIApi::readErrorAnswer(R"({"error":{"message":"x"}})", QString(), "text/html").form,
              OpenAIApi::ErrorAnswer::Form::page)
        << "a page's type wins over what its body looks like";
    EXPECT_EQ(OpenAIApi::refusalOf(answered(401, R"({"error":{"message":"x"}})"), QString()).kind,
              RefusalKind::requestRefused);
    EXPECT_EQ(OpenAIApi::refusalOf(answered(502, "Bad Gateway", "text/plain"), QString()).kind, RefusalKind::other)
        << "plain text with another status is told by its status";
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
    qint64 bodyBytes;
    OpenAIKeyValidationResult expected;
    OpenAIApi::KeyCheck::Failure failure;
    std::string body = "{}";
    // The answer's headers beyond its type.
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::optional<std::chrono::seconds> retryAfter = std::nullopt;
    QString pageTitle = {};
    const char* contentType = "application/json";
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
        if (c.status >= 300 && c.status <= 399)
            response.set_header("Location", "http://127.0.0.1:9/v1/models");
        for (const auto& [name, value] : c.headers)
            response.set_header(name, value);
        // The padding goes where a page keeps its styles, after the title.
        std::string body = c.body;
        const std::string padding(static_cast<size_t>(c.bodyBytes), ' ');
        const size_t headEnd = body.find("</head>");
        body.insert(headEnd == std::string::npos ? 0 : headEnd, padding);
        response.set_content(body, c.contentType);
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    QFuture<OpenAIKeyValidationResult> check = OpenAIApi::validateKey(QStringLiteral("  sk-typed \n"));
    QFuture<OpenAIApi::KeyCheck> reasoned = OpenAIApi::checkKey(QStringLiteral("sk-typed"));
    ASSERT_TRUE(waitUntil([&] { return check.isFinished() && reasoned.isFinished(); }));
    EXPECT_EQ(check.result(), c.expected);
    EXPECT_EQ(reasoned.result().result, c.expected);
    EXPECT_EQ(reasoned.result().failure, c.failure);
    EXPECT_EQ(reasoned.result().retryAfter, c.retryAfter);
    EXPECT_EQ(reasoned.result().pageTitle, c.pageTitle);
    std::lock_guard lock(mutex);
    EXPECT_EQ(authorization, "Bearer sk-typed") << "the typed key is checked without its blanks";
}

using Failure = OpenAIApi::KeyCheck::Failure;
constexpr qint64 kTenMegabytes = 10 * 1024 * 1024;
// OpenAI's own refusals, the pages and gateways' answers in its place: the
// shared table's rows (KeyCheckRefusals below); these are the rest.

INSTANTIATE_TEST_SUITE_P(
    Statuses, KeyCheck,
    ::testing::Values(
        KeyCheckCase{"OkIsValid", 200, 0, OpenAIKeyValidationResult::valid, Failure::none},
        // OpenAI's refusals that are not about the key decide nothing of it;
        // nor does the invalid-key code with a 403, which OpenAI never sends.
        KeyCheckCase{"OpenAIsForbiddenForAnotherReasonLeavesTheKeyUndecided", 403, 0, OpenAIKeyValidationResult::failed,
                     Failure::requestRefused,
                     R"({"error":{"message":"You are not allowed to sample from this model","type":)"
                     R"("invalid_request_error","param":null,"code":null}})"},
        KeyCheckCase{"TheInvalidKeyCodeOnAForbiddenLeavesTheKeyUndecided", 403, 0, OpenAIKeyValidationResult::failed,
                     Failure::requestRefused, kOpenAIInvalidKeyJson},
        // A body too large to read is never OpenAI's word on the key.
        KeyCheckCase{"AnUnauthorisedBodyTooLargeToReadLeavesTheKeyUndecided", 401, kTenMegabytes,
                     OpenAIKeyValidationResult::failed, Failure::answeredInPlace, kOpenAIInvalidKeyJson},
        KeyCheckCase{"AnHtmlTypedForbiddenWithoutMarkupIsAPageWithoutATitle",
                     403,
                     0,
                     OpenAIKeyValidationResult::failed,
                     Failure::answeredInPlace,
                     "Forbidden",
                     {},
                     std::nullopt,
                     QString(),
                     "text/html"},
        KeyCheckCase{"AMegabytePageWithAServerErrorIsTheProxysNotOpenAIs",
                     502,
                     1024 * 1024,
                     OpenAIKeyValidationResult::failed,
                     Failure::answeredInPlace,
                     "<html><head><title>502 Bad Gateway</title></head><body></body></html>",
                     {},
                     std::nullopt,
                     QStringLiteral("502 Bad Gateway"),
                     "text/html"},
        KeyCheckCase{"AServerErrorTooLargeToReadThatIsNoPageIsTooLarge",
                     502,
                     1024 * 1024,
                     OpenAIKeyValidationResult::failed,
                     Failure::tooLarge,
                     "x",
                     {},
                     std::nullopt,
                     QString(),
                     "text/plain"},
        KeyCheckCase{"RateLimitIsFailedAsARateLimit", 429, 0, OpenAIKeyValidationResult::failed, Failure::rateLimited},
        KeyCheckCase{"RateLimitKeepsTheWaitItAskedFor",
                     429,
                     0,
                     OpenAIKeyValidationResult::failed,
                     Failure::rateLimited,
                     R"({"error":{"message":"Rate limit reached","code":"rate_limit_exceeded"}})",
                     {{"Retry-After", "20"}},
                     std::chrono::seconds(20)},
        KeyCheckCase{"AnExhaustedQuotaIsFailedAsSuch", 429, 0, OpenAIKeyValidationResult::failed,
                     Failure::quotaExhausted,
                     R"({"error":{"message":"You exceeded your current quota","type":"insufficient_quota",)"
                     R"("code":"insufficient_quota"}})"},
        KeyCheckCase{"APageIsFailedAsAnsweredByAnotherDevice",
                     502,
                     0,
                     OpenAIKeyValidationResult::failed,
                     Failure::answeredInPlace,
                     "<html><head><title>502 Bad Gateway</title></head></html>",
                     {},
                     std::nullopt,
                     QStringLiteral("502 Bad Gateway")},
        KeyCheckCase{"AProxysForbiddenPageLeavesTheKeyUndecided",
                     403,
                     0,
                     OpenAIKeyValidationResult::failed,
                     Failure::answeredInPlace,
                     "<html><head><title>403 Forbidden</title></head></html>",
                     {},
                     std::nullopt,
                     QStringLiteral("403 Forbidden")},
        KeyCheckCase{"ServerErrorIsFailedAsOpenAIsOwn", 500, 0, OpenAIKeyValidationResult::failed,
                     Failure::serverError},
        KeyCheckCase{"AnotherRefusalIsFailedAsARefusal", 400, 0, OpenAIKeyValidationResult::failed, Failure::refused},
        KeyCheckCase{"ARedirectIsFailedAsARedirect", 302, 0, OpenAIKeyValidationResult::failed, Failure::redirect},
        KeyCheckCase{"AnOverLongAnswerIsFailedAsSuch", 200, kTenMegabytes, OpenAIKeyValidationResult::failed,
                     Failure::tooLarge}),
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

namespace {

class KeyCheckRefusals : public ::testing::TestWithParam<RefusalAnswer> {};

} // namespace

// The verdict every reader of a refusal takes, on each refusal as it comes
// over the wire: only OpenAI's word that the key is wrong makes it invalid.
TEST_P(KeyCheckRefusals, OnlyOpenAIsWordThatTheKeyIsWrongMakesItInvalid)
{
    const RefusalAnswer& c = GetParam();
    LocalHttpServer server;
    server.server().Get("/v1/models", [&c](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.body, c.contentType);
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    QFuture<OpenAIApi::KeyCheck> check = OpenAIApi::checkKey(QStringLiteral("sk-stored-0a1b2c3d4e5f"));
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    const OpenAIApi::KeyCheck verdict = check.result();
    switch (c.kind) {
    case RefusalKind::keyRejected:
        EXPECT_EQ(verdict.result, OpenAIKeyValidationResult::invalid);
        break;
    case RefusalKind::requestRefused:
        EXPECT_EQ(verdict.result, OpenAIKeyValidationResult::failed);
        EXPECT_EQ(verdict.failure, c.isRegionRefusal() ? Failure::regionRefused : Failure::requestRefused);
        EXPECT_EQ(verdict.openAIMessage, c.shown);
        break;
    case RefusalKind::answeredInPlace:
    case RefusalKind::other:
        EXPECT_EQ(verdict.result, OpenAIKeyValidationResult::failed);
        EXPECT_EQ(verdict.failure, Failure::answeredInPlace);
        EXPECT_EQ(verdict.pageTitle, c.shown);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyCheckRefusals, ::testing::ValuesIn(refusalAnswers()), RefusalAnswerName());
