// SPDX-License-Identifier: MIT
#include "processing/LLMCorrector.h"

#include "core/OpenAIApi.h"
#include "core/OpenAIRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPromise>

#include <memory>

namespace qrv {

namespace {

QString languageLine(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return QStringLiteral("The expected primary language is Russian. If the input is Russian, the output MUST "
                              "remain Russian. Never output an English translation.");
    case RecognitionLanguage::english:
        return QStringLiteral("The expected primary language is English. Do not translate to another language.");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("The expected primary language is Ukrainian. If the input is Ukrainian, the output "
                              "MUST remain Ukrainian. Never output an English translation.");
    case RecognitionLanguage::automatic:
        break;
    }
    return QStringLiteral("Detect the input language from the text itself and preserve it. Never translate Russian "
                          "or Ukrainian text into English.");
}

QString languageName(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return QStringLiteral("Russian");
    case RecognitionLanguage::english:
        return QStringLiteral("English");
    case RecognitionLanguage::ukrainian:
        return QStringLiteral("Ukrainian");
    case RecognitionLanguage::automatic:
        break;
    }
    return QStringLiteral("the user's spoken language");
}

int cyrillicCount(const QString& text)
{
    int count = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x0400 && c <= 0x04FF)
            ++count;
    }
    return count;
}

template <typename T>
QFuture<T> failed(const LLMCorrector::CorrectionError& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(error));
    promise.finish();
    return promise.future();
}

} // namespace

QString LLMCorrector::CorrectionError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::apiError:
        return m_message;
    case Kind::noAPIKey:
        return QStringLiteral("OpenAI API key is missing.");
    case Kind::networkFailure:
        return QStringLiteral("Network request failed.");
    case Kind::timeout:
        return QStringLiteral("Request timed out.");
    case Kind::emptyResponse:
        return QStringLiteral("OpenAI returned an empty response.");
    case Kind::truncatedResponse:
        return QStringLiteral("OpenAI cut the answer off before it was complete.");
    }
    return {};
}

LLMCorrector::LLMCorrector(OpenAIKeyProvider apiKey, QObject* parent) : QObject(parent), m_apiKey(std::move(apiKey)) {}

QFuture<QString> LLMCorrector::correct(const QString& text, const QString& systemPrompt, int maxTokens,
                                       std::chrono::milliseconds timeout)
{
    const QString key = m_apiKey ? m_apiKey() : QString();
    if (key.isEmpty())
        return failed<QString>(CorrectionError::noAPIKey());

    const QJsonObject body{
        {QStringLiteral("model"), QStringLiteral("gpt-4o-mini")},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                {QStringLiteral("content"), systemPrompt}},
                    QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), text}}}},
        {QStringLiteral("temperature"), 0},
        {QStringLiteral("max_tokens"), maxTokens},
    };

    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    const int paragraphs = std::max(1, paragraphCount(text));

    auto* call = OpenAIRequest::postJson(
        m_requests, QStringLiteral("/v1/chat/completions"), key, body,
        // A text the API took twice is billed twice.
        OpenAIRequest::Limits{.whole = timeout, .delivery = HttpExchange::Delivery::atMostOnce},
        [promise, key, paragraphs](const OpenAIReply& reply) {
            auto fail = [&](const CorrectionError& error) { promise->setException(std::make_exception_ptr(error)); };
            switch (reply.outcome) {
            case OpenAIReply::Outcome::Cancelled:
                // Giving a request up is not a failure: the future ends cancelled.
                promise->future().cancel();
                break;
            case OpenAIReply::Outcome::TimedOut:
                fail(CorrectionError::timeout(reply.failure == NetworkFailure::none ? NetworkFailure::timedOut
                                                                                    : reply.failure));
                break;
            case OpenAIReply::Outcome::TransportFailed:
                fail(CorrectionError::networkFailure(reply.failure));
                break;
            case OpenAIReply::Outcome::TooLarge:
                // A refusal too large to read is still told by its first
                // bytes; an answer far past any correction's size by the
                // transport's words.
                if (reply.status >= 200 && reply.status <= 299)
                    fail(CorrectionError::apiError(reply.failureText(), std::nullopt, NetworkFailure::tooLarge));
                else
                    fail(CorrectionError::apiError(reply.failureText(), OpenAIApi::refusalError(reply, key)));
                break;
            case OpenAIReply::Outcome::InvalidText:
                fail(CorrectionError::apiError(reply.failureText(), TranscriptionError::answerNotText(reply.status)));
                break;
            case OpenAIReply::Outcome::Answered: {
                if (!reply.isSuccess()) {
                    fail(CorrectionError::apiError(OpenAIApi::errorMessage(reply, key),
                                                   OpenAIApi::refusalError(reply, key)));
                    break;
                }
                bool isJson = false;
                const auto choice = OpenAIApi::firstChoice(reply.body, &isJson);
                if (!isJson) {
                    fail(CorrectionError::networkFailure());
                } else if (!choice) {
                    fail(CorrectionError::emptyResponse());
                } else if (choice->finishReason == QLatin1String("length")) {
                    // A cut-off answer would replace the user's text with a part of it.
                    fail(CorrectionError::truncatedResponse());
                } else {
                    const QString answer = sanitize(choice->content, paragraphs);
                    if (answer.isEmpty())
                        fail(CorrectionError::emptyResponse());
                    else
                        promise->addResult(answer);
                }
                break;
            }
            }
            promise->finish();
        });
    call->cancelWith(future);
    return future;
}

