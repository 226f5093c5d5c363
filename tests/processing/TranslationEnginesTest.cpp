// SPDX-License-Identifier: MIT
// The cloud translation engine against a local chat-completions server, the
// engines behind TranslationService, and the texts of the translation errors.
#include "core/TranscriptionError.h"
#include "processing/ChatServerFixture.h"
#include "processing/LocalTranslationService.h"
#include "processing/OpenAIPromptTranslationEngine.h"
#include "processing/PromptTranslationError.h"
#include "processing/SystemError.h"
#include "processing/TranslationService.h"
#include "support/OpenAIRefusals.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace qrv;
using qrv::test::chatAnswer;
using qrv::test::ChatServer;

using EngineOutcome = std::variant<QString, TranscriptionError, SystemError, PromptTranslationError>;

EngineOutcome awaitEngine(QFuture<QString> future)
{
    EXPECT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    try {
        return future.result();
    } catch (const TranscriptionError& error) {
        return error;
    } catch (const SystemError& error) {
        return error;
    } catch (const PromptTranslationError& error) {
        return error;
    }
}

QString describe(const EngineOutcome& outcome)
{
    return std::visit(
        [](const auto& value) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QString>)
                return QStringLiteral("text: ") + value;
            else
                return QStringLiteral("error: ") + value.localizedDescription();
        },
        outcome);
}

struct CloudCase {
    const char* name;
    int status;
    QByteArray body;
    const char* input;
    const char* expected; // the translation, or the error's description
    bool isError;
};

class CloudTranslation : public ::testing::TestWithParam<CloudCase> {};

TEST_P(CloudTranslation, AnswersAreJudgedAsExpected)
{
    const CloudCase& c = GetParam();
    ChatServer server;
    server.answer(c.status, c.body);
    LocalTranslationService local;
    TranslationService service([] { return QStringLiteral("sk-cloud-key-123456789"); }, local);
    const EngineOutcome outcome = awaitEngine(service.openAIEngine().translate(QString::fromUtf8(c.input),
                                                                               RecognitionLanguage::russian,
                                                                               RecognitionLanguage::english));
    EXPECT_EQ(std::holds_alternative<QString>(outcome), !c.isError) << describe(outcome).toStdString();
    const QString text = std::holds_alternative<QString>(outcome) ? std::get<QString>(outcome)
                                                                  : describe(outcome).mid(7);
    EXPECT_EQ(text, QString::fromUtf8(c.expected));
}

const CloudCase kCloudCases[] = {
    {"the_translation_is_trimmed", 200, chatAnswer(QStringLiteral("  Hello, world\n")), "Привет, мир", "Hello, world",
     false},
    {"a_server_error_gives_the_status_never_the_raw_body", 500, "<h1>upstream sk-cloud-key-123456789</h1>", "text",
     "Network error: OpenAI request failed with HTTP status 500.", true},
    {"no_choices_is_an_error_not_an_empty_translation", 200, R"({"choices":[]})", "Привет",
     "Network error: OpenAI returned no translation.", true},
    {"empty_content_for_a_real_text_is_an_error", 200, chatAnswer(QStringLiteral("  \n")), "Привет",
     "Network error: OpenAI returned no translation.", true},
    {"a_body_that_is_not_json_is_an_error", 200, "not json", "Привет", "The answer of OpenAI is not JSON.", true},
};

