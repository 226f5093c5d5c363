// SPDX-License-Identifier: MIT
#include "core/OpenAIApi.h"

#include "core/GraphemeText.h"
#include "core/KeyRedaction.h"
#include "core/OpenAIRequest.h"
#include "core/ServiceEndpoints.h"
#include "net/HttpHeaderValue.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <memory>

namespace qrv::OpenAIApi {

QString baseUrl()
{
    return ServiceEndpoints::openAIBaseUrl();
}

bool isSendableKey(const QString& key)
{
    return HttpHeaderValue::isOpaqueWord(key.trimmed());
}

QString redactSecrets(const QString& text, const QString& apiKey)
{
    return KeyRedaction::redactKeys(text, apiKey);
}

QString shownDetail(const QString& text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\s*:?\\s*<redacted>"));
    QString redactedOut = text;
    redactedOut.replace(placeholder, QString());

    QString result;
    result.reserve(std::min<qsizetype>(redactedOut.size(), kMaxShownDetail + 1));
    bool pendingBlank = false;
    for (const QChar c : std::as_const(redactedOut)) {
        const char16_t u = c.unicode();
        // Direction marks, embeddings, overrides and isolates.
        const bool directional = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
                                 || (u >= 0x2066 && u <= 0x2069);
        if (directional)
            continue;
        if (c.category() == QChar::Other_Control || c.isSpace() || u == 0x2028 || u == 0x2029) {
            pendingBlank = !result.isEmpty();
            continue;
        }
        if (pendingBlank)
            result += QLatin1Char(' ');
        pendingBlank = false;
        result += c;
        if (result.size() > kMaxShownDetail)
            break;
    }
    if (result.size() <= kMaxShownDetail)
        return result;
    // Cut at the last blank that leaves most of the text; a text without one
    // is cut where it is (never inside a surrogate pair).
    qsizetype cut = result.lastIndexOf(QLatin1Char(' '), kMaxShownDetail - 1);
    if (cut < kMaxShownDetail / 2)
        cut = kMaxShownDetail - 1;
    QString shortened = leftWholeCodePoints(result, cut);
    while (!shortened.isEmpty() && (shortened.back().isSpace() || shortened.back().isPunct()))
        shortened.chop(1);
    return shortened + QChar(0x2026);
}

namespace {

// Whether a "Content-Type" names an HTML page.
bool isPageType(const QByteArray& contentType)
{
    const QByteArray mediaType = contentType.split(';').constFirst().trimmed().toLower();
    return mediaType == "text/html" || mediaType == "application/xhtml+xml";
}

// One reading of a refusal's body. `complete` is false for the first bytes
// of a body too large to read: they can show a page, never a JSON document.
ErrorAnswer readAnswer(const QByteArray& body, const QString& apiKey, const QByteArray& contentType, bool complete)
{
    ErrorAnswer answer;
    const bool pageType = isPageType(contentType);
    QJsonParseError parseError;
    const QJsonDocument doc = complete && !pageType ? QJsonDocument::fromJson(body, &parseError) : QJsonDocument();
    if (complete && !pageType && parseError.error == QJsonParseError::NoError) {
        const QJsonObject error = doc.object().value(QStringLiteral("error")).toObject();
        const QJsonValue message = error.value(QStringLiteral("message"));
        if (!message.isString()) {
            answer.form = ErrorAnswer::Form::otherJson;
            return answer;
        }
        answer.form = ErrorAnswer::Form::apiError;
        answer.message = shownDetail(redactSecrets(message.toString(), apiKey));
        answer.code = error.value(QStringLiteral("code")).toString();
        answer.type = error.value(QStringLiteral("type")).toString();
        return answer;
    }
    // A page: its title at most, never its markup. Only its start is looked
    // at (an error page says what it is in its head).
    const QString text = QString::fromUtf8(body.left(OpenAIRequest::kMaxErrorBytes));
    static const QRegularExpression page(QStringLiteral("<(?:!doctype\\s+html|html|head|body|title)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!pageType && !page.match(text).hasMatch())
        return answer;
    answer.form = ErrorAnswer::Form::page;
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = title.match(text);
    if (!match.hasMatch())
        return answer;
    answer.pageTitle = shownDetail(redactSecrets(decodeEntities(match.captured(1)), apiKey));
    return answer;
}

} // namespace

QString decodeEntities(const QString& text)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|([A-Za-z]{2,6}));"));
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString replacement;
        if (match.hasCaptured(1) || match.hasCaptured(2)) {
            bool ok = false;
            const uint code = match.hasCaptured(1) ? match.captured(1).toUInt(&ok, 10)
                                                   : match.captured(2).toUInt(&ok, 16);
            // A code point that is no character (NUL, a surrogate, past
            // U+10FFFF) stands as the replacement character.
            const bool character = ok && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            const char32_t point = character ? char32_t(code) : char32_t(0xFFFD);
            replacement = QString::fromUcs4(&point, 1);
        } else {
            static const QHash<QString, QString> named{
                {QStringLiteral("amp"), QStringLiteral("&")},      {QStringLiteral("lt"), QStringLiteral("<")},
                {QStringLiteral("gt"), QStringLiteral(">")},       {QStringLiteral("quot"), QStringLiteral("\"")},
                {QStringLiteral("apos"), QStringLiteral("'")},     {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
                {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
                {QStringLiteral("laquo"), QString(QChar(0x00AB))}, {QStringLiteral("raquo"), QString(QChar(0x00BB))},
            };
            const auto found = named.constFind(match.captured(3));
            if (found == named.constEnd())
                continue; // an unknown name stays as it is written
            replacement = *found;
        }
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

ErrorAnswer readErrorAnswer(const QByteArray& body, const QString& apiKey, const QByteArray& contentType)
{
    return readAnswer(body, apiKey, contentType, true);
}

ErrorAnswer readErrorAnswer(const OpenAIReply& reply, const QString& apiKey)
{
    if (reply.outcome == OpenAIReply::Outcome::TooLarge)
        return readAnswer(reply.head, apiKey, reply.contentType, false);
    return readAnswer(reply.body, apiKey, reply.contentType, true);
}

namespace {

// OpenAI's own word that the key itself is wrong. Its code says so; where
// it gives no code, the message does ("Incorrect API key provided: ...").
bool saysKeyIsWrong(const ErrorAnswer& answer)
{
    if (answer.code == QLatin1String("invalid_api_key"))
        return true;
    return answer.code.isEmpty() && answer.message.startsWith(QLatin1String("Incorrect API key provided"));
}

} // namespace

Refusal refusalOf(const OpenAIReply& reply, const QString& apiKey)
{
    Refusal refusal;
    refusal.answer = readErrorAnswer(reply, apiKey);
    const int status = reply.status;
    const bool aboutAccess = status == 401 || status == 403;
    const ErrorAnswer::Form form = refusal.answer.form;
    if (form == ErrorAnswer::Form::page || (aboutAccess && form != ErrorAnswer::Form::apiError))
        refusal.kind = RefusalKind::answeredInPlace;
    else if (status == 401 && saysKeyIsWrong(refusal.answer))
        refusal.kind = RefusalKind::keyRejected;
    else if (aboutAccess)
        refusal.kind = RefusalKind::requestRefused;
    return refusal;
}

TranscriptionError refusalError(const OpenAIReply& reply, const QString& apiKey)
{
    const Refusal refusal = refusalOf(reply, apiKey);
    const ServiceAnswer said{refusal.kind, refusal.answer.isQuotaExhausted(), reply.retryAfter,
                             refusal.answer.isRegionRefused()};
    return TranscriptionError::serviceError(reply.status, refusal.answer.detail(), said);
}

QString answerDetail(const QByteArray& body, const QString& apiKey)
{
    return readErrorAnswer(body, apiKey).detail();
}

QString errorMessage(const OpenAIReply& reply, const QString& apiKey)
{
    const int status = reply.status;
    const ErrorAnswer answer = refusalOf(reply, apiKey).answer;
    if (answer.form == ErrorAnswer::Form::apiError && !answer.message.isEmpty())
        return answer.message;
    if (status >= 300 && status <= 399)
        return QStringLiteral("OpenAI answered with a redirect (HTTP status %1), which is not followed.").arg(status);
    return QStringLiteral("OpenAI request failed with HTTP status %1.").arg(status);
}

std::optional<FirstChoice> firstChoice(const QByteArray& body, bool* isJson)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (isJson)
        *isJson = parseError.error == QJsonParseError::NoError;
    const QJsonValue choices = doc.object().value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return std::nullopt;
    const QJsonValue first = choices.toArray().first();
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    const QJsonValue content = message.toObject().value(QStringLiteral("content"));
    if (!first.isObject() || !message.isObject() || !content.isString())
        return std::nullopt;
    FirstChoice choice;
    choice.content = content.toString();
    choice.finishReason = first.toObject().value(QStringLiteral("finish_reason")).toString();
    return choice;
}

KeyCheck keyCheckOf(const OpenAIReply& reply)
{
    using Failure = KeyCheck::Failure;
    const bool answered = reply.outcome == OpenAIReply::Outcome::Answered
                          || reply.outcome == OpenAIReply::Outcome::TooLarge
                          || reply.outcome == OpenAIReply::Outcome::InvalidText;
    if (!answered) {
        KeyCheck check{OpenAIKeyValidationResult::failed, Failure::noAnswer};
        check.transport = reply.failure == NetworkFailure::none ? NetworkFailure::other : reply.failure;
        return check;
    }
    const int status = reply.status;
    if (status >= 200 && status <= 299)
        return reply.outcome == OpenAIReply::Outcome::TooLarge
                   ? KeyCheck{OpenAIKeyValidationResult::failed, Failure::tooLarge}
                   : KeyCheck{OpenAIKeyValidationResult::valid, Failure::none};
    // An invalid verdict deletes the stored key, so it takes OpenAI's own
    // word that the key is wrong. Its other refusals (a region it does not
    // serve, a scope the key lacks) and anything answering in its place
    // decide nothing of the key. The body carries the key at most as
    // "<redacted>" (OpenAIRequest), and what else looks like a secret goes
    // here.
    const Refusal refusal = refusalOf(reply, QString());
    const ErrorAnswer& answer = refusal.answer;
    if (refusal.kind == RefusalKind::keyRejected)
        return {OpenAIKeyValidationResult::invalid, Failure::none};
    if (refusal.kind == RefusalKind::requestRefused)
        return {OpenAIKeyValidationResult::failed,
                answer.isRegionRefused() ? Failure::regionRefused : Failure::requestRefused,
                std::nullopt,
                {},
                answer.message};
    if (status >= 300 && status <= 399)
        return {OpenAIKeyValidationResult::failed, Failure::redirect};
    if (refusal.kind == RefusalKind::answeredInPlace)
        return {OpenAIKeyValidationResult::failed, Failure::answeredInPlace, std::nullopt, answer.pageTitle};
    if (reply.outcome == OpenAIReply::Outcome::TooLarge)
        return {OpenAIKeyValidationResult::failed, Failure::tooLarge};
    if (status == 429 && answer.isQuotaExhausted())
        return {OpenAIKeyValidationResult::failed, Failure::quotaExhausted};
    if (status == 429)
        return {OpenAIKeyValidationResult::failed, Failure::rateLimited, reply.retryAfter};
    if (status >= 500)
        return {OpenAIKeyValidationResult::failed, Failure::serverError};
    return {OpenAIKeyValidationResult::failed, Failure::refused};
}

namespace {

// The check itself; `verdict` turns its outcome into the future's value.
template <typename T>
QFuture<T> runKeyCheck(const QString& key, std::chrono::milliseconds timeout, std::function<T(const KeyCheck&)> verdict)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty() || !isSendableKey(trimmed)) {
        promise->addResult(verdict(KeyCheck{OpenAIKeyValidationResult::invalid, KeyCheck::Failure::none}));
        promise->finish();
        return future;
    }

    // The request's owner goes when the check ends.
    auto* network = new QObject();
    // The check keeps nothing for later requests: a session of its own.
    OpenAIRequest::Limits limits{std::max(kKeyCheckDeadline, timeout), timeout};
    limits.ownConnection = true;
    // Asking twice for the model list does no harm.
    limits.delivery = HttpExchange::Delivery::mayRepeat;
    OpenAIRequest* request = OpenAIRequest::get(*network, QStringLiteral("/v1/models"), trimmed, limits,
                                                [network, promise, verdict](const OpenAIReply& reply) {
                                                    promise->addResult(verdict(keyCheckOf(reply)));
                                                    promise->finish();
                                                    network->deleteLater();
                                                });
    request->cancelWith(future);
    return future;
}

} // namespace

QFuture<KeyCheck> checkKey(const QString& key, std::chrono::milliseconds timeout)
{
    return runKeyCheck<KeyCheck>(key, timeout, [](const KeyCheck& check) { return check; });
}

QFuture<OpenAIKeyValidationResult> validateKey(const QString& key, std::chrono::milliseconds timeout)
{
    return runKeyCheck<OpenAIKeyValidationResult>(key, timeout, [](const KeyCheck& check) { return check.result; });
}

} // namespace qrv::OpenAIApi
