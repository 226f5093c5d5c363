// SPDX-License-Identifier: MIT
// A dictation whose transcription request got no whole answer: the notice
// names what happened, in the interface language, with what to do; the
// network layer's own words never stand on the screen.
#include "capture/OpenAIWhisperService.h"
#include "core/Localizer.h"
#include "dictation/AppDictationServices.h"
#include "support/RawAnswerServer.h"
#include "support/TestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace qrv::test;
using Route = OpenAIPointedAt::Route;

TEST(TransportFailureNotice, NamesWhatKeptTheTranscriptAwayInTheInterfaceLanguage)
{
    struct Row {
        const char* name;
        QByteArray answer;
        Route route;
        const char* key;
    };
    const Row rows[] = {
        {"a transcript cut off on the way",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n\r\nhello", Route::direct,
         "transcription.error.cut_off"},
        {"closed without an answer", "", Route::direct, "network.failure.closed_without_answer"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", Route::direct, "network.failure.not_http"},
        {"a proxy asking for a password",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 0\r\n\r\n",
         Route::throughProxy, "network.failure.proxy_password"},
        {"a proxy refusing", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", Route::throughProxy,
         "network.failure.proxy_refused"},
    };
    const QString audio = testTempDir() + QStringLiteral("/short.wav");
    {
        QFile file(audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(44 + 32000, '\0'));
    }
    for (const Row& row : rows) {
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
