// SPDX-License-Identifier: MIT
// The shared recognition enums: raw values, JSON form, equality, descriptions.
#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"
#include "core/TranscriptionError.h"
#include "core/TranscriptionState.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

struct RawCase {
    const char* name;
    QString raw;
    std::optional<RecognitionLanguage> expected;
};

class RecognitionLanguageRaw : public ::testing::TestWithParam<RawCase> {};

TEST_P(RecognitionLanguageRaw, BuildsOnlyFromTheExactCode)
{
    EXPECT_EQ(recognitionLanguageFromRawValue(GetParam().raw), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognitionLanguageRaw,
    ::testing::Values(RawCase{"russian", QStringLiteral("ru"), RecognitionLanguage::russian},
                      RawCase{"english", QStringLiteral("en"), RecognitionLanguage::english},
                      RawCase{"ukrainian", QStringLiteral("uk"), RecognitionLanguage::ukrainian},
                      RawCase{"auto_gives_automatic", QStringLiteral("auto"), RecognitionLanguage::automatic},
                      RawCase{"upper_case_code_gives_nothing", QStringLiteral("RU"), std::nullopt},
                      RawCase{"code_with_region_gives_nothing", QStringLiteral("en-US"), std::nullopt},
                      RawCase{"empty_string_gives_nothing", QString(), std::nullopt},
                      RawCase{"automatic_spelt_out_gives_nothing", QStringLiteral("automatic"), std::nullopt},
                      RawCase{"german_gives_nothing", QStringLiteral("de"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecognitionLanguage, ListsItsCasesInOrderAndTheirCodesRoundTrip)
{
    const QStringList codes{QStringLiteral("ru"), QStringLiteral("en"), QStringLiteral("uk"), QStringLiteral("auto")};
    ASSERT_EQ(kAllRecognitionLanguages.size(), 4u);
    for (size_t i = 0; i < kAllRecognitionLanguages.size(); ++i) {
        EXPECT_EQ(rawValue(kAllRecognitionLanguages[i]), codes[static_cast<qsizetype>(i)]);
        EXPECT_EQ(recognitionLanguageFromRawValue(codes[static_cast<qsizetype>(i)]), kAllRecognitionLanguages[i]);
    }
}

TEST(RecognitionLanguage, EncodesAsItsCodeStringInsideARecord)
{
    const QJsonArray array{toJson(RecognitionLanguage::automatic), toJson(RecognitionLanguage::ukrainian)};
    EXPECT_EQ(QJsonDocument(array).toJson(QJsonDocument::Compact), QByteArray(R"(["auto","uk"])"));
}

TEST(RecognitionLanguage, DecodingAnUnknownCodeFailsAsCorruptedData)
{
    struct Row {
        const char* what;
        QJsonValue value;
    };
    const Row rows[] = {
        {"a German code", QJsonValue(QStringLiteral("de"))},
        {"an upper-case code", QJsonValue(QStringLiteral("EN"))},
        {"a number", QJsonValue(1)},
        {"null", QJsonValue(QJsonValue::Null)},
    };
    for (const Row& row : rows) {
        DecodingError error;
        EXPECT_FALSE(recognitionLanguageFromJson(row.value, &error).has_value()) << row.what;
        EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted) << row.what;
        EXPECT_FALSE(error.description.isEmpty()) << row.what;
    }
    EXPECT_EQ(recognitionLanguageFromJson(QJsonValue(QStringLiteral("ru"))), RecognitionLanguage::russian);
}

TEST(TranscriptionEngine, BuildsOnlyFromTheExactRawValue)
{
    EXPECT_EQ(transcriptionEngineFromRawValue(u"local"), TranscriptionEngine::local);
    EXPECT_EQ(transcriptionEngineFromRawValue(u"openai"), TranscriptionEngine::openai);
    EXPECT_EQ(transcriptionEngineFromRawValue(u"OpenAI"), std::nullopt);
    EXPECT_EQ(transcriptionEngineFromRawValue(u"Local"), std::nullopt);
    EXPECT_EQ(transcriptionEngineFromRawValue(u""), std::nullopt);
    ASSERT_EQ(kAllTranscriptionEngines.size(), 2u);
    EXPECT_EQ(rawValue(kAllTranscriptionEngines[0]), QStringLiteral("local"));
    EXPECT_EQ(rawValue(kAllTranscriptionEngines[1]), QStringLiteral("openai"));
}

TEST(TranscriptionState, EqualityComparesCaseAndResultTexts)
{
    using S = TranscriptionState;
    struct Row {
        const char* what;
        S a;
        S b;
        bool equal;
    };
    const Row rows[] = {
        {"two results without translation", S::result("a"), S::result("a"), true},
        {"no translation vs an empty one", S::result("a"), S::result("a", QString()), false},
        {"no translation vs a translation", S::result("a"), S::result("a", QStringLiteral("b")), false},
        {"equal translations", S::result("a", QStringLiteral("b")), S::result("a", QStringLiteral("b")), true},
        {"different originals", S::result("a"), S::result("b"), false},
        {"idle vs recording", S::idle(), S::recording(), false},
        {"idle vs an empty result", S::idle(), S::result(QString()), false},
        {"transcribing vs transcribing", S::transcribing(), S::transcribing(), true},
        {"default is idle", S(), S::idle(), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.what;
        EXPECT_EQ(row.b == row.a, row.equal) << row.what;
    }
}

TEST(TranscriptionError, DescribesEachCaseWithItsFixedEnglishText)
{
    struct Row {
        TranscriptionError error;
        QString description;
    };
    const Row rows[] = {
        {TranscriptionError::networkError(QString()), QStringLiteral("Network error: ")},
        {TranscriptionError::networkError(QStringLiteral("Unknown error")),
         QStringLiteral("Network error: Unknown error")},
        {TranscriptionError::noAPIKey(), QStringLiteral("OpenAI API key is missing. Add it in Settings.")},
        {TranscriptionError::modelNotReady(),
         QStringLiteral("Whisper model is not ready. Wait for the download to finish.")},
        {TranscriptionError::audioFileError(), QStringLiteral("Audio file error.")},
        {TranscriptionError::serviceError(500, QStringLiteral("The server had an error.")),
         QStringLiteral("OpenAI had a problem on its side (HTTP\u00a0500). Try again in a minute. OpenAI\u00a0said: "
                        "\u201cThe server had an error.\u201d")},
        {TranscriptionError::serviceError(503, QString()),
         QStringLiteral("OpenAI had a problem on its side (HTTP\u00a0503). Try again in a minute.")},
        {TranscriptionError::serviceError(401, QStringLiteral("Incorrect API key provided"),
                                          {RefusalKind::keyRejected, false, std::nullopt}),
         QStringLiteral("OpenAI did not accept the API key (HTTP\u00a0401). Check the key in Settings\u00a0\u2192 "
                        "Speech\u00a0recognition. OpenAI\u00a0said: \u201cIncorrect API key provided\u201d")},
        // OpenAI's refusal of anything but the key says what to do, its
        // words quoted after the sentence; a region's has a sentence of its
        // own.
        {TranscriptionError::serviceError(403, QStringLiteral("You have insufficient permissions for this operation."),
                                          {RefusalKind::requestRefused, false, std::nullopt}),
         QStringLiteral("OpenAI refused the request (HTTP\u00a0403): the key, project or account lacks access. Check "
                        "them on OpenAI\u2019s site. OpenAI\u00a0said: \u201cYou have insufficient permissions for "
                        "this operation.\u201d")},
        {TranscriptionError::serviceError(403, QStringLiteral("Country, region, or territory not supported"),
                                          {RefusalKind::requestRefused, false, std::nullopt, true}),
         QStringLiteral("OpenAI does not take requests from your country or region (HTTP\u00a0403). If you connect "
                        "through a VPN or proxy, choose another country there. Speech can also be recognised on "
                        "this computer, without OpenAI: Settings\u00a0\u2192 Speech\u00a0recognition. "
                        "OpenAI\u00a0said: \u201cCountry, region, or territory not supported\u201d")},
        {TranscriptionError::serviceError(429, QStringLiteral("50% of %1 used")),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again a little later. OpenAI\u00a0said: "
                        "\u201c50% of %1 used\u201d")},
        {TranscriptionError::serviceError(429, QString(), {RefusalKind::other, false, std::chrono::seconds(20)}),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again in 20\u00a0s.")},
        {TranscriptionError::serviceError(429, QString(), {RefusalKind::other, false, std::chrono::seconds(0)}),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again in 1\u00a0s.")},
        {TranscriptionError::serviceError(429, QString(), {RefusalKind::other, false, std::chrono::seconds(119)}),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again in 119\u00a0s.")},
        {TranscriptionError::serviceError(429, QString(), {RefusalKind::other, false, std::chrono::seconds(121)}),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again in 3\u00a0min.")},
        {TranscriptionError::serviceError(429, QString(), {RefusalKind::other, false, std::chrono::seconds(7200)}),
         QStringLiteral("Too many requests to OpenAI (HTTP\u00a0429). Try again in 2\u00a0h.")},
        {TranscriptionError::serviceError(429, QStringLiteral("You exceeded your current quota."),
                                          {RefusalKind::other, true, std::chrono::seconds(20)}),
         QStringLiteral(
             "OpenAI refused the request: your account\u2019s usage limit has been reached "
             "(HTTP\u00a0429). Try again later, or check your plan and billing with OpenAI. OpenAI\u00a0said: "
             "\u201cYou exceeded your current quota.\u201d")},
        {TranscriptionError::serviceError(502, QStringLiteral("502 Bad Gateway"),
                                          {RefusalKind::answeredInPlace, false, std::nullopt}),
         QStringLiteral("A proxy or another network device answered in OpenAI\u2019s place (HTTP\u00a0502). Check "
                        "your network or proxy. Page title: \u201c502 Bad Gateway\u201d")},
        // A proxy's refusal page says nothing of the key.
        {TranscriptionError::serviceError(403, QStringLiteral("403 Forbidden"),
                                          {RefusalKind::answeredInPlace, false, std::nullopt}),
         QStringLiteral("A proxy or another network device answered in OpenAI\u2019s place (HTTP\u00a0403). Check "
                        "your network or proxy. Page title: \u201c403 Forbidden\u201d")},
        {TranscriptionError::serviceError(307, QString()),
         QStringLiteral("The server at the OpenAI address answered with a redirect (HTTP\u00a0307). The app does not "
                        "follow it, so that the key goes to no other address. Check your network or proxy.")},
        {TranscriptionError::serviceError(400, QString()),
         QStringLiteral("OpenAI refused the request (HTTP\u00a0400). Try again; if it keeps happening, report the "
                        "problem.")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.error.localizedDescription(), row.description) << row.error.localizedDescription().toStdString();
    EXPECT_TRUE(TranscriptionError::serviceError(500, {}).isServerError());
    EXPECT_FALSE(TranscriptionError::serviceError(429, {}).isServerError());
    EXPECT_FALSE(TranscriptionError::networkError({}).isServerError());
    EXPECT_EQ(TranscriptionError::networkError(QStringLiteral("x")).message(), QStringLiteral("x"));
    EXPECT_NE(TranscriptionError::networkError(QStringLiteral("x")),
              TranscriptionError::networkError(QStringLiteral("y")));
}

// A failure is worded in the interface language; the service's own message
// stays as it came.
// A wait is told in seconds below two minutes, in minutes rounded up below
// an hour, then in hours rounded up: each unit's edges, from both sides.
TEST(TranscriptionError, AWaitIsToldInTheUnitOfItsSize)
{
    using Unit = WaitText::Unit;
    const struct {
        qint64 seconds;
        Unit unit;
        qint64 count;
    } rows[] = {
        {0, Unit::seconds, 1},   {1, Unit::seconds, 1},     {119, Unit::seconds, 119}, {120, Unit::minutes, 2},
        {121, Unit::minutes, 3}, {3540, Unit::minutes, 59}, {3541, Unit::hours, 1},    {3600, Unit::hours, 1},
        {3601, Unit::hours, 2},  {7200, Unit::hours, 2},    {7201, Unit::hours, 3},    {86400, Unit::hours, 24},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        const WaitText wait = waitText(std::chrono::seconds(row.seconds));
        EXPECT_EQ(wait.unit, row.unit);
        EXPECT_EQ(wait.count, row.count);
    }
}

TEST(TranscriptionError, DescribesEachCaseInTheInterfaceLanguage)
{
    // The notice's sentence is all in the interface language; the
    // service's own words follow it only where the detail is shown.
    const TranscriptionError server = TranscriptionError::serviceError(500, QStringLiteral("The server had an error."));
    EXPECT_EQ(server.summary(InterfaceLanguage::ukrainian),
              QStringLiteral("Збій на боці OpenAI (HTTP\u00a0500). Спробуйте ще раз через хвилину."));
    EXPECT_EQ(server.description(InterfaceLanguage::ukrainian),
              QStringLiteral(
                  "Збій на боці OpenAI (HTTP\u00a0500). Спробуйте ще раз через хвилину. Відповідь\u00a0OpenAI: "
                  "«The server had an error.»"));
    EXPECT_EQ(server.description(InterfaceLanguage::russian),
              QStringLiteral(
                  "Сбой на стороне OpenAI (HTTP\u00a0500). Попробуйте ещё раз через минуту. Ответ\u00a0OpenAI: "
                  "«The server had an error.»"));
    EXPECT_EQ(TranscriptionError::serviceError(401, QString(), {RefusalKind::keyRejected, false, std::nullopt})
                  .summary(InterfaceLanguage::russian),
              QStringLiteral("OpenAI не принял ваш ключ (HTTP\u00a0401). Проверьте его в разделе "
                             "«Настройки\u00a0\u2192 Распознавание\u00a0речи»."));
    EXPECT_TRUE(TranscriptionError::serviceError(401, QString(), {RefusalKind::keyRejected, false, std::nullopt})
                    .isKeyRefused());
    EXPECT_FALSE(TranscriptionError::serviceError(403, QStringLiteral("Country, region, or territory not supported"),
                                                  {RefusalKind::requestRefused, false, std::nullopt})
                     .isKeyRefused())
        << "OpenAI refusing a region sends no one to mend the key";
    EXPECT_FALSE(TranscriptionError::serviceError(429, QString()).isKeyRefused());
    EXPECT_FALSE(TranscriptionError::serviceError(403, QStringLiteral("403 Forbidden"),
                                                  {RefusalKind::answeredInPlace, false, std::nullopt})
                     .isKeyRefused())
        << "a proxy's page sends no one to mend the key";
    const TranscriptionError hours = TranscriptionError::serviceError(429, QString(),
                                                                      {RefusalKind::other, false,
                                                                       std::chrono::seconds(7200)});
    EXPECT_EQ(hours.summary(InterfaceLanguage::russian),
              QStringLiteral("Слишком много запросов к OpenAI (HTTP\u00a0429). Попробуйте ещё раз через 2\u00a0ч."));
    EXPECT_EQ(hours.summary(InterfaceLanguage::ukrainian),
              QStringLiteral("Забагато запитів до OpenAI (HTTP\u00a0429). Спробуйте ще раз через 2\u00a0год."));
    EXPECT_EQ(TranscriptionError::noAPIKey().description(InterfaceLanguage::ukrainian),
              QStringLiteral("Немає ключа OpenAI. Додайте його в налаштуваннях."));
    EXPECT_EQ(TranscriptionError::networkError(QStringLiteral("%2")).description(InterfaceLanguage::russian),
              QStringLiteral("Ошибка сети: %2"));
}

// A text that stays on screen (a history card's) keeps no countdown: the
// wait's wording gives the plain one, with the same arguments.
TEST(TranscriptionError, ALastingTextTellsAWaitWithoutACountdown)
{
    for (const int seconds : {20, 600, 7200}) {
        const TranscriptionError error = TranscriptionError::serviceError(429, QString(),
                                                                          {RefusalKind::other, false,
                                                                           std::chrono::seconds(seconds)});
        for (const InterfaceLanguage language :
             {InterfaceLanguage::russian, InterfaceLanguage::ukrainian, InterfaceLanguage::english}) {
            EXPECT_EQ(localizedText(lastingLocalizationKey(error.localizationKey()), error.localizationArguments(),
                                    language),
                      TranscriptionError::serviceError(429, QString()).summary(language))
                << seconds << " s in " << rawValue(language).toStdString();
        }
    }
    EXPECT_EQ(lastingLocalizationKey(QStringLiteral("transcription.error.server")),
              QStringLiteral("transcription.error.server"));
}

} // namespace