QFuture<QString> LLMCorrector::cleanUpProjectPrompt(const QString& text, RecognitionLanguage language,
                                                    const QStringList& filePaths)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        QPromise<QString> promise;
        promise.start();
        promise.addResult(text);
        promise.finish();
        return promise.future();
    }
    return correct(trimmed, projectCleanupSystemPrompt(language, filePaths), kCleanupMaxTokens, kTimeout);
}

QString LLMCorrector::aiFixSystemPrompt(RecognitionLanguage language)
{
    const QStringList lines = {
        QStringLiteral("You are a speech recognition correction model. Your only task is to fix acoustic "
                       "recognition errors in transcribed Russian/Ukrainian/English mixed speech (code-switched "
                       "dictation by software professionals)."),
        QString(),
        QStringLiteral("STRICT RULES:"),
        QStringLiteral("1. Do NOT translate. Russian stays Russian. Ukrainian stays Ukrainian. English stays English."),
        QStringLiteral("2. Do NOT rewrite for clarity, style, grammar, or tone."),
        QStringLiteral("3. Do NOT remove information, even if redundant."),
        QStringLiteral("4. Do NOT add information that wasn't implied by the audio."),
        QStringLiteral("5. Only fix words that are clearly misrecognitions producing nonsense or non-words."),
        QStringLiteral("6. Keep technical English terms in Latin script (pull request, deploy, Cursor, Claude Code, "
                       "Gemini, main, staging, production)."),
        QStringLiteral("7. Keep proper nouns and people's names exactly as written \u2014 do NOT \"correct\" "
                       "unfamiliar names."),
        QStringLiteral("8. If the text is already correct or only mildly imperfect, return it unchanged. Do not "
                       "\"improve\" working text."),
        QStringLiteral("9. Return ONLY the corrected text. No commentary, no quotes, no markdown, no explanation, "
                       "no preamble."),
        QStringLiteral("10. Preserve placeholders like <<<QUORVELLANTS_CLIPBOARD_1>>> exactly as written. Do not "
                       "remove, rewrite, move, or explain them."),
        QStringLiteral("11. ") + languageLine(language),
        QString(),
        QStringLiteral("Examples:"),
        QString(),
        QStringLiteral("Input: с гениальным репромтом для Gemini"),
        QStringLiteral("Output: сгенерирую промпт для Gemini"),
        QString(),
        QStringLiteral("Input: закоммить пур реквест в мейн"),
        QStringLiteral("Output: закоммить pull request в main"),
        QString(),
        QStringLiteral("Input: Открой Каркас и попроси Клод Код отрефакторить"),
        QStringLiteral("Output: Открой Cursor и попроси Claude Code отрефакторить"),
        QString(),
        QStringLiteral("Input: Привет, как дела?"),
        QStringLiteral("Output: Привет, как дела?"),
        QString(),
        QStringLiteral("Input: Зелвик сказал что задеплоит на стейджинг"),
        QStringLiteral("Output: Зелвик сказал что задеплоит на staging"),
    };
    return lines.join(QLatin1Char('\n'));
}

