// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "feedback/FeedbackQueueStore.h"
#include "feedback/FeedbackRequestPayload.h"
#include "feedback/FeedbackSubmissionError.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace qrv {

class Clock;
class NetworkReachability;

// What the feedback service is built from.
struct FeedbackServiceParts {
    SettingsFile* store = nullptr; // the preferences file
    Clock* clock = nullptr;
    NetworkReachability* reachability = nullptr;
    // "<scheme>://<host>[:port]" of the feedback service, without a trailing
    // "/"; empty when this build has none (nothing can be sent then).
    QString baseUrl;
    // The interface language at the moment a message is made.
    std::function<InterfaceLanguage()> language;
    // A request that moves no byte for this long ends as a network failure.
    std::chrono::milliseconds requestTimeout{60000};
    // A request that has not ended this long after it started (an answer
    // that trickles in keeps the timeout above from ever passing) is aborted
    // and ends as a network failure too. Counted on the service's clock.
    std::chrono::milliseconds requestDeadline{120000};
};

// Sends feedback reports to the product's web service and keeps the reports
// that could not be delivered (no network, a rate limit, a server error) in
// a queue in the preferences store, sent again later, oldest first, one at a
// time, without the user doing anything.
//
// Requests: POST "<base>/api/feedback" with "Content-Type: application/json",
// "X-App-Feedback-Key" and "X-App-Install-Id", the payload as body.
//
// When the queue sends: at once after an enqueue, a delivery or a drop; at
// the stored retry date (a one-shot timer); at once when the network comes
// back. A 429 or 5xx answer sets the retry date (the server's wait, else
// 300 s, never less than 30 s whatever the server says); a network failure
// sets a growing back-off (30 s doubling to 1 h);
// a delivered report clears it. A successful submission from the form wakes
// the queue at once. The stored queue and retry date outlive the process.
//
// A report goes to the service at most once where it may have been filed: one
// that went out whole and met a connection closing without a whole answer is
// never queued (the form tells the failure, and the user may send it again),
// and a queued one that meets it leaves the queue.
//
// Main thread only; every callback runs there.
class FeedbackService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackService)
public:
    static constexpr const char* kFeedbackKey = "3b8e0c6f1a2d7e9b0c3f6a8d1e4b7c0a9f2e5d8b1c4a7f0e3d6b9c2a5f8e1d4b";
    // The most of the service's answer that is read; a longer one is cut.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024;
    static constexpr std::chrono::seconds kDefaultServerRetry{300};
    static constexpr std::chrono::seconds kFirstNetworkBackoff{30};
    static constexpr std::chrono::seconds kLongestNetworkBackoff{3600};

    using Done = std::function<void(const FeedbackSubmission&)>;

    explicit FeedbackService(FeedbackServiceParts parts, QObject* parent = nullptr);
    ~FeedbackService() override;

    // Whether this build knows where to send reports.
    bool isConfigured() const { return !m_baseUrl.isEmpty(); }

    // Delivers the report, or queues it when the attempt failed in a way that
    // is worth retrying (the outcome is then "queued", not an error). `done`
    // runs once, unless `context` is gone by then; the report is delivered
    // or queued either way.
    void submit(const FeedbackRequestPayload& payload, QObject* context, Done done);

    // One delivery attempt, nothing queued: outcome "sent" or "failed".
    void send(const FeedbackRequestPayload& payload, QObject* context, Done done);

    // Starts the network monitor and the queue; later calls do nothing.
    void startRetryLoop();

    // The factory reset: the queued reports, their retry date and the
    // records set aside go, a waiting retry is cancelled and the network
    // back-off starts over. An attempt still out when it runs leaves the
    // queue as the reset left it: a queue pass neither removes its report
    // nor sets a retry date, and a report from the form that then fails is
    // not queued (the form is told the failure).
    void forgetQueue();

    // The error of a report that got no whole HTTP answer: `failure` told in
    // `language` with what to do, or the generic sentence where nothing more
    // is known.
    static FeedbackSubmissionError networkError(NetworkFailure failure, InterfaceLanguage language);
    // What the form says of a report queued after `error`: that it goes later
    // by itself, or, for a failure that lasts until someone acts (a proxy
    // asking for a password), that failure with what to do.
    static QString queuedMessage(const FeedbackSubmissionError& error, InterfaceLanguage language);

    QString installID() { return m_queueStore.installID(); }
    FeedbackQueueStore& queueStore() { return m_queueStore; }
    bool isNetworkAvailable() const { return m_isNetworkAvailable; }
    bool isProcessingQueue() const { return m_isProcessingQueue; }
    bool hasPendingRetryTimer() const { return m_retryTimer != nullptr; }

signals:
    // A queue pass has ended (delivered, kept or dropped its report).
    void queuePassFinished();

private:
    enum class PassForce { respectRetryDate, ignoreRetryDate };

    void handleReachability(bool usable);
    void scheduleQueueProcessing();
    void startPass(PassForce force);
    void processQueue(PassForce force);
    void finishPass(const QUuid& sent, const QDateTime& passStart, quint64 queueGeneration,
                    const FeedbackSubmission& outcome);
    void enqueue(const FeedbackRequestPayload& payload);
    void cancelRetryTimer();
    InterfaceLanguage language() const;
    QString text(const char* key) const;
    QString serverMessage(int status, const QByteArray& body) const;

    Clock& m_clock;
    NetworkReachability& m_reachability;
    QString m_baseUrl;
    std::function<InterfaceLanguage()> m_language;
    std::chrono::milliseconds m_requestTimeout;
    std::chrono::milliseconds m_requestDeadline;
    FeedbackQueueStore m_queueStore;

    std::unique_ptr<QObject> m_retryTimer; // deleting it cancels the timer
    bool m_isRetryLoopStarted = false;
    bool m_isProcessingQueue = false;
    bool m_isNetworkAvailable = true;
    // Counts the resets: an attempt that started under another count answers
    // to a queue that no longer holds its report.
    quint64 m_queueGeneration = 0;
    std::chrono::seconds m_nextNetworkBackoff = kFirstNetworkBackoff;
};

} // namespace qrv