INSTANTIATE_TEST_SUITE_P(ChatCompletions, CloudTranslation, ::testing::ValuesIn(kCloudCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

class CloudTranslationRefusals : public ::testing::TestWithParam<qrv::test::RefusalAnswer> {};

} // namespace

// Each refusal as it comes over the wire: OpenAI's own is told in its words
// (the masked key left out), anything in its place never by its body.
TEST_P(CloudTranslationRefusals, AreToldInOpenAIsWordsOrByTheirStatus)
{
    const qrv::test::RefusalAnswer& c = GetParam();
    ChatServer server;
    server.answer(c.status, QByteArray::fromStdString(c.body), QString::fromLatin1(c.contentType));
    LocalTranslationService local;
    TranslationService service([] { return QStringLiteral("sk-cloud-key-123456789"); }, local);
    const EngineOutcome outcome = awaitEngine(service.openAIEngine().translate(QStringLiteral("Привет"),
                                                                               RecognitionLanguage::russian,
                                                                               RecognitionLanguage::english));
    ASSERT_FALSE(std::holds_alternative<QString>(outcome));
    const QString said = describe(outcome).mid(7); // without its "error: "
    if (c.kind == RefusalKind::keyRejected || c.kind == RefusalKind::requestRefused) {
        EXPECT_EQ(said, QStringLiteral("Network error: ") + c.shown);
        return;
    }
    EXPECT_TRUE(said.contains(QString::number(c.status))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("<"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Incorrect API key"))) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, CloudTranslationRefusals, ::testing::ValuesIn(qrv::test::refusalAnswers()),
                         qrv::test::RefusalAnswerName());

TEST(CloudTranslationRequest, SendsTheTranslatorPromptTheUnchangedTextAndTheKeyTrimmed)
{
    ChatServer server;
    server.answer(200, chatAnswer(QStringLiteral("Hi")));
    LocalTranslationService local;
    TranslationService service([] { return QStringLiteral("  sk-key-4f1c9a0b \n"); }, local);
    // English in, English asked: the prompt and the request are the same.
    const EngineOutcome outcome = awaitEngine(service.openAIEngine().translate(QStringLiteral(" Hi \"there\"\n"),
                                                                               RecognitionLanguage::english,
                                                                               RecognitionLanguage::english));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << describe(outcome).toStdString();
    EXPECT_EQ(server.lastAuthorization(), QStringLiteral("Bearer sk-key-4f1c9a0b"));
    const QJsonObject body = server.lastBody();
    EXPECT_EQ(body.keys(),
              (QStringList{QStringLiteral("messages"), QStringLiteral("model"), QStringLiteral("temperature")}));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-4o-mini"));
    EXPECT_DOUBLE_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.3);
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("You are a translator. Translate the given text to English. Output only the translation, "
                             "nothing else."));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(), QStringLiteral(" Hi \"there\"\n"));
}

TEST(CloudTranslationRequest, WithoutAKeyFailsAtOnceAndSendsNothing)
{
    ChatServer server;
    LocalTranslationService local;
    TranslationService service([] { return QString(); }, local);
    const EngineOutcome outcome = awaitEngine(service.openAIEngine().translate(QStringLiteral("Привет"),
                                                                               RecognitionLanguage::russian,
                                                                               RecognitionLanguage::english));
    ASSERT_TRUE(std::holds_alternative<TranscriptionError>(outcome));
    EXPECT_EQ(std::get<TranscriptionError>(outcome), TranscriptionError::noAPIKey());
    EXPECT_EQ(server.requests(), 0);
}

