// SPDX-License-Identifier: MIT
// The AI correction client against a local chat-completions server.
#include "processing/ChatServerFixture.h"
#include "processing/LLMCorrector.h"
#include "support/OpenAIRefusals.h"
#include "support/TestUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

namespace {

using namespace qrv;
using Error = LLMCorrector::CorrectionError;
using namespace std::chrono_literals;
using qrv::test::chatAnswer;
using qrv::test::ChatServer;

using Outcome = std::variant<QString, Error>;

Outcome await(QFuture<QString> future)
{
    EXPECT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    try {
        return future.result();
    } catch (const Error& error) {
        return error;
    }
}

const QString kKey = QStringLiteral("sk-test-0123456789abcdefXYZ");

struct AnswerCase {
    const char* name;
    int status;
    QByteArray body;
    const char* userText;
    std::optional<QString> text; // the expected result, or
    std::optional<Error> error;  // the expected failure
    // For a refusal: the key of the sentence it is told by, as recognition's.
    const char* refusalKey = nullptr;
};

class CorrectionAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CorrectionAnswers, AreJudgedAsExpected)
{
    const AnswerCase& c = GetParam();
    ChatServer server;
    server.answer(c.status, c.body);
    LLMCorrector corrector([] { return kKey; });
    const Outcome outcome = await(corrector.correct(QString::fromUtf8(c.userText), QStringLiteral("prompt"), 512, 8s));
    if (c.text) {
        ASSERT_TRUE(std::holds_alternative<QString>(outcome))
            << std::get<Error>(outcome).localizedDescription().toStdString();
        EXPECT_EQ(std::get<QString>(outcome), *c.text);
    } else {
        ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << std::get<QString>(outcome).toStdString();
        const Error& error = std::get<Error>(outcome);
        EXPECT_EQ(error.kind(), c.error->kind()) << error.localizedDescription().toStdString();
        EXPECT_EQ(error.message(), c.error->message());
        EXPECT_EQ(error.transportFailure(), c.error->transportFailure());
        if (c.refusalKey) {
            ASSERT_TRUE(error.refusal().has_value());
            EXPECT_EQ(error.refusal()->localizationKey(), QString::fromLatin1(c.refusalKey));
        } else {
            EXPECT_FALSE(error.refusal().has_value());
        }
    }
}

const QByteArray kRateLimited =
    R"({"error":{"message":"Rate limit reached for gpt-4o-mini on requests per min (RPM): Limit 3, Used 3, Requested 1.","type":"requests","param":null,"code":"rate_limit_exceeded"}})";

const AnswerCase kAnswers[] = {
    {"guillemets_are_removed", 200, chatAnswer(QStringLiteral("«Привет»")), "привет", QStringLiteral("Привет"), {}},
    {"two_pairs_of_quotes_are_removed",
     200,
     chatAnswer(QStringLiteral("\"\"text\"\"")),
     "text",
     QStringLiteral("text"),
     {}},
    {"chatter_after_a_blank_line_is_dropped",
     200,
     chatAnswer(QStringLiteral("Fixed text\n\nNote: I fixed it.")),
     "fixd text",
     QStringLiteral("Fixed text"),
     {}},
    {"the_paragraphs_of_a_multi_paragraph_text_are_kept",
     200,
     chatAnswer(QStringLiteral("First part.\n\nSecond part.\n\nNote: done.")),
     "frst part.\n\nsecond prt.",
     QStringLiteral("First part.\n\nSecond part."),
     {}},
    {"surrounding_whitespace_is_trimmed",
     200,
     chatAnswer(QStringLiteral("  text \n")),
     "text",
     QStringLiteral("text"),
     {}},
    {"an_answer_of_only_quotes_is_empty", 200, chatAnswer(QStringLiteral("\"\"")), "text", {}, Error::emptyResponse()},
    {"no_choices_is_empty", 200, R"({"choices":[]})", "text", {}, Error::emptyResponse()},
    {"content_of_another_type_is_empty",
     200,
     R"({"choices":[{"message":{"content":null}}]})",
     "text",
     {},
     Error::emptyResponse()},
    {"a_body_that_is_not_json_is_a_network_failure",
     200,
     "<html>proxy page</html>",
     "text",
     {},
     Error::networkFailure()},
    {"a_cut_off_answer_keeps_the_users_text",
     200,
     chatAnswer(QStringLiteral("Half of the"), QStringLiteral("length")),
     "half of the text",
     {},
     Error::truncatedResponse()},
    {"rate_limited_gives_the_api_message",
     429,
     kRateLimited,
     "text",
     {},
     Error::apiError(QStringLiteral("Rate limit reached for gpt-4o-mini on requests per min (RPM): Limit 3, Used 3, "
                                    "Requested 1.")),
     "transcription.error.rate_limited"},
    {"a_server_error_without_an_error_object_gives_the_status_not_the_body",
     500,
     "<html><body>Internal error, key sk-leaked-secret-value</body></html>",
     "text",
     {},
     Error::apiError(QStringLiteral("OpenAI request failed with HTTP status 500.")),
     // A page is not OpenAI's own answer.
     "transcription.error.proxy_page"},
};

