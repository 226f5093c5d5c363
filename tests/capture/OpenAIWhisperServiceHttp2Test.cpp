// SPDX-License-Identifier: MIT
// Cloud recognition over HTTP/2 (TLS, ALPN "h2"), the way the API is reached:
// recordings sent whole on one kept connection, and answers that refuse,
// break off or never come.
#include "capture/NetworkTransportError.h"
#include "capture/OpenAIWhisperService.h"
#include "capture/TranscriptionOutcome.h"
#include "core/TranscriptionError.h"
#include "support/Http2Server.h"
#include "support/OpenAIBaseUrl.h"
#include "support/TestCertificates.h"
#include "support/TestUtil.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <variant>

using namespace qrv;
using namespace qrv::test;
using namespace std::chrono_literals;

namespace {

const QString kStoredKey = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");

// A recording of `bytes` in the test's folder, bytes that show a piece lost
// or moved.
QByteArray writeTestRecording(const QString& path, qint64 bytes)
{
    QByteArray content(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < bytes; ++i)
        content[i] = char((i * 131 + i / 4099) & 0xff);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != bytes)
        return {};
    return content;
}

void expectTheTranscript(const TranscriptionOutcome& outcome)
{
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << describe(outcome).toStdString();
    EXPECT_EQ(std::get<QString>(outcome), QStringLiteral("the transcript"));
}

} // namespace

// Two recordings of 2 MB in a row: both transcribed, each arrived whole as
// the form's file, and both went over one kept connection that speaks HTTP/2.
TEST(OpenAIWhisperServiceHttp2, TwoTranscriptionsInARowGoWholeOverOneConnection)
{
    Http2Server server;
    ASSERT_TRUE(server.isRunning());
    TrustedCertificate trusted(server.certificatePath());
    OpenAIBaseUrl base(server.baseUrl());
    const QString path = testTempDir() + QStringLiteral("/take.wav");
    const QByteArray recording = writeTestRecording(path, 2 * 1024 * 1024 + 3);
    ASSERT_FALSE(recording.isEmpty());

    OpenAIWhisperService service([] { return kStoredKey; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_FATAL_FAILURE(expectTheTranscript(outcomeOf(service.transcribe(path, QStringLiteral("en"), {}))));
        const QJsonObject stats = server.stats();
        EXPECT_TRUE(stats.value(QLatin1String("multipartOk")).toBool());
        EXPECT_EQ(stats.value(QLatin1String("lastFileBytes")).toInteger(), recording.size());
        EXPECT_EQ(stats.value(QLatin1String("lastFileSha256")).toString().toLatin1(),
                  QCryptographicHash::hash(recording, QCryptographicHash::Sha256).toHex());
    }
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.protocols(), QStringList{QStringLiteral("h2")});
    EXPECT_EQ(server.refusedConnections(), 0);
}

// The API's server ends the kept connection as the second recording comes:
// with word that it took nothing past the first (GOAWAY), or without a word
// before it took the recording's body, the recording is sent again on a new
// connection, whole, and transcribed; without a word once it took the
// recording whole, it may have transcribed (and billed) it, so it is not sent
// again and the transcription fails as a connection closed without an answer.
TEST(OpenAIWhisperServiceHttp2, ARecordingGoesAgainOnlyWhereTheServerCannotHaveTakenIt)
{
    struct Row {
        const char* name;
        const char* prefix;
        bool sentAgain;
        // Requests the server began to answer.
        int requests;
    };
    const Row rows[] = {
        {"closed with word that it was not taken", "/closesecond", true, 3},
        {"dropped before its body was taken", "/dropunread", true, 2},
        {"dropped once it was taken whole", "/dropsecond", false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Http2Server server;
        ASSERT_TRUE(server.isRunning());
        TrustedCertificate trusted(server.certificatePath());
        OpenAIBaseUrl base(server.baseUrl(QString::fromLatin1(row.prefix)));
        const QString path = testTempDir() + QStringLiteral("/again.wav");
        const QByteArray recording = writeTestRecording(path, 2 * 1024 * 1024 + 1);
        ASSERT_FALSE(recording.isEmpty());

        OpenAIWhisperService service([] { return kStoredKey; });
        ASSERT_NO_FATAL_FAILURE(expectTheTranscript(outcomeOf(service.transcribe(path, std::nullopt, {}))));
        const TranscriptionOutcome second = outcomeOf(service.transcribe(path, std::nullopt, {}));
        if (row.sentAgain) {
            ASSERT_NO_FATAL_FAILURE(expectTheTranscript(second));
            const QJsonObject stats = server.stats();
            EXPECT_TRUE(stats.value(QLatin1String("multipartOk")).toBool());
            EXPECT_EQ(stats.value(QLatin1String("lastFileSha256")).toString().toLatin1(),
                      QCryptographicHash::hash(recording, QCryptographicHash::Sha256).toHex());
        } else {
            ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(second)) << describe(second).toStdString();
            EXPECT_EQ(std::get<NetworkTransportError>(second).failure, NetworkFailure::closedWithoutAnswer);
        }
        const auto requests = [&] { return server.stats().value(QLatin1String("requests")).toInt(); };
        ASSERT_TRUE(waitUntil([&] { return requests() >= row.requests; }));
        EXPECT_EQ(requests(), row.requests);
    }
}

