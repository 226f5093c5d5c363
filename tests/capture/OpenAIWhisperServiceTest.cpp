// SPDX-License-Identifier: MIT
// Cloud recognition against local HTTP servers: the request body byte for
// byte, and every kind of answer (and non-answer) the service can get.
#include "capture/OpenAIWhisperService.h"
#include "capture/NetworkTransportError.h"
#include "capture/TranscriptionOutcome.h"
#include "core/NetworkFailureText.h"
#include "core/TranscriptionError.h"
#include "support/HandlerGate.h"
#include "support/LocalHttpServer.h"
#include "support/OpenAIRefusals.h"
#include "support/PasswordProxy.h"
#include "support/ScopedVariable.h"
#include "support/TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

using namespace qrv;
using namespace qrv::test;

namespace {

const QString kKey = QStringLiteral("sk-test-4f1c9a0b7e2d44c1a9f3");

using Outcome = TranscriptionOutcome;

QString writeFile(const QString& name, const QByteArray& content)
{
    const QString path = testTempDir() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// Every log line the process writes while it lives.
class LogCapture {
public:
    LogCapture()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QString all() { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        s_lines << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

class BaseUrlOverride {
public:
    explicit BaseUrlOverride(const QString& url) { qputenv("QRV_OPENAI_BASE_URL", url.toUtf8()); }
    ~BaseUrlOverride() { qunsetenv("QRV_OPENAI_BASE_URL"); }
};

// A bare HTTP/1.1 server that keeps each request exactly as it came off the
// socket, so the multipart body can be compared byte for byte.
class RawCaptureServer {
public:
    struct Request {
        QByteArray requestLine;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    RawCaptureServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
                    if (headerEnd < 0)
                        return;
                    Request request;
                    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
                    request.requestLine = lines.first().trimmed();
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                               lines[i].mid(colon + 1).trimmed());
                    }
                    const qsizetype length = request.headers.value("content-length").toLongLong();
                    if (buffer->size() < headerEnd + 4 + length)
                        return;
                    request.body = buffer->mid(headerEnd + 4, length);
                    requests.push_back(request);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n"
                                  "Connection: close\r\n\r\n  ok \n\n");
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    std::vector<Request> requests;

private:
    QTcpServer m_server;
};

// The boundary a form's Content-Type names when it is a UUID in its
// upper-case 36-character form; "" otherwise.
QByteArray boundaryOf(const QByteArray& contentType)
{
    static const QRegularExpression form(QStringLiteral(
        "^multipart/form-data; boundary=([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QByteArray textPart(const QByteArray& boundary, const QByteArray& name, const QByteArray& value)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

struct BodyCase {
    const char* name;
    const char* fileName;
    std::optional<QString> language;
    std::optional<QString> prompt;
    const char* mediaType;
};

class MultipartBody : public ::testing::TestWithParam<BodyCase> {};

} // namespace

TEST_P(MultipartBody, IsSentExactlyAsTheApiExpectsIt)
{
    const BodyCase c = GetParam();
    RawCaptureServer server;
    BaseUrlOverride base(server.baseUrl());
    QByteArray audio;
    for (int i = 0; i < 70000; ++i)
        audio.append(char(i * 7 + 3)); // every byte value, CR and LF included
    const QString path = writeFile(QString::fromUtf8(c.fileName), audio);

    OpenAIWhisperService service([] { return kKey; });
    const Outcome outcome = outcomeOf(service.transcribe(path, c.language, c.prompt));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << describe(outcome).toStdString();
    EXPECT_EQ(std::get<QString>(outcome), QStringLiteral("ok")) << "the answer is trimmed";

    ASSERT_EQ(server.requests.size(), 1u);
    const auto& request = server.requests.front();
    EXPECT_EQ(request.requestLine, "POST /v1/audio/transcriptions HTTP/1.1");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + kKey.toUtf8());
    const QByteArray b = boundaryOf(request.headers.value("content-type"));
    ASSERT_FALSE(b.isEmpty()) << request.headers.value("content-type").constData();
    EXPECT_EQ(request.headers.value("content-length").toLongLong(), request.body.size());

    QByteArray expected = textPart(b, "model", "whisper-1");
    if (c.language)
        expected += textPart(b, "language", c.language->toUtf8());
    if (c.prompt && !c.prompt->isEmpty())
        expected += textPart(b, "prompt", c.prompt->toUtf8());
    expected += textPart(b, "response_format", "text");
    expected += "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + QByteArray(c.fileName)
                + "\"\r\nContent-Type: " + c.mediaType + "\r\n\r\n" + audio + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(request.body.size(), expected.size());
    EXPECT_TRUE(request.body == expected) << "sent:\n"
                                          << request.body.left(600).constData() << "\nexpected:\n"
                                          << expected.left(600).constData();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, MultipartBody,
    ::testing::Values(
        BodyCase{"NoLanguageAndNoPromptSendModelFormatAndFileOnly", "rec.wav", std::nullopt, std::nullopt, "audio/wav"},
        BodyCase{"AnEmptyLanguageIsStillSentAndAnEmptyPromptIsNot", "rec.wav", QString(""), QString(""), "audio/wav"},
        BodyCase{"LanguageAndPromptGoBetweenModelAndFormatUnescaped", "rec.wav", QString("uk"),
                 QString("Терміни: \"README.md\", git rebase"), "audio/wav"},
        BodyCase{"AnUpperCaseWavExtensionIsStillWav", "REC.WAV", QString("en"), std::nullopt, "audio/wav"},
        BodyCase{"ASliceIsSentAsM4a", "Quorvellantis-slice.m4a", QString("ru"), std::nullopt, "audio/m4a"},
        BodyCase{"AFileWithoutExtensionIsSentAsM4a", "recording", std::nullopt, QString("hi"), "audio/m4a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAIWhisperService, EveryRequestHasANewUpperCaseUuidAsItsBoundary)
{
    RawCaptureServer server;
    BaseUrlOverride base(server.baseUrl());
    const QString path = writeFile(QStringLiteral("twice.wav"), QByteArray(100, 'x'));
    OpenAIWhisperService service([] { return kKey; });
    outcomeOf(service.transcribe(path, std::nullopt, std::nullopt));
    outcomeOf(service.transcribe(path, std::nullopt, std::nullopt));
    ASSERT_EQ(server.requests.size(), 2u);
    const QByteArray first = boundaryOf(server.requests[0].headers.value("content-type"));
    const QByteArray second = boundaryOf(server.requests[1].headers.value("content-type"));
    EXPECT_FALSE(first.isEmpty()) << server.requests[0].headers.value("content-type").constData();
    EXPECT_FALSE(second.isEmpty()) << server.requests[1].headers.value("content-type").constData();
    EXPECT_NE(first, second);
}

namespace {

struct AnswerCase {
    const char* name;
    int status;
    QByteArray body;
    Outcome expected;
    // Headers of the answer beyond its type.
    std::vector<std::pair<std::string, std::string>> headers = {};
    const char* contentType = "application/json";
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

const QByteArray kRateLimitJson =
    "{\n    \"error\": {\n        \"message\": \"Rate limit reached for requests\",\n        \"type\": "
    "\"requests\",\n        \"param\": null,\n        \"code\": \"rate_limit_exceeded\"\n    }\n}\n";

} // namespace

TEST_P(Answers, AreMappedToTextOrTheirError)
{
    const AnswerCase c = GetParam();
    LocalHttpServer server;
    std::mutex mutex;
    std::string authorization;
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            authorization = request.get_header_value("Authorization");
        }
        response.status = c.status;
        for (const auto& [name, value] : c.headers)
            response.set_header(name, value);
        response.set_content(c.body.toStdString(), c.contentType);
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    LogCapture logs;
    const QString path = writeFile(QStringLiteral("answer.wav"), QByteArray(3200, '\0'));

    OpenAIWhisperService service([] { return kKey; });
    const Outcome outcome = outcomeOf(service.transcribe(path, QStringLiteral("en"), std::nullopt));
    EXPECT_TRUE(outcome.index() == c.expected.index() && describe(outcome) == describe(c.expected))
        << "got " << describe(outcome).toStdString() << ", expected " << describe(c.expected).toStdString();
    if (const auto* error = std::get_if<TranscriptionError>(&outcome)) {
        const auto* expected = std::get_if<TranscriptionError>(&c.expected);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(error->serviceAnswer(), expected->serviceAnswer())
            << "refusal " << int(error->serviceAnswer().refusal) << ", quota " << error->serviceAnswer().quotaExhausted
            << ", wait " << (error->serviceAnswer().retryAfter ? error->serviceAnswer().retryAfter->count() : -1);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(authorization, "Bearer " + kKey.toStdString());
    }
    EXPECT_FALSE(describe(outcome).contains(kKey));
    EXPECT_FALSE(logs.all().contains(kKey));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Answers,
    ::testing::Values(
        AnswerCase{"TextIsTrimmed", 200, "  Привіт, світ \n", QString("Привіт, світ")},
        AnswerCase{"AnEmptyAnswerIsAnEmptyText", 200, " \n", QString("")},
        AnswerCase{"A2xxBodyThatIsNotUtf8IsAnErrorThatSaysSo", 201, QByteArray("\xff\xfe\x80", 3),
                   TranscriptionError::answerNotText(201)},
        AnswerCase{"AKeyEchoedInTheTranscriptIsRedacted", 200, "you said sk-test-4f1c9a0b7e2d44c1a9f3",
                   QString("you said <redacted>")},
        AnswerCase{"ARateLimitCarriesItsMessage", 429, kRateLimitJson,
                   TranscriptionError::serviceError(429, QStringLiteral("Rate limit reached for requests"))},
        AnswerCase{"ARateLimitCarriesTheWaitItAskedFor",
                   429,
                   kRateLimitJson,
                   TranscriptionError::serviceError(429, QStringLiteral("Rate limit reached for requests"),
                                                    {RefusalKind::other, false, std::chrono::seconds(20)}),
                   {{"Retry-After", "20"}}},
        AnswerCase{"AWaitGivenAsADateCountsFromTheAnswersOwnDate",
                   429,
                   kRateLimitJson,
                   TranscriptionError::serviceError(429, QStringLiteral("Rate limit reached for requests"),
                                                    {RefusalKind::other, false, std::chrono::seconds(90)}),
                   {{"Date", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"Retry-After", "Wed, 21 Oct 2015 07:29:30 GMT"}}},
        AnswerCase{"AWaitThatIsNeitherANumberNorADateIsNone",
                   429,
                   kRateLimitJson,
                   TranscriptionError::serviceError(429, QStringLiteral("Rate limit reached for requests")),
                   {{"Retry-After", "soon"}}},
        AnswerCase{"AnExhaustedQuotaIsNotARateLimit",
                   429,
                   "{\"error\": {\"message\": \"You exceeded your current quota, please check your plan and billing "
                   "details.\", \"type\": \"insufficient_quota\", \"param\": null, \"code\": \"insufficient_quota\"}}",
                   TranscriptionError::serviceError(
                       429,
                       QStringLiteral("You exceeded your current quota, please check your plan and billing details."),
                       {RefusalKind::other, true, std::chrono::seconds(20)}),
                   {{"Retry-After", "20"}}},
        AnswerCase{"AServerErrorInPlainTextIsAServerErrorWithoutWords", 500, "Internal Server Error",
                   TranscriptionError::serviceError(500, QString())},
        AnswerCase{"AServerErrorCarriesTheMessageOutOfItsJson", 500,
                   "{\"error\": {\"message\": \"The server had an error while processing your request.\", "
                   "\"type\": \"server_error\"}}",
                   TranscriptionError::serviceError(
                       500, QStringLiteral("The server had an error while processing your request."))},
        // A page is a proxy's or another device's, never OpenAI's answer.
        AnswerCase{"AProxysPageGivesItsTitleNeverItsMarkup", 502,
                   "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
                   TranscriptionError::serviceError(502, QStringLiteral("502 Bad Gateway"),
                                                    {RefusalKind::answeredInPlace, false, std::nullopt})},
        AnswerCase{"APageWithoutATitleGivesNoWords", 400, "<html>bad</html>\n",
                   TranscriptionError::serviceError(400, QString(),
                                                    {RefusalKind::answeredInPlace, false, std::nullopt})},
        AnswerCase{"ARateLimitPageIsStillAPage",
                   429,
                   "<!DOCTYPE html><html><head><title>Too Many Requests</title></head></html>",
                   TranscriptionError::serviceError(429, QStringLiteral("Too Many Requests"),
                                                    {RefusalKind::answeredInPlace, false, std::chrono::seconds(5)}),
                   {{"Retry-After", "5"}}},
        AnswerCase{"AnErrorBodyThatIsNotUtf8GivesNoWords", 502, QByteArray("\xc3\x28", 2),
                   TranscriptionError::serviceError(502, QString())},
        AnswerCase{"AnEchoedKeyOutsideTheServicesMessageIsNotShown", 400,
                   "{\"error\":\"bad key sk-test-4f1c9a0b7e2d44c1a9f3\"}",
                   TranscriptionError::serviceError(400, QString())},
        AnswerCase{"AMegabytePageWithABadGatewayIsAProxysNotOpenAIs",
                   502,
                   QByteArray::fromStdString(blockPage("502 Bad Gateway", 1024 * 1024)),
                   TranscriptionError::serviceError(502, QStringLiteral("502 Bad Gateway"),
                                                    {RefusalKind::answeredInPlace, false, std::nullopt}),
                   {},
                   "text/html"},
        AnswerCase{"AnEchoedAuthorizationHeaderIsNotShown", 400, "rejected header Authorization: Bearer tok.en/123\n",
                   TranscriptionError::serviceError(400, QString())},
        AnswerCase{"ARedirectIsARedirectNeverFollowed", 307, "", TranscriptionError::serviceError(307, QString())},
        AnswerCase{"ALongMessageWithControlCharactersIsCutAndCleaned", 500,
                   "{\"error\": {\"message\": \"Overloaded\\r\\n\\u001b[1m now\\u0007\\u0000 \\u202e"
                       + QByteArray(15000, 'w') + "\"}}",
                   TranscriptionError::serviceError(500, QStringLiteral("Overloaded [1m now ")
                                                             + QString(299 - 19, QLatin1Char('w')) + QChar(0x2026))},
        AnswerCase{"ARefusalTooLargeToReadIsStillToldByItsStatus", 500, QByteArray(10 * 1024 * 1024, 'x'),
                   TranscriptionError::serviceError(500, QString())},
        // Longer than an hour of fast speech in Cyrillic, still a text.
        AnswerCase{"ALongDictationIsTaken", 200, QString("слово ").repeated(30000).toUtf8(),
                   QString("слово ").repeated(30000).trimmed()},
        // What no recording holds: a proxy's or a broken endpoint's answer.
        AnswerCase{"AnAnswerJustOverWhatARecordingCanHoldIsRefused", 200,
                   QByteArray(OpenAIWhisperService::kMaxTranscriptBytes + 1, 'a'), TranscriptionError::answerTooLong()},
        AnswerCase{"ASevenMegabyteAnswerIsRefused", 200, QByteArray("word ").repeated(7 * 1024 * 1024 / 5),
                   TranscriptionError::answerTooLong()}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

class Refusals : public ::testing::TestWithParam<RefusalAnswer> {};

} // namespace

// Each refusal as it comes over the wire: the key is called refused (and the
// user sent to it) only on OpenAI's word that it is wrong; OpenAI's other
// refusals carry its words in the sentence; a refusal in any other shape came
// from something in OpenAI's place. Recognition never touches the key.
TEST_P(Refusals, AreToldByWhoseTheyAre)
{
    const RefusalAnswer& c = GetParam();
    LocalHttpServer server;
    server.server().Post("/v1/audio/transcriptions", [&c](const httplib::Request&, httplib::Response& response) {
        response.status = c.status;
        response.set_content(c.body, c.contentType);
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    const QString path = writeFile(QStringLiteral("refused.wav"), QByteArray(3200, '\0'));
    OpenAIWhisperService service([] { return kKey; });
    const Outcome outcome = outcomeOf(service.transcribe(path, QStringLiteral("en"), std::nullopt));
    const auto* error = std::get_if<TranscriptionError>(&outcome);
    ASSERT_NE(error, nullptr) << describe(outcome).toStdString();
    EXPECT_EQ(error->httpStatus(), c.status);
    EXPECT_EQ(error->serviceAnswer().refusal, c.kind);
    EXPECT_EQ(error->isKeyRefused(), c.deletesTheKey());
    EXPECT_EQ(error->message(), c.shown);
    switch (c.kind) {
    case RefusalKind::keyRejected:
        EXPECT_EQ(error->localizationKey(), QStringLiteral("transcription.error.key_refused"));
        EXPECT_EQ(error->detail(), c.shown);
        break;
    case RefusalKind::requestRefused: {
        // What to do in the interface language (a region's sentence of its
        // own); OpenAI's words are the detail, quoted after it.
        const QString key = c.isRegionRefusal() ? QStringLiteral("transcription.error.region_refused")
                                                : QStringLiteral("transcription.error.request_refused");
        EXPECT_EQ(error->serviceAnswer().regionRefused, c.isRegionRefusal());
        EXPECT_EQ(error->localizationKey(), key);
        EXPECT_EQ(error->localizationArguments(), QStringList({QString::number(c.status)}));
        EXPECT_EQ(error->detail(), c.shown);
        const QString russian = localizedText(key, {QString::number(c.status)}, InterfaceLanguage::russian);
        EXPECT_EQ(error->summary(InterfaceLanguage::russian), russian) << "the notice: no words of OpenAI's";
        EXPECT_EQ(error->description(InterfaceLanguage::russian),
                  russian + QStringLiteral(" Ответ\u00a0OpenAI: «") + c.shown + QStringLiteral("»"));
        EXPECT_EQ(appsEnglishIn(error->description(InterfaceLanguage::russian), c.shown), QString());
        break;
    }
    case RefusalKind::answeredInPlace:
    case RefusalKind::other:
        EXPECT_EQ(error->localizationKey(), QStringLiteral("transcription.error.proxy_page"));
        EXPECT_EQ(error->detailSource(), DetailSource::page);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, Refusals, ::testing::ValuesIn(refusalAnswers()), RefusalAnswerName());

TEST(OpenAIWhisperService, WithoutAKeyNothingIsReadOrSent)
{
    LocalHttpServer server;
    std::atomic<int> requests{0};
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request&, httplib::Response& response) {
        ++requests;
        response.set_content("x", "text/plain");
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    OpenAIWhisperService service([] { return QString(); });
    const Outcome missingFile = outcomeOf(service.transcribe(testTempDir() + QStringLiteral("/none.wav"), {}, {}));
    EXPECT_EQ(describe(missingFile), describe(TranscriptionError::noAPIKey()));

    OpenAIWhisperService keyed([] { return kKey; });
    const Outcome unreadable = outcomeOf(keyed.transcribe(testTempDir() + QStringLiteral("/none.wav"), {}, {}));
    EXPECT_EQ(describe(unreadable), describe(TranscriptionError::audioFileError()));
    EXPECT_EQ(requests.load(), 0);
}

TEST(OpenAIWhisperService, AKeyChangedInTheSettingsIsUsedByTheNextRequest)
{
    LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> seen;
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        seen.push_back(request.get_header_value("Authorization"));
        response.set_content("ok", "text/plain");
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    QString stored = QStringLiteral("first-key-123");
    OpenAIWhisperService service([&] { return stored; });
    const QString path = writeFile(QStringLiteral("keys.wav"), QByteArray(10, 'a'));
    outcomeOf(service.transcribe(path, {}, {}));
    stored = QStringLiteral(" second-key-456");
    outcomeOf(service.transcribe(path, {}, {}));
    std::lock_guard lock(mutex);
    // The key goes without the blank around it.
    EXPECT_EQ(seen, (std::vector<std::string>{"Bearer first-key-123", "Bearer second-key-456"}));
}

TEST(OpenAIWhisperService, NoAnswerIsATransportErrorNotATranscriptionError)
{
    HandlerGate gate;
    LocalHttpServer server;
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request&, httplib::Response& response) {
        gate.waitOpen();
        response.set_content("too late", "text/plain");
    });
    server.start();
    LogCapture logs;
    const QString path = writeFile(QStringLiteral("stall.wav"), QByteArray(1000, 'a'));

    {
        BaseUrlOverride base(server.baseUrl());
        OpenAIWhisperService service([] { return kKey; }, std::chrono::milliseconds(300));
        const Outcome stalled = outcomeOf(service.transcribe(path, {}, {}));
        ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(stalled)) << describe(stalled).toStdString();
        EXPECT_TRUE(std::get<NetworkTransportError>(stalled).timedOut);
    }
    gate.open();
    const QString refusedBase = server.baseUrl();
    server.stop();
    {
        BaseUrlOverride base(refusedBase);
        OpenAIWhisperService service([] { return kKey; });
        const Outcome refused = outcomeOf(service.transcribe(path, {}, {}));
        ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(refused)) << describe(refused).toStdString();
        EXPECT_FALSE(std::get<NetworkTransportError>(refused).message.isEmpty());
        EXPECT_FALSE(std::get<NetworkTransportError>(refused).timedOut);
    }
    EXPECT_FALSE(logs.all().contains(kKey));
}

// Plain http to a compatible service on the company network, through a
// proxy that asks for the password http_proxy carries (Basic or Digest): the
// recording goes first without it, the proxy reads it and passes nothing on,
// and it goes once more with the password. It is transcribed, and what went
// past the proxy holds the recording once.
TEST(OpenAIWhisperService, ARecordingGoesThroughAPlainHttpProxyThatAsksForAPassword)
{
    using Scheme = PasswordProxy::Scheme;
    QByteArray audio(96 * 1024, '\0');
    for (qsizetype i = 0; i < audio.size(); ++i)
        audio[i] = char(i * 7 % 251);
    const QString path = writeFile(QStringLiteral("proxied.wav"), audio);
    const QByteArray target = "POST http://api.openai.localhost/v1/audio/transcriptions HTTP/1.1";
    for (const Scheme scheme : {Scheme::basic, Scheme::digest}) {
        SCOPED_TRACE(scheme == Scheme::basic ? "Basic" : "Digest");
        const QByteArray text = QStringLiteral("  Привіт, проксі \n").toUtf8();
        PasswordProxy proxy(scheme, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                        + QByteArray::number(text.size()) + "\r\n\r\n" + text);
        HttpProxyOnly proxied(proxy.address(PasswordProxy::kPassword).constData());
        BaseUrlOverride base(QStringLiteral("http://api.openai.localhost"));
        OpenAIWhisperService service([] { return kKey; });
        const Outcome outcome = outcomeOf(service.transcribe(path, QStringLiteral("uk"), std::nullopt));
        EXPECT_EQ(describe(outcome), describe(Outcome(QStringLiteral("Привіт, проксі"))));
        EXPECT_EQ(proxy.requestLines(), QByteArrayList({target, target}));
        const QByteArrayList carried = proxy.carriedBodies();
        ASSERT_EQ(carried.size(), 1);
        EXPECT_EQ(carried.constFirst().count(audio), 1);
    }
}

// A proxy address libcurl cannot read (an unclosed bracket, a port past
// 65535) or of no proxy's scheme: the recording fails as a proxy setting
// that cannot be used, said so to the user, and no log line holds the
// password libcurl would quote with the address.
TEST(OpenAIWhisperService, AProxySettingThatCannotBeUsedIsToldAsSuchAndNoLogLineHoldsItsPassword)
{
    const QString path = writeFile(QStringLiteral("unproxied.wav"), QByteArray(3200, '\0'));
    for (const char* address : {"http://user:PASSWORD@[::1", "http://user:PASSWORD@127.0.0.1:65536",
                                "gopher://user:PASSWORD@127.0.0.1:3128"}) {
        SCOPED_TRACE(address);
        LogCapture logs;
        HttpProxyOnly proxied(address);
        BaseUrlOverride base(QStringLiteral("http://api.openai.localhost"));
        OpenAIWhisperService service([] { return kKey; });
        const Outcome outcome = outcomeOf(service.transcribe(path, QStringLiteral("en"), std::nullopt));
        const auto* error = std::get_if<NetworkTransportError>(&outcome);
        ASSERT_NE(error, nullptr) << describe(outcome).toStdString();
        EXPECT_EQ(error->failure, NetworkFailure::proxyUnusable) << error->message.toStdString();
        EXPECT_TRUE(networkFailureText(error->failure, InterfaceLanguage::english, NetworkPeer::openAI)
                        .startsWith(QStringLiteral("The proxy setting cannot be used")));
        // The failure was logged, in the exchange's words, and without the
        // password or the user's name.
        EXPECT_TRUE(logs.all().contains(QStringLiteral("The proxy setting cannot be used")))
            << logs.all().toStdString();
        for (const QString& secret : {QStringLiteral("PASSWORD"), QStringLiteral("user:"), kKey})
            EXPECT_FALSE(logs.all().contains(secret)) << logs.all().toStdString();
    }
}

TEST(OpenAIWhisperService, AnAnswerThatStallsAfterItsStatusIsATimeOutNotAPartialText)
{
    // A server that sends a 200 status and part of the promised body, then
    // nothing: what came is not the transcription.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                if (socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\npartial");
            });
        }
    });
    BaseUrlOverride base(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    OpenAIWhisperService service([] { return kKey; }, std::chrono::milliseconds(300));
    const Outcome outcome = outcomeOf(
        service.transcribe(writeFile(QStringLiteral("cut.wav"), QByteArray(10, 'a')), {}, {}));
    ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(outcome)) << describe(outcome).toStdString();
    EXPECT_TRUE(std::get<NetworkTransportError>(outcome).timedOut);
}

TEST(OpenAIWhisperService, TheWholeRequestHasADeadlineScaledToTheAudio)
{
    const OpenAIWhisperService::Deadline deadline;
    EXPECT_EQ(deadline.forAudioBytes(0), deadline.floor);
    // A minute of 16 kHz mono 16-bit sound: two more minutes.
    EXPECT_EQ(deadline.forAudioBytes(60 * 32000), deadline.floor + std::chrono::minutes(2));
    EXPECT_EQ(deadline.forAudioBytes(qint64(4) * 1024 * 1024 * 1024), deadline.cap);

    // A server that answers one byte every little while never stalls, and
    // never ends: the deadline does.
    std::atomic<bool> stop{false}; // outlives the server's threads
    LocalHttpServer server;
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            if (stop || !sink.write("a", 1))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the server's pace
            return true;
        });
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    OpenAIWhisperService service([] { return kKey; });
    service.setDeadline({std::chrono::milliseconds(1000), 0.0, std::chrono::milliseconds(1000)});
    const Outcome outcome = outcomeOf(
        service.transcribe(writeFile(QStringLiteral("trickle.wav"), QByteArray(3200, '\0')), {}, {}));
    stop = true;
    ASSERT_TRUE(std::holds_alternative<NetworkTransportError>(outcome)) << describe(outcome).toStdString();
    EXPECT_TRUE(std::get<NetworkTransportError>(outcome).timedOut);
    EXPECT_TRUE(std::get<NetworkTransportError>(outcome).message.contains(QStringLiteral("within 1 s")))
        << describe(outcome).toStdString();
}

TEST(OpenAIWhisperService, CancellingTheFutureAbandonsTheRequest)
{
    HandlerGate gate;
    LocalHttpServer server;
    std::atomic<bool> arrived{false};
    server.server().Post("/v1/audio/transcriptions", [&](const httplib::Request&, httplib::Response& response) {
        arrived = true;
        gate.waitOpen();
        response.set_content("late", "text/plain");
    });
    server.start();
    BaseUrlOverride base(server.baseUrl());
    OpenAIWhisperService service([] { return kKey; });
    QFuture<QString> future = service.transcribe(writeFile(QStringLiteral("c.wav"), QByteArray(10, 'a')), {}, {});
    ASSERT_TRUE(waitUntil([&] { return arrived.load(); }));
    EXPECT_EQ(server.connectionsClosedByClient(), 0);
    future.cancel();
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }));
    EXPECT_TRUE(future.isCanceled());
    // The transfer is aborted, not left to run: the server, still holding
    // its answer, sees the connection closed.
    EXPECT_TRUE(waitUntil([&] { return server.connectionsClosedByClient() == 1; }));
    gate.open();
}