INSTANTIATE_TEST_SUITE_P(ChatCompletions, CorrectionAnswers, ::testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CorrectionRequest, SendsTheKeyPromptTextAndLimitsAsOneJsonRequest)
{
    ChatServer server;
    server.answer(200, chatAnswer(QStringLiteral("ok")));
    LLMCorrector corrector([] { return kKey; });
    const Outcome outcome = await(corrector.correct(QStringLiteral("текст \"x\""), QStringLiteral("system"), 512, 8s));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));

    EXPECT_EQ(server.lastAuthorization(), QStringLiteral("Bearer ") + kKey);
    EXPECT_EQ(server.lastContentType(), QStringLiteral("application/json"));
    const QJsonObject body = server.lastBody();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(-1), 0.0);
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 512);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("system"));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral("текст \"x\""));
}

TEST(CorrectionRequest, WithoutAKeyNothingIsSent)
{
    ChatServer server;
    LLMCorrector corrector([] { return QString(); });
    const Outcome outcome = await(corrector.correct(QStringLiteral("text"), QStringLiteral("p"), 512, 8s));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome), Error::noAPIKey());
    EXPECT_EQ(std::get<Error>(outcome).localizedDescription(), QStringLiteral("OpenAI API key is missing."));
    EXPECT_EQ(server.requests(), 0);
}

TEST(CorrectionRequest, TheKeyIsAskedAtEveryRequest)
{
    ChatServer server;
    server.answer(200, chatAnswer(QStringLiteral("ok")));
    QString key;
    LLMCorrector corrector([&] { return key; });
    EXPECT_EQ(std::get<Error>(await(corrector.correct(QStringLiteral("a"), QStringLiteral("p"), 512, 8s))),
              Error::noAPIKey());
    key = QStringLiteral("sk-saved-later-123456");
    EXPECT_EQ(std::get<QString>(await(corrector.correct(QStringLiteral("a"), QStringLiteral("p"), 512, 8s))),
              QStringLiteral("ok"));
    EXPECT_EQ(server.lastAuthorization(), QStringLiteral("Bearer sk-saved-later-123456"));
}

TEST(CorrectionRequest, ASlowAnswerPastTheDeadlineTimesOut)
{
    ChatServer server;
    server.holdAnswers();
    LLMCorrector corrector([] { return kKey; });
    // The server holds its answer until the end of the test, so any deadline passes first.
    const Outcome outcome = await(corrector.correct(QStringLiteral("a"), QStringLiteral("p"), 512, 200ms));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    EXPECT_EQ(std::get<Error>(outcome), Error::timeout());
    EXPECT_EQ(std::get<Error>(outcome).localizedDescription(), QStringLiteral("Request timed out."));
}

TEST(CorrectionRequest, ACancelledRequestEndsQuietlyNotAsAFailure)
{
    ChatServer server;
    server.holdAnswers();
    LLMCorrector corrector([] { return kKey; });
    QFuture<QString> future = corrector.correct(QStringLiteral("a"), QStringLiteral("p"), 512, 8s);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return server.requests() == 1; }));
    future.cancel();
    ASSERT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(future.resultCount(), 0);
    EXPECT_NO_THROW(future.waitForFinished());
}

TEST(CorrectionRequest, NoServerIsANetworkFailure)
{
    auto server = std::make_unique<ChatServer>();
    server->stop();
    LLMCorrector corrector([] { return kKey; });
    const Outcome outcome = await(corrector.correct(QStringLiteral("a"), QStringLiteral("p"), 512, 8s));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome));
    // What the transport said stays with the failure, for the user's sentence.
    EXPECT_EQ(std::get<Error>(outcome), Error::networkFailure(NetworkFailure::cannotConnect));
}

TEST(ProjectCleanup, BlankTextComesBackUnchangedWithoutARequestEvenWithoutAKey)
{
    ChatServer server;
    LLMCorrector corrector([] { return QString(); });
    const Outcome outcome = await(
        corrector.cleanUpProjectPrompt(QStringLiteral(" \n\t"), RecognitionLanguage::russian, {}));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    EXPECT_EQ(std::get<QString>(outcome), QStringLiteral(" \n\t"));
    EXPECT_EQ(server.requests(), 0);
}

TEST(ProjectCleanup, SendsTheTrimmedTextWithTheCleanupPromptAndItsLimit)
{
    ChatServer server;
    server.answer(200, chatAnswer(QStringLiteral("Открой src/main.cpp")));
    LLMCorrector corrector([] { return kKey; });
    const QStringList paths = {QStringLiteral("src/main.cpp")};
    const Outcome outcome = await(
        corrector.cleanUpProjectPrompt(QStringLiteral("  Открой этот файл файл src/main.cpp \n"),
                                       RecognitionLanguage::russian, paths));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    const QJsonObject body = server.lastBody();
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 768);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
              LLMCorrector::projectCleanupSystemPrompt(RecognitionLanguage::russian, paths));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("Открой этот файл файл src/main.cpp"));
}

