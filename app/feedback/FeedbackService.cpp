// SPDX-License-Identifier: MIT
#include "feedback/FeedbackService.h"

#include "core/Localizer.h"
#include "core/NetworkFailureText.h"
#include "core/OpenAIApi.h"
#include "core/TranscriptionError.h"
#include "feedback/FeedbackServerAnswer.h"
#include "feedback/NetworkReachability.h"
#include "net/HttpExchange.h"
#include "threads/Clock.h"

#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qrv {

namespace {

qint64 toMilliseconds(double seconds)
{
    return qint64(std::llround(seconds * 1000.0));
}

// `done` as a callback that does nothing once `context` is gone (without a
// context it always runs).
FeedbackService::Done runWhileAlive(QObject* context, FeedbackService::Done done)
{
    return [guard = QPointer<QObject>(context), hadContext = context != nullptr,
            done = std::move(done)](const FeedbackSubmission& submission) {
        if (done && (!hadContext || guard))
            done(submission);
    };
}

} // namespace

FeedbackService::FeedbackService(FeedbackServiceParts parts, QObject* parent)
    : QObject(parent), m_clock(*parts.clock), m_reachability(*parts.reachability), m_baseUrl(parts.baseUrl),
      m_language(std::move(parts.language)), m_requestTimeout(parts.requestTimeout),
      m_requestDeadline(parts.requestDeadline), m_queueStore(*parts.store)
{
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

FeedbackService::~FeedbackService()
{
    // Requests still out end here without an answer: their handlers use
    // members that are about to go.
    for (HttpExchange* exchange : findChildren<HttpExchange*>(Qt::FindDirectChildrenOnly)) {
        disconnect(exchange, nullptr, this, nullptr);
        exchange->abort();
    }
}

InterfaceLanguage FeedbackService::language() const
{
    return m_language ? m_language() : InterfaceLanguage::english;
}

QString FeedbackService::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), language());
}

FeedbackSubmissionError FeedbackService::networkError(NetworkFailure failure, InterfaceLanguage language)
{
    const QString said = failure == NetworkFailure::none || failure == NetworkFailure::other
                             ? localizedString(QStringLiteral("feedback.error.generic"), language)
                             : networkFailureText(failure, language);
    return FeedbackSubmissionError{FeedbackSubmissionError::Kind::network, 0, said, std::nullopt, failure};
}

QString FeedbackService::queuedMessage(const FeedbackSubmissionError& error, InterfaceLanguage language)
{
    // "Later" alone would not come by itself after a lasting failure.
    if (error.lastsUntilFixed())
        return localizedString(QStringLiteral("feedback.saved_not_sent"), language).arg(error.message);
    return localizedString(QStringLiteral("feedback.queued_message"), language);
}

QString FeedbackService::serverMessage(int status, const QByteArray& body) const
{
    if (status == 400)
        return text("feedback.error.form");
    if (status == 403)
        return text("feedback.error.unavailable");
    if (status == 429)
        return text("feedback.error.rate_limit");
    if (status >= 500 && status <= 599)
        return text("feedback.error.server");
    // Any other status shows the service's own words, quoted after a
    // sentence in the interface language and made fit for a label; a blank
    // message would leave an empty quote, so it reads as no message.
    const std::optional<FeedbackServerAnswer::ErrorBody> error = FeedbackServerAnswer::readErrorBody(body);
    const QString words = error ? OpenAIApi::shownDetail(error->message) : QString();
    if (!words.isEmpty())
        return localizedText(QStringLiteral("feedback.error.service_said"), {QString::number(status), words},
                             language());
    return text("feedback.error.generic");
}

