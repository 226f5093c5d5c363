// SPDX-License-Identifier: MIT
// A dictation whose transcription request got no whole answer, and an AI fix
// whose correction request got none: the notice names what happened, in the
// interface language, with what to do; the network layer's own words never
// stand on the screen.
#include "capture/OpenAIWhisperService.h"
#include "core/Localizer.h"
#include "dictation/AppDictationServices.h"
#include "processing/LLMCorrector.h"
#include "support/RawAnswerServer.h"
#include "support/TestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace qrv::test;

TEST(TransportFailureNotice, NamesWhatKeptTheTranscriptAwayInTheInterfaceLanguage)
{
    const QString audio = testTempDir() + QStringLiteral("/short.wav");
    {
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(44 + 32000, '\0'));
    }
    for (const TransportFailureCase& row :
         transportFailureCases("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n\r\nhello")) {
        SCOPED_TRACE(row.name);
        RawAnswerServer server(row.answer);
        const OpenAIPointedAt pointed(server, row.route);
        OpenAIWhisperService service([] { return QStringLiteral("sk-test-notice-0a1b2c3d"); });
        QObject context;
        std::optional<TextOutcome> outcome;
        AppDictationServices::recognizeWith(&service, audio, QStringLiteral("en"), std::nullopt, &context,
                                            [&](const TextOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(outcome->text.has_value()) << "no failure";
        const ServiceFailure& failure = outcome->failure;
        EXPECT_FALSE(failure.cancelled);
        EXPECT_EQ(failure.localizationKey, QString::fromLatin1(row.key)) << failure.description.toStdString();
        EXPECT_TRUE(failure.localizationArguments.isEmpty()) << "no words of the network layer on the screen";
        for (InterfaceLanguage language : kAllInterfaceLanguages)
            EXPECT_FALSE(localizedString(failure.localizationKey, language).isEmpty());
    }
}

// The AI fix of a history item whose request to OpenAI failed: its failure
// is named as a recognition's is, by the transport's sentence or by OpenAI's
// refusal, never by the corrector's English words.
TEST(TransportFailureNotice, TheAIFixNamesWhatKeptTheCorrectionAway)
{
    struct Row {
        std::string name;
        QByteArray answer;
        OpenAIPointedAt::Route route;
        QString key;
        QStringList arguments;
    };
    std::vector<Row> rows;
    for (const TransportFailureCase& row : transportFailureCases(
             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n{\"choices\":[")) {
        rows.push_back({row.name, row.answer, row.route, QString::fromLatin1(row.key), {}});
    }
    const auto refusal = [](int status, const char* reason, const QByteArray& body) {
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
               + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
               + body;
    };
    rows.push_back({"too many requests",
                    refusal(429, "Too Many Requests",
                            R"({"error":{"message":"Rate limit reached","type":"requests",)"
                            R"("code":"rate_limit_exceeded"}})"),
                    OpenAIPointedAt::Route::direct,
                    QStringLiteral("transcription.error.rate_limited"),
                    {QStringLiteral("429")}});
    rows.push_back({"a region OpenAI does not serve",
                    refusal(403, "Forbidden",
                            R"({"error":{"code":"unsupported_country_region_territory","message":"Country, region, )"
                            R"(or territory not supported","param":null,"type":"request_forbidden"}})"),
                    OpenAIPointedAt::Route::direct,
                    QStringLiteral("transcription.error.region_refused"),
                    {QStringLiteral("403")}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawAnswerServer server(row.answer);
        const OpenAIPointedAt pointed(server, row.route);
        LLMCorrector corrector([] { return QStringLiteral("sk-test-notice-0a1b2c3d"); });
        QObject context;
        std::optional<TextOutcome> outcome;
        AppDictationServices::complete(corrector.correct(QStringLiteral("words"), QStringLiteral("Fix it."),
                                                         LLMCorrector::kAIFixMaxTokens, LLMCorrector::kTimeout),
                                       &context, [&](const TextOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(outcome->text.has_value()) << "no failure";
        const ServiceFailure& failure = outcome->failure;
        EXPECT_FALSE(failure.cancelled);
        EXPECT_EQ(failure.analyticsType, QStringLiteral("CorrectionError"));
        EXPECT_EQ(failure.localizationKey, row.key) << failure.description.toStdString();
        EXPECT_EQ(failure.localizationArguments, row.arguments);
        for (InterfaceLanguage language : kAllInterfaceLanguages) {
            EXPECT_NE(failure.text(language), failure.description) << "the corrector's English is not shown";
            EXPECT_FALSE(failure.text(language).contains(QLatin1Char('%')));
        }
    }
}
