// SPDX-License-Identifier: MIT
// A dictation whose transcription request got no whole answer: the notice
// names what happened, in the interface language, with what to do; the
// network layer's own words never stand on the screen.
#include "capture/OpenAIWhisperService.h"
#include "core/Localizer.h"
#include "dictation/AppDictationServices.h"
#include "support/OpenAIBaseUrl.h"
#include "support/RawAnswerServer.h"
#include "support/TestUtil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace qrv;
using namespace qrv::test;

TEST(TransportFailureNotice, NamesWhatKeptTheTranscriptAwayInTheInterfaceLanguage)
{
    struct Row {
        const char* name;
        QByteArray answer;
        bool throughProxy;
        const char* key;
    };
    const Row rows[] = {
        {"a transcript cut off on the way",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n\r\nhello", false,
         "transcription.error.cut_off"},
        {"closed without an answer", "", false, "network.failure.closed_without_answer"},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n", false, "network.failure.not_http"},
        {"a proxy asking for a password",
         "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
         "Content-Length: 0\r\n\r\n",
         true, "network.failure.proxy_password"},
        {"a proxy refusing", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", true,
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
        const QByteArray proxyBefore = qgetenv("https_proxy");
        std::unique_ptr<OpenAIBaseUrl> base;
        if (row.throughProxy) {
            // A name under "localhost" goes through the proxy, and nothing
            // leaves this machine.
            qputenv("https_proxy", server.address().toLatin1());
            base = std::make_unique<OpenAIBaseUrl>(QStringLiteral("https://api.openai.localhost"));
        } else {
            base = std::make_unique<OpenAIBaseUrl>(server.address());
        }
        OpenAIWhisperService service([] { return QStringLiteral("sk-test-notice-0a1b2c3d"); });
        QObject context;
        std::optional<TextOutcome> outcome;
        AppDictationServices::recognizeWith(&service, audio, QStringLiteral("en"), std::nullopt, &context,
                                            [&](const TextOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        qputenv("https_proxy", proxyBefore);
        ASSERT_FALSE(outcome->text.has_value()) << "no failure";
        const ServiceFailure& failure = outcome->failure;
        EXPECT_FALSE(failure.cancelled);
        EXPECT_EQ(failure.localizationKey, QString::fromLatin1(row.key)) << failure.description.toStdString();
        EXPECT_TRUE(failure.localizationArguments.isEmpty()) << "no words of the network layer on the screen";
        for (InterfaceLanguage language : kAllInterfaceLanguages)
            EXPECT_FALSE(localizedString(failure.localizationKey, language).isEmpty());
    }
}