QString LLMCorrector::projectCleanupSystemPrompt(RecognitionLanguage language, const QStringList& filePaths)
{
    QStringList files;
    for (const QString& path : filePaths)
        files.append(QStringLiteral("- ") + path);
    if (files.isEmpty())
        files.append(QStringLiteral("- <none>"));

    QStringList lines = {
        QStringLiteral("You clean up a dictated developer prompt assembled from audio segments and clicked project "
                       "file paths."),
        QStringLiteral("The user's primary language is ") + languageName(language) + QLatin1Char('.'),
        QString(),
        QStringLiteral("STRICT RULES:"),
        QStringLiteral("1. Do NOT translate. Preserve the user's language."),
        QStringLiteral("2. Do NOT rewrite for style or add new meaning."),
        QStringLiteral("3. Preserve every file path exactly as written."),
        QStringLiteral("4. Remove only stitching artifacts caused by segment boundaries: duplicated words, repeated "
                       "filler, awkward \"this file file\" fragments, and punctuation glitches around file paths."),
        QStringLiteral("5. If a phrase like \"this file\" or \"here\" appears immediately next to a file path, keep "
                       "the file path and remove redundant filler only when it is clearly redundant."),
        QStringLiteral("6. Preserve placeholders like <<<QUORVELLANTS_CLIPBOARD_1>>> exactly as written. Do not "
                       "remove, rewrite, move, or explain them."),
        QStringLiteral("7. Return ONLY the cleaned prompt. No commentary, no markdown."),
        QString(),
        QStringLiteral("File paths that may appear:"),
    };
    lines.append(files);
    return lines.join(QLatin1Char('\n'));
}

QString LLMCorrector::sanitize(const QString& answer, int paragraphs)
{
    QString text = answer.trimmed();
    qsizetype from = 0;
    for (int i = 1; i <= std::max(1, paragraphs); ++i) {
        const qsizetype separator = text.indexOf(QLatin1String("\n\n"), from);
        if (separator < 0)
            break;
        if (i == std::max(1, paragraphs)) {
            text = text.left(separator).trimmed();
            break;
        }
        from = separator;
        while (from < text.size() && text[from].isSpace())
            ++from;
    }
    while (!text.isEmpty()) {
        const bool quoted = text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
        const bool guillemets = text.startsWith(QChar(0x00AB)) && text.endsWith(QChar(0x00BB));
        if (!quoted && !guillemets)
            break;
        text = text.size() < 2 ? QString() : text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

int LLMCorrector::paragraphCount(const QString& text)
{
    int count = 0;
    for (const QString& block : text.split(QLatin1String("\n\n"))) {
        if (!block.trimmed().isEmpty())
            ++count;
    }
    return count;
}

bool LLMCorrector::isAcceptableCorrection(const QString& original, const QString& corrected,
                                          RecognitionLanguage language)
{
    if (paragraphCount(corrected) < paragraphCount(original))
        return false;
    if (language == RecognitionLanguage::english)
        return true;
    const int n = cyrillicCount(original);
    return n <= 2 || cyrillicCount(corrected) >= n / 3;
}

QString LLMCorrector::estimatedCostText(const QString& input, const QString& output)
{
    auto tokens = [](const QString& text) {
        const qsizetype characters = text.size();
        return characters < 4 ? qsizetype(1) : characters / 4;
    };
    double dollars = (static_cast<double>(tokens(output)) * 0.6 + static_cast<double>(tokens(input)) * 0.15)
                     / 1'000'000.0;
    dollars = std::max(dollars, 0.0001);
    return QString::asprintf("~$%.4f", dollars);
}

} // namespace qrv

#include "moc_LLMCorrector.cpp"
