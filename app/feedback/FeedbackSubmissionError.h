// SPDX-License-Identifier: MIT
#pragma once

#include "net/NetworkFailure.h"

#include <QString>

#include <optional>

namespace qrv {

// Why one report was not delivered. The message is what the form shows.
struct FeedbackSubmissionError {
    enum class Kind {
        server,        // the service answered outside 200..299
        network,       // no HTTP answer: refused, offline, timed out, cut off
        notConfigured, // this build has no feedback service address
    };
    Kind kind = Kind::network;
    int statusCode = 0;                              // server only
    QString message;                                 // localised, or the server's own text
    std::optional<double> retryAfterSeconds;         // server only: the wait it asked for
    NetworkFailure transport = NetworkFailure::none; // network only: what the transport said
    // Network only: the report went out whole and the connection closed
    // without a whole answer, so the service may have filed it.
    bool mayHaveArrived = false;

    QString errorDescription() const { return message; }

    // Network failures, rate limits (429) and server errors (500 and up) are
    // worth another attempt later; every other answer is final. A report
    // that may have arrived is not sent again on its own: it would be filed
    // twice.
    bool isRetryable() const
    {
        return (kind == Kind::network && !mayHaveArrived)
               || (kind == Kind::server && (statusCode == 429 || statusCode >= 500));
    }

    // A network failure that comes back on every attempt until someone acts
    // (a proxy that asks for a password, a certificate the system does not
    // trust, an answer that is not HTTP): a report queued after it waits for
    // that, not for time to pass.
    bool lastsUntilFixed() const { return kind == Kind::network && networkFailureLasts(transport); }
};

// How one submission ended: delivered now, queued for a later attempt, or
// failed with an error for the user to see.
struct FeedbackSubmission {
    enum class Outcome { sent, queued, failed };
    Outcome outcome = Outcome::failed;
    QString message;                              // sent and queued: the text to show
    std::optional<FeedbackSubmissionError> error; // failed, and queued: why it was not delivered now
};

} // namespace qrv
