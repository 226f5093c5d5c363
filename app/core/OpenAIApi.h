// SPDX-License-Identifier: MIT
#pragma once

#include "core/RefusalKind.h"
#include "core/TranscriptionError.h"
#include "net/NetworkFailure.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <chrono>
#include <optional>

namespace qrv {

enum class OpenAIKeyValidationResult { valid, invalid, failed };
struct OpenAIReply;

// What every request to the OpenAI API shares: the base address, what
// counts as a secret in a text that may be shown, logged or sent with a
// feedback report, the message of a refused request, the reading of a chat
// answer, and the key check. Requests themselves go through OpenAIRequest.
namespace OpenAIApi {

// A key check fails when no byte moves for kKeyCheckTimeout, and in any case
// when the whole check takes longer than kKeyCheckDeadline.
inline constexpr std::chrono::milliseconds kKeyCheckTimeout{10000};
inline constexpr std::chrono::milliseconds kKeyCheckDeadline{30000};

// ServiceEndpoints::openAIBaseUrl(): QRV_OPENAI_BASE_URL, or the public API,
// without a trailing "/".
QString baseUrl();

// Replaces what looks like a secret in `text` with "<redacted>": the key
// itself (without its surrounding blanks; keys shorter than six characters
// are left, they would match ordinary words), every "sk-..." token, also in
// the masked form the API echoes ("sk-ab****yz") and split by "-" or "_",
// and the token after "Bearer", and the rest of a key broken over lines
// (KeyRedaction::redactKeys, the one redaction of keys). Used on everything
// a server or the network layer says before it reaches an error text or a log.
QString redactSecrets(const QString& text, const QString& apiKey);

// The longest detail from a server that reaches a label, in characters.
inline constexpr qsizetype kMaxShownDetail = 300;

// A server's own words made fit for a label: control characters (line
// breaks, escape, bell, NUL and the like) become blanks and runs of blanks
// one, the characters that turn the direction of text (embeddings,
// overrides, isolates and marks) go, the "<redacted>" placeholder goes with
// the colon before it, and a text longer than kMaxShownDetail is cut at a
// word with "…". The log keeps the words as they came.
QString shownDetail(const QString& text);

// What the body of a refused request is, read once: the API's JSON error
// (its message and code), other JSON, an HTML page (a proxy's or another
// network device's, answering in the API's place: its title), or anything
// else. A page is told by its "Content-Type" or by markup in its first bytes,
// so a page too large to read is still one. The texts are redacted
// (redactSecrets) and fit for a label (shownDetail).
struct ErrorAnswer {
    enum class Form { apiError, otherJson, page, other };
    Form form = Form::other;
    // apiError: error.message (possibly empty), error.code and error.type
    // ("" when missing or not strings).
    QString message;
    QString code;
    QString type;
    // page: the text of its <title>, entities decoded once; "" without one.
    QString pageTitle;