TEST(CloudTranslationRequest, ASlowAnswerEndsAtTheDeadlineAndACancelEndsQuietly)
{
    ChatServer server;
    server.holdAnswers();
    OpenAIPromptTranslationEngine engine([] { return QStringLiteral("sk-k"); }, std::chrono::milliseconds(200));
    const EngineOutcome timedOut = awaitEngine(
        engine.translate(QStringLiteral("a"), RecognitionLanguage::russian, RecognitionLanguage::english));
    ASSERT_TRUE(std::holds_alternative<SystemError>(timedOut)) << describe(timedOut).toStdString();
    EXPECT_EQ(std::get<SystemError>(timedOut).kind(), SystemError::Kind::timedOut);

    OpenAIPromptTranslationEngine patient([] { return QStringLiteral("sk-k"); });
    QFuture<QString> future = patient.translate(QStringLiteral("b"), RecognitionLanguage::russian,
                                                RecognitionLanguage::english);
    ASSERT_TRUE(qrv::test::waitUntil([&] { return server.requests() == 2; }));
    future.cancel();
    ASSERT_TRUE(qrv::test::waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    EXPECT_NO_THROW(future.waitForFinished());
}

TEST(TranslationService, HoldsTheCloudAndTheLocalEngine)
{
    LocalTranslationService local;
    TranslationService service([] { return QString(); }, local);
    EXPECT_EQ(service.openAIEngine().id(), QStringLiteral("openai"));
    EXPECT_EQ(service.openAIEngine().displayName(), QStringLiteral("OpenAI"));
    EXPECT_EQ(service.localEngine().id(), QStringLiteral("ctranslate2"));
    EXPECT_EQ(service.localEngine().displayName(), QStringLiteral("CTranslate2"));
    // The local engine is the service's: without a model it says so.
    const EngineOutcome outcome = awaitEngine(service.localEngine().translate(QStringLiteral("Привет"),
                                                                              RecognitionLanguage::russian,
                                                                              RecognitionLanguage::english));
    EXPECT_EQ(describe(outcome),
              QStringLiteral("error: Local translation model is not installed: Russian \u2192 English."));
}

TEST(PromptTranslationErrors, DescribeThemselvesInFixedEnglish)
{
    struct Row {
        PromptTranslationError error;
        const char* text;
    };
    const Row rows[] = {
        {PromptTranslationError::unsupportedLanguage(RecognitionLanguage::automatic),
         "Local translation does not support auto as a fixed source language."},
        {PromptTranslationError::unsupportedLanguagePair(RecognitionLanguage::english, RecognitionLanguage::english),
         "Local translation does not support en \xe2\x86\x92 en."},
        {PromptTranslationError::localModelNotInstalled(LocalTranslationModel::opusMtUkEn),
         "Local translation model is not installed: Ukrainian \xe2\x86\x92 English."},
        {PromptTranslationError::localRuntimeFailed(QStringLiteral("boom")), "Local translation failed: boom"},
        {PromptTranslationError::localRuntimeFailed(QString()), "Local translation failed: "},
        {PromptTranslationError::localRuntimeMissing(),
         "Local translation runtime is missing. Bundle qrv-translate with the app."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.error.localizedDescription(), QString::fromUtf8(row.text));
}

// What the user reads of a failed translation (in the toast and on the
// status line) is worded in the interface language; only the helper's
// message stays as it came; languages and models are named in the interface
// language, never by their codes.
TEST(PromptTranslationErrors, AreShownInTheInterfaceLanguage)
{
    struct Row {
        PromptTranslationError error;
        InterfaceLanguage language;
        const char* text;
    };
    const Row rows[] = {
        {PromptTranslationError::localRuntimeMissing(), InterfaceLanguage::russian,
         "Не найден модуль локального перевода."},
        {PromptTranslationError::localRuntimeMissing(), InterfaceLanguage::ukrainian,
         "Немає модуля локального перекладу."},
        {PromptTranslationError::localRuntimeMissing(), InterfaceLanguage::english,
         "The local translation helper is missing."},
        {PromptTranslationError::localModelNotInstalled(LocalTranslationModel::opusMtUkEn),
         InterfaceLanguage::ukrainian,
         "Модель локального перекладу не встановлено: українська \xe2\x86\x92 англійська."},
        {PromptTranslationError::localModelNotInstalled(LocalTranslationModel::opusMtRuEn), InterfaceLanguage::russian,
         "Модель локального перевода не установлена: русский \xe2\x86\x92 английский."},
        {PromptTranslationError::localRuntimeFailed(QStringLiteral("boom")), InterfaceLanguage::russian,
         "Сбой локального перевода: boom"},
        {PromptTranslationError::unsupportedLanguagePair(RecognitionLanguage::english, RecognitionLanguage::english),
         InterfaceLanguage::russian, "Локальный перевод работает только с русского или украинского на английский."},
        {PromptTranslationError::unsupportedLanguagePair(RecognitionLanguage::russian, RecognitionLanguage::russian),
         InterfaceLanguage::ukrainian, "Локальний переклад працює лише з російської або української на англійську."},
        {PromptTranslationError::unsupportedLanguage(RecognitionLanguage::automatic), InterfaceLanguage::ukrainian,
         "Локальний переклад працює лише з російським і українським мовленням: виберіть російську або українську "
         "мову розпізнавання."},
        {PromptTranslationError::unsupportedLanguage(RecognitionLanguage::automatic), InterfaceLanguage::russian,
         "Локальный перевод работает только с русской и украинской речью: выберите русский или украинский язык "
         "распознавания."},
        {PromptTranslationError::unsupportedLanguage(RecognitionLanguage::automatic), InterfaceLanguage::english,
         "Local translation works only from Russian or Ukrainian speech: choose one of them as the recognition "
         "language."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(localizedText(row.error.localizationKey(), row.error.localizationArguments(), row.language),
                  QString::fromUtf8(row.text))
            << row.text;
}

} // namespace

namespace {

TEST(SystemErrors, AreStandardExceptionsThatCarryTheirDescription)
{
    try {
        throw qrv::SystemError(qrv::SystemError::Kind::network, QStringLiteral("Соединение разорвано"));
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Соединение разорвано"));
    }
}

} // namespace