void FeedbackService::send(const FeedbackRequestPayload& payload, QObject* context, Done done)
{
    const Done deliver = runWhileAlive(context, std::move(done));

    if (!isConfigured()) {
        FeedbackSubmission submission;
        submission.error = FeedbackSubmissionError{FeedbackSubmissionError::Kind::notConfigured, 0,
                                                   text("feedback.error.not_configured"), std::nullopt};
        QTimer::singleShot(0, this, [deliver, submission] { deliver(submission); });
        return;
    }

    // Reports never reach a cache, a cookie jar or a redirected address: the
    // exchange has none of them, and a redirect is an answer like any other.
    HttpBody body;
    body.append(payload.toRequestBody());
    auto* exchange = new HttpExchange("POST", QUrl(m_baseUrl + QStringLiteral("/api/feedback")),
                                      {{"Content-Type", "application/json"},
                                       {"X-App-Feedback-Key", kFeedbackKey},
                                       {"X-App-Install-Id", installID().toUtf8()}},
                                      std::move(body), this);
    exchange->setStallLimit(m_requestTimeout);
    // The whole request has a deadline too, on the service's clock: the
    // stall limit restarts with every byte, so an answer that trickles
    // would keep the form sending for ever.
    exchange->setClock(m_clock);
    exchange->setDeadline(m_requestDeadline);
    // A report the service took twice is filed twice: it goes again only
    // where the service cannot have taken it (the queue sends it later when
    // it is told it was not delivered).
    exchange->setDelivery(HttpExchange::Delivery::atMostOnce);
    // The service's answer is read no further than a refusal needs: a body
    // past the cap ends the exchange (its status still tells the outcome).
    exchange->setBodyCap(kMaxAnswerBytes);
    auto answer = std::make_shared<QByteArray>();
    // Runs once, when the exchange has ended one way or another.
    auto conclude = [this, exchange, answer, deliver] {
        exchange->deleteLater();
        *answer += exchange->read(exchange->bytesAvailable());
        const int code = exchange->status();
        // Errors of the network layer itself (refused, closed, timed out, cut
        // off, TLS, proxy, an answer that is not HTTP): the answer, if any
        // came, is not whole. A refusal is a status, read as far as its cap.
        const NetworkFailure failure = exchange->failure();
        FeedbackSubmission submission;
        if (code == 0 || (failure != NetworkFailure::none && failure != NetworkFailure::tooLarge)) {
            // What went wrong, with what to do, when it is known.
            submission.error = networkError(failure, language());
            // A connection that closed once the report went out whole may
            // have closed after the service filed it.
            submission.error->mayHaveArrived = (failure == NetworkFailure::closedWithoutAnswer
                                                || failure == NetworkFailure::closedEarly)
                                               && exchange->mayHaveBeenTaken();
        } else if (code >= 200 && code <= 299) {
            submission.outcome = FeedbackSubmission::Outcome::sent;
            submission.message = text("feedback.sent_message");
        } else {
            submission.error = FeedbackSubmissionError{
                FeedbackSubmissionError::Kind::server, code, serverMessage(code, *answer),
                FeedbackServerAnswer::retryAfterSeconds(*answer, exchange->header("Retry-After"),
                                                        exchange->header("Date"), m_clock.now())};
        }
        deliver(submission);
    };
    connect(exchange, &HttpExchange::readyRead, this,
            [exchange, answer] { *answer += exchange->read(exchange->bytesAvailable()); });
    connect(exchange, &HttpExchange::finished, this, conclude);
    exchange->start();
}

void FeedbackService::submit(const FeedbackRequestPayload& payload, QObject* context, Done done)
{
    const Done deliver = runWhileAlive(context, std::move(done));
    // The attempt is this service's own: it is delivered or queued even when
    // the form that asked for it has closed meanwhile.
    send(payload, this, [this, payload, deliver, generation = m_queueGeneration](const FeedbackSubmission& attempt) {
        if (attempt.outcome == FeedbackSubmission::Outcome::sent) {
            deliver(attempt);
            // The service just took a report: what waits in the queue may
            // well go through too, whatever back-off it was waiting out.
            m_isNetworkAvailable = true;
            if (!m_queueStore.load().isEmpty())
                startPass(PassForce::ignoreRetryDate);
            return;
        }
        if (attempt.error && attempt.error->isRetryable() && generation == m_queueGeneration) {
            enqueue(payload);
            FeedbackSubmission queued;
            queued.outcome = FeedbackSubmission::Outcome::queued;
            queued.message = queuedMessage(*attempt.error, language());
            queued.error = attempt.error;
            deliver(queued);
            return;
        }
        deliver(attempt);
    });
}

void FeedbackService::startRetryLoop()
{
    if (m_isRetryLoopStarted)
        return;
    m_isRetryLoopStarted = true;
    connect(&m_reachability, &NetworkReachability::reachabilityChanged, this, &FeedbackService::handleReachability);
    m_reachability.start();
    scheduleQueueProcessing();
}

void FeedbackService::forgetQueue()
{
    ++m_queueGeneration;
    cancelRetryTimer();
    m_nextNetworkBackoff = kFirstNetworkBackoff;
    m_queueStore.clear();
}

void FeedbackService::handleReachability(bool usable)
{
    const bool wasAvailable = m_isNetworkAvailable;
    m_isNetworkAvailable = usable;
    if (!usable)
        return; // a pending timer stays; its pass stops at the network test
    if (wasAvailable)
        scheduleQueueProcessing();
    else
        startPass(PassForce::ignoreRetryDate);
}

void FeedbackService::cancelRetryTimer()
{
    m_retryTimer.reset();
}