TEST(Prompts, TheAIFixPromptHas31LinesWithTheLanguageLineAt14)
{
    struct Row {
        RecognitionLanguage language;
        const char* line14Start;
    };
    const Row rows[] = {
        {RecognitionLanguage::russian, "11. The expected primary language is Russian."},
        {RecognitionLanguage::english, "11. The expected primary language is English. Do not translate"},
        {RecognitionLanguage::ukrainian, "11. The expected primary language is Ukrainian."},
        {RecognitionLanguage::automatic, "11. Detect the input language from the text itself"},
    };
    for (const Row& row : rows) {
        const QString prompt = LLMCorrector::aiFixSystemPrompt(row.language);
        const QStringList lines = prompt.split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 31);
        EXPECT_TRUE(lines[13].startsWith(QLatin1String(row.line14Start))) << lines[13].toStdString();
        EXPECT_FALSE(prompt.endsWith(QLatin1Char('\n')));
        EXPECT_TRUE(lines[9].contains(QStringLiteral(" \u2014 ")));
        EXPECT_EQ(lines[30], QStringLiteral("Output: Зелвик сказал что задеплоит на staging"));
    }
}

TEST(Prompts, TheCleanupPromptNamesTheLanguageAndListsThePaths)
{
    const QString none = LLMCorrector::projectCleanupSystemPrompt(RecognitionLanguage::automatic, {});
    EXPECT_TRUE(none.endsWith(QLatin1String("File paths that may appear:\n- <none>")));
    EXPECT_TRUE(none.contains(QLatin1String("\nThe user's primary language is the user's spoken language.\n")));
    const QString two = LLMCorrector::projectCleanupSystemPrompt(RecognitionLanguage::ukrainian,
                                                                 {QStringLiteral("a.txt"), QStringLiteral("b/c.md")});
    EXPECT_TRUE(two.endsWith(QLatin1String("File paths that may appear:\n- a.txt\n- b/c.md")));
    EXPECT_TRUE(two.contains(QLatin1String("The user's primary language is Ukrainian.")));
    EXPECT_EQ(two.split(QLatin1Char('\n')).size(), 15);
}

TEST(Acceptance, RejectsTranslatedCyrillicAndDroppedParagraphs)
{
    struct Row {
        const char* name;
        const char* original;
        const char* corrected;
        RecognitionLanguage language;
        bool acceptable;
    };
    const Row rows[] = {
        {"nine russian letters translated to english, russian", "Привет мир", "Hello world",
         RecognitionLanguage::russian, false},
        {"the same for automatic", "Привет мир", "Hello world", RecognitionLanguage::automatic, false},
        {"the same for english", "Привет мир", "Hello world", RecognitionLanguage::english, true},
        {"two cyrillic letters are always fine", "Hi Пр", "Hi", RecognitionLanguage::russian, true},
        {"six letters need two", "абвгде", "аб", RecognitionLanguage::ukrainian, true},
        {"six letters with one left fail", "абвгде", "а", RecognitionLanguage::ukrainian, false},
        {"a dropped paragraph fails even in english", "One.\n\nTwo.", "One.", RecognitionLanguage::english, false},
        {"kept paragraphs pass", "One.\n\nTwo.", "One!\n\nTwo!", RecognitionLanguage::english, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LLMCorrector::isAcceptableCorrection(QString::fromUtf8(row.original),
                                                       QString::fromUtf8(row.corrected), row.language),
                  row.acceptable)
            << row.name;
    }
}

TEST(Cost, EstimatesFromCharacterCounts)
{
    EXPECT_EQ(LLMCorrector::estimatedCostText({}, {}), QStringLiteral("~$0.0001"));
    EXPECT_EQ(LLMCorrector::estimatedCostText(QString(40000, u'a'), QString(8000, u'b')), QStringLiteral("~$0.0027"));
}

} // namespace

namespace {

class CorrectionRefusals : public ::testing::TestWithParam<qrv::test::RefusalAnswer> {};

} // namespace

// Each refusal as it comes over the wire: OpenAI's own is told in its words
// (the masked key left out), anything in its place never by its body.
TEST_P(CorrectionRefusals, AreToldInOpenAIsWordsOrByTheirStatus)
{
    const qrv::test::RefusalAnswer& c = GetParam();
    ChatServer server;
    server.answer(c.status, QByteArray::fromStdString(c.body), QString::fromLatin1(c.contentType));
    LLMCorrector corrector([] { return kKey; });
    const Outcome outcome = await(corrector.correct(QStringLiteral("text"), QStringLiteral("prompt"), 512, 8s));
    ASSERT_TRUE(std::holds_alternative<Error>(outcome)) << std::get<QString>(outcome).toStdString();
    const QString said = std::get<Error>(outcome).localizedDescription();
    if (c.kind == RefusalKind::keyRejected || c.kind == RefusalKind::requestRefused) {
        EXPECT_EQ(said, c.shown);
        return;
    }
    EXPECT_TRUE(said.contains(QString::number(c.status))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("<"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Incorrect API key"))) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, CorrectionRefusals, ::testing::ValuesIn(qrv::test::refusalAnswers()),
                         qrv::test::RefusalAnswerName());