// Answers that are no transcript, one after the other on the kept
// connection: a 401 of 100 MB ends at its cap as the refusal it is, a stream
// reset mid-answer and an answer that never comes as failures without an
// answer. The connection then carries the next recording, and the refusal's
// stream was ended far short of its body.
TEST(OpenAIWhisperServiceHttp2, AnAnswerThatIsNoTranscriptEndsAsItsFailure)
{
    struct Row {
        const char* name;
        const char* prefix;
        // A refusal's status; 0 for a failure without an answer.
        int status;
        NetworkFailure failure;
        std::chrono::milliseconds stallLimit = OpenAIWhisperService::kRequestTimeout;
    };
    const Row rows[] = {
        {"a refusal of 100 MB", "/huge401", 401, NetworkFailure::none},
        {"a stream reset mid-answer", "/reset", 0, NetworkFailure::closedEarly},
        {"an answer that never comes", "/stall", 0, NetworkFailure::timedOut, 500ms},
    };
    Http2Server server;
    ASSERT_TRUE(server.isRunning());
    TrustedCertificate trusted(server.certificatePath());
    const QString path = testTempDir() + QStringLiteral("/short.wav");
    ASSERT_FALSE(writeTestRecording(path, 64 * 1024).isEmpty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OpenAIWhisperService service([] { return kStoredKey; }, row.stallLimit);
        OpenAIBaseUrl base(server.baseUrl(QString::fromLatin1(row.prefix)));
        const TranscriptionOutcome outcome = outcomeOf(service.transcribe(path, std::nullopt, std::nullopt));
        if (row.status != 0) {
            ASSERT_TRUE(std::holds_alternative<TranscriptionError>(outcome)) << describe(outcome).toStdString();
            const auto& error = std::get<TranscriptionError>(outcome);
            EXPECT_EQ(error.kind(), TranscriptionError::Kind::serviceError);
            EXPECT_EQ(error.httpStatus(), row.status);
            EXPECT_FALSE(error.isKeyRefused()) << "a refusal not read whole is not OpenAI's word on the key";
        } else {
            ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(outcome)) << describe(outcome).toStdString();
            const auto& error = std::get<NetworkTransportError>(outcome);
            EXPECT_EQ(error.failure, row.failure) << error.message.toStdString();
            EXPECT_EQ(error.timedOut, row.failure == NetworkFailure::timedOut);
        }
    }

    OpenAIBaseUrl base(server.baseUrl());
    OpenAIWhisperService service([] { return kStoredKey; });
    ASSERT_NO_FATAL_FAILURE(expectTheTranscript(outcomeOf(service.transcribe(path, std::nullopt, std::nullopt))));
    ASSERT_TRUE(waitUntil([&] { return server.stats().value(QLatin1String("hugeEnded")).toBool(); }));
    // The refusal's cap, the connection's buffers and the reset's way back.
    EXPECT_LT(server.stats().value(QLatin1String("hugeSent")).toInteger(), 8 * 1024 * 1024);
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.refusedConnections(), 0);
}
