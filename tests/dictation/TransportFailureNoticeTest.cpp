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