void FeedbackService::scheduleQueueProcessing()
{
    cancelRetryTimer();
    if (!isConfigured() || m_queueStore.load().isEmpty() || !m_isNetworkAvailable)
        return;
    std::optional<QDateTime> retryAt = m_queueStore.nextRetryAt();
    if (!retryAt) {
        startPass(PassForce::respectRetryDate);
        return;
    }
    const QDateTime now = m_clock.now();
    // No answer asks for more than a day; a date further ahead (a clock that
    // was wrong when it was stored) is brought back to a day from now.
    const QDateTime latest = now.addMSecs(toMilliseconds(FeedbackServerAnswer::kLongestRetrySeconds));
    if (*retryAt > latest) {
        retryAt = latest;
        m_queueStore.setNextRetryAt(retryAt);
    }
    const qint64 waitMs = now.msecsTo(*retryAt);
    if (waitMs <= 0) {
        startPass(PassForce::respectRetryDate);
        return;
    }
    m_retryTimer = std::make_unique<QObject>();
    m_clock.runAfter(std::chrono::milliseconds(waitMs), m_retryTimer.get(), [this] {
        // The timer object goes later: this runs inside its own callback.
        m_retryTimer.release()->deleteLater();
        startPass(PassForce::respectRetryDate);
    });
}

void FeedbackService::startPass(PassForce force)
{
    QTimer::singleShot(0, this, [this, force] { processQueue(force); });
}

void FeedbackService::processQueue(PassForce force)
{
    if (m_isProcessingQueue || !m_isNetworkAvailable || !isConfigured())
        return;
    const QList<QueuedFeedback> queue = m_queueStore.load();
    if (queue.isEmpty()) {
        cancelRetryTimer();
        return;
    }
    const QueuedFeedback first = queue.first();
    const QDateTime passStart = m_clock.now();
    if (force == PassForce::respectRetryDate) {
        const std::optional<QDateTime> retryAt = m_queueStore.nextRetryAt();
        if (retryAt && *retryAt > passStart) {
            scheduleQueueProcessing();
            return;
        }
    }
    m_isProcessingQueue = true;
    send(first.payload, this,
         [this, id = first.id, passStart, generation = m_queueGeneration](const FeedbackSubmission& outcome) {
             finishPass(id, passStart, generation, outcome);
         });
}

void FeedbackService::finishPass(const QUuid& sent, const QDateTime& passStart, quint64 queueGeneration,
                                 const FeedbackSubmission& outcome)
{
    if (queueGeneration != m_queueGeneration) {
        // A reset emptied the queue while the report was out: nothing of
        // this pass is written over what the reset left.
        m_isProcessingQueue = false;
        emit queuePassFinished();
        scheduleQueueProcessing();
        return;
    }
    // The queue is read again: the form may have added reports while the
    // request was out. Only the report that was sent is taken away.
    auto removeSent = [this, &sent] {
        QList<QueuedFeedback> queue = m_queueStore.load();
        queue.removeIf([&sent](const QueuedFeedback& record) { return record.id == sent; });
        m_queueStore.save(queue);
    };
    if (outcome.outcome == FeedbackSubmission::Outcome::sent) {
        removeSent();
        m_queueStore.setNextRetryAt(std::nullopt);
        m_nextNetworkBackoff = kFirstNetworkBackoff;
    } else if (outcome.error && outcome.error->isRetryable()
               && outcome.error->kind == FeedbackSubmissionError::Kind::network) {
        // Without an answer the queue waits a growing while and tries again,
        // also when no network monitor ever reports a change.
        m_queueStore.setNextRetryAt(passStart.addSecs(m_nextNetworkBackoff.count()));
        m_nextNetworkBackoff = std::min(m_nextNetworkBackoff * 2, kLongestNetworkBackoff);
    } else if (outcome.error && outcome.error->isRetryable()) {
        // Whatever the server asks for, a retry waits at least the back-off's
        // first step: a wait of zero (or less) would have the queue send
        // again at once, over and over.
        const double asked = outcome.error->retryAfterSeconds.value_or(double(kDefaultServerRetry.count()));
        const double wait = std::max(asked, double(kFirstNetworkBackoff.count()));
        m_queueStore.setNextRetryAt(passStart.addMSecs(toMilliseconds(wait)));
    } else {
        // Refused for good (400, 403, 404, ...): another attempt would be
        // refused the same way. Or it went out whole and the connection
        // closed unanswered: the service may have filed it, and another
        // attempt could file it twice.
        removeSent();
        m_queueStore.setNextRetryAt(std::nullopt);
    }
    m_isProcessingQueue = false;
    emit queuePassFinished();
    scheduleQueueProcessing();
}

void FeedbackService::enqueue(const FeedbackRequestPayload& payload)
{
    QList<QueuedFeedback> queue = m_queueStore.load();
    queue.append(QueuedFeedback{QUuid::createUuid(), m_clock.now(), payload});
    m_queueStore.save(queue);
    scheduleQueueProcessing();
}

} // namespace qrv

#include "moc_FeedbackService.cpp"