    // The words a label may show after the sentence: the API's message, or
    // the page's title.
    QString detail() const { return form == Form::page ? pageTitle : message; }
    // The API says the account's quota is used up, not that requests came
    // too fast (both come as 429).
    bool isQuotaExhausted() const
    {
        return code == QLatin1String("insufficient_quota") || type == QLatin1String("insufficient_quota");
    }
    // The API does not serve the country or region the request came from.
    bool isRegionRefused() const { return code == QLatin1String("unsupported_country_region_territory"); }
};
// `contentType` is the answer's "Content-Type" header ("" when unknown).
ErrorAnswer readErrorAnswer(const QByteArray& body, const QString& apiKey, const QByteArray& contentType = {});
// The body of an answer as it came; for one too large to read, its first
// bytes (OpenAIReply::head), which can show a page and never the API's error.
ErrorAnswer readErrorAnswer(const OpenAIReply& reply, const QString& apiKey);

// A refusal read once: whose it is and what it says of the key (RefusalKind),
// with what its body said.
struct Refusal {
    RefusalKind kind = RefusalKind::other;
    ErrorAnswer answer;
};
// The one verdict on an answer outside 200...299 (TooLarge included, read
// from its first bytes); every client of the API takes it from here. Only a
// 401 whose error object has the code "invalid_api_key" (or no code and a
// message beginning "Incorrect API key provided") is keyRejected; OpenAI's
// other 401s and 403s are requestRefused; a page of any status, or a 401/403
// without OpenAI's error object, is answeredInPlace.
Refusal refusalOf(const OpenAIReply& reply, const QString& apiKey);

// A refusal as the user is told it, by every client that words it the way
// recognition does. The status says what kind of failure it is, the
// answer's code whether a 429 is a rate limit or the quota, and refusalOf
// whose refusal it is: the key is called refused only on OpenAI's own word
// that it is wrong. The service's own message, or a page's title, is the
// detail.
TranscriptionError refusalError(const OpenAIReply& reply, const QString& apiKey);

// The text of an HTML title as a reader sees it: character references
// decoded once, named (&amp; &lt; &gt; &quot; &apos; &nbsp; and a few
// punctuation marks) and numeric (&#233; &#xE9;). An unknown name stays as
// it is written; a number that is no character gives U+FFFD.
QString decodeEntities(const QString& text);

// readErrorAnswer(body, apiKey).detail(): any other body is not the
// service's message.
QString answerDetail(const QByteArray& body, const QString& apiKey);

// The user-facing message of a refused chat request (refusalOf): the API's
// error.message when the body carries one, else a short text with the status
// (a 3xx says that redirects are not followed). Never the raw body; secrets
// are redacted.
QString errorMessage(const OpenAIReply& reply, const QString& apiKey);

// The first choice of a 2xx chat answer: its message content and finish
// reason. Nothing when the body is not JSON or the chain
// choices[0].message.content is missing or of another type. `isJson` tells
// the two apart.
struct FirstChoice {
    QString content;
    QString finishReason;
};
std::optional<FirstChoice> firstChoice(const QByteArray& body, bool* isJson = nullptr);

// Whether `key`, without its surrounding blanks, can go into a request's
// header: it holds only visible ASCII characters, no line break, tab, space
// or other control character inside (any of which could end the header line
// and start another) and no letter of another script. An empty key counts
// as sendable (it says nothing). A key that cannot be sent is never sent.
bool isSendableKey(const QString& key);

// How a key check ended, and, when it could not decide, why: no answer at
// all, a redirect (never followed), an answer far longer than the API's
// (not read), too many requests (429), the account's quota used up (429
// with "insufficient_quota"), something in OpenAI's place (a proxy's or
// another network device's page, or a 401/403 that is not OpenAI's own),
// OpenAI refusing the request for something other than the key (the
// country or region it came from, told apart, or a missing scope: its
// message is kept), OpenAI's own failure (5xx), or another refusal of the
// request.
struct KeyCheck {
    enum class Failure {
        none,
        noAnswer,
        redirect,
        tooLarge,
        rateLimited,
        quotaExhausted,
        answeredInPlace,
        requestRefused,
        regionRefused,
        serverError,
        refused
    };
    OpenAIKeyValidationResult result = OpenAIKeyValidationResult::failed;
    Failure failure = Failure::noAnswer;
    // rateLimited: the wait the answer asked for (OpenAIReply::retryAfter).
    std::optional<std::chrono::seconds> retryAfter = std::nullopt;
    // answeredInPlace: the page's title ("" without one, or for an answer
    // that is no page).
    QString pageTitle = {};
    // requestRefused, regionRefused: OpenAI's message, fit for a label (""
    // without one).
    QString openAIMessage = {};
    // noAnswer: what kept the answer away.
    NetworkFailure transport = NetworkFailure::none;
};

// The key check's verdict on one answer: 2xx valid; invalid only when
// refusalOf says OpenAI rejected the key itself. Anything else failed, with
// its reason: OpenAI's refusal of the request, a redirect, a page before the
// status's own reason, then 429 as quota or rate limit by the API's error
// code.
KeyCheck keyCheckOf(const OpenAIReply& reply);

// validateKey with the reason of a failed check.
QFuture<KeyCheck> checkKey(const QString& key, std::chrono::milliseconds timeout = kKeyCheckTimeout);

// Checks a key the user typed with "GET <base>/v1/models": 2xx valid,
// OpenAI's own word that the key is wrong invalid (keyCheckOf), anything else (a redirect included, which is not
// followed) or no answer failed: no byte for `timeout`, or no whole answer
// within kKeyCheckDeadline (or `timeout`, when longer). The key is sent without its surrounding blanks; a key of
// blanks only, or one that is not sendable, is invalid and sends nothing. Never fails itself. Call on a
// thread with an event loop; the result arrives there. Cancelling the future
// aborts the request.
QFuture<OpenAIKeyValidationResult> validateKey(const QString& key,
                                               std::chrono::milliseconds timeout = kKeyCheckTimeout);

} // namespace OpenAIApi
} // namespace qrv
