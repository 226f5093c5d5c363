// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/RefusalKind.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qrv {

// Whose words a detail after a failure's sentence are: the service's own, or
// the title of a page that answered in its place.
enum class DetailSource { service, page };

// What a refusal's answer said beyond its status.
struct ServiceAnswer {
    // Whose refusal it is and what it says of the key (OpenAIApi::refusalOf).
    // answeredInPlace: a proxy or another network device answered in the
    // service's place; the detail is a page's title.
    RefusalKind refusal = RefusalKind::other;
    // The service said the account's quota is used up (a 429 that waiting
    // does not mend).
    bool quotaExhausted = false;
    // The wait the answer asked for before the next request (Retry-After).
    std::optional<std::chrono::seconds> retryAfter;
    // A requestRefused for the country or region the request came from.
    bool regionRefused = false;

    bool answeredInPlace() const { return refusal == RefusalKind::answeredInPlace; }

    friend bool operator==(const ServiceAnswer&, const ServiceAnswer&) = default;
};

// A wait told to the user: in seconds below two minutes, in whole minutes
// rounded up below an hour, else in whole hours rounded up; at least one
// second.
struct WaitText {
    enum class Unit { seconds, minutes, hours };
    Unit unit = Unit::seconds;
    qint64 count = 0;
};
WaitText waitText(std::chrono::seconds wait);

// The string-table key of a wording that stays true as long as it stays on
// screen: a countdown's ("try again in 20 s") gives the plain wording ("try
// again a little later"), which takes the same arguments; any other key is
// itself. For texts that outlive the moment, such as a history card's.
QString lastingLocalizationKey(const QString& key);

// Whether `key` is the sentence of OpenAI refusing the request for anything
// but the key (the user's region, access the key or project lacks): OpenAI's
// words, quoted after it, say which.
bool isOpenAIRequestRefusalKey(const QString& key);

// The failures that the recognition back-ends define for themselves. A
// transport failure of the cloud back-end (offline, time-out, cancellation)
// is not one of these; it reaches the caller as the network layer's error.
class TranscriptionError {
public:
    enum class Kind {
        networkError, // an answer that could not be used; carries why
        noAPIKey,
        modelNotReady,
        audioFileError,
        serviceError, // an answer outside 200...299: its status and the service's own words, if any
        // a text far longer than any recording could hold (a proxy or a
        // broken endpoint): it is not used
        answerTooLong,
        // an answer inside 200...299 that is not UTF-8 text: its status
        answerNotText,
    };

    static TranscriptionError networkError(const QString& message) { return {Kind::networkError, message, 0}; }
    static TranscriptionError noAPIKey() { return {Kind::noAPIKey, {}, 0}; }
    static TranscriptionError modelNotReady() { return {Kind::modelNotReady, {}, 0}; }
    static TranscriptionError audioFileError() { return {Kind::audioFileError, {}, 0}; }
    static TranscriptionError answerTooLong() { return {Kind::answerTooLong, {}, 0}; }
    static TranscriptionError answerNotText(int httpStatus) { return {Kind::answerNotText, {}, httpStatus}; }
    static TranscriptionError serviceError(int httpStatus, const QString& message, const ServiceAnswer& answer = {})
    {
        return {Kind::serviceError, message, httpStatus, answer};
    }

    Kind kind() const { return m_kind; }
    // The message of a networkError, or the service's own words of a
    // serviceError (fit for a label, possibly empty); empty for the other
    // cases.
    const QString& message() const { return m_message; }
    // The HTTP status of a serviceError or an answerNotText; 0 for the other cases.
    int httpStatus() const { return m_httpStatus; }
    // A serviceError with a 5xx status: the service failed, not the request.
    bool isServerError() const { return m_kind == Kind::serviceError && m_httpStatus >= 500; }
    // A serviceError in which OpenAI says the key itself is wrong: the user
    // mends it in the speech recognition settings.
    bool isKeyRefused() const { return m_kind == Kind::serviceError && m_answer.refusal == RefusalKind::keyRejected; }
    // A serviceError in which OpenAI refuses the request for something other
    // than the key (a region it does not serve, a missing scope): the
    // sentence says what to do, its words are the detail.
    bool isRequestRefused() const
    {
        return m_kind == Kind::serviceError && m_answer.refusal == RefusalKind::requestRefused;
    }

    // What the answer of a serviceError said beyond its status.
    const ServiceAnswer& serviceAnswer() const { return m_answer; }

    // The string-table key of the sentence that says what happened and what
    // to do, and its arguments, for a view that words it in its own
    // language. A serviceError's sentence: a redirect, a refused key, OpenAI
    // refusing requests from the user's country or region, or the request for
    // another reason (access the key, project or account lacks), an answer
    // in OpenAI's place (a proxy's), too many requests (with the wait asked
    // for, when there is one) or the account's quota used up (both 429),
    // OpenAI's own failure, or another refused request. The arguments are
    // the status and, for a wait, its count of seconds, minutes or hours.
    QString localizationKey() const;
    QStringList localizationArguments() const;
    // The service's own words of a serviceError (or the title of the page
    // that answered in its place), for the main window and the log; empty
    // when the answer had none (or for the other cases).
    QString detail() const { return m_kind == Kind::serviceError ? m_message : QString(); }
    DetailSource detailSource() const
    {
        return m_answer.answeredInPlace() ? DetailSource::page : DetailSource::service;
    }
    // The sentence in `language`, without the detail: what a notice shows.
    QString summary(InterfaceLanguage language) const;
    // The sentence followed by the detail ("OpenAI said: ..."), when there
    // is one: what the main window and the log show. In English, for
    // example: "Network error: <message>", "OpenAI API key is missing. Add it
    // in Settings.", "Whisper model is not ready. Wait for the download to
    // finish." or "Audio file error.".
    QString description(InterfaceLanguage language) const;
    // The English description (for logs and analytics).
    QString localizedDescription() const { return description(InterfaceLanguage::english); }

    friend bool operator==(const TranscriptionError&, const TranscriptionError&) = default;

private:
    TranscriptionError(Kind kind, const QString& message, int httpStatus, const ServiceAnswer& answer = {})
        : m_kind(kind), m_message(message), m_httpStatus(httpStatus), m_answer(answer)
    {}

    Kind m_kind;
    QString m_message;
    int m_httpStatus = 0;
    ServiceAnswer m_answer;
};

// A string-table text with its arguments put in, each once and literally.
QString localizedText(const QString& key, const QStringList& arguments, InterfaceLanguage language);

// `sentence` followed by a service's own words as a detail in `language`
// ("… OpenAI said: “…”"), or by the title of a page that answered in its
// place ("… Page title: “…”"); `sentence` alone when `detail` is empty.
QString withServiceDetail(const QString& sentence, const QString& detail, InterfaceLanguage language,
                          DetailSource source = DetailSource::service);

} // namespace qrv
