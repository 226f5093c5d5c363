// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// A failure that the platform layer reports in its own words: a network
// transfer that failed or timed out, a program that could not be started, an
// answer that is not JSON. Carried to the user with that description.
class SystemError {
public:
    enum class Kind {
        network,     // the transfer failed: refused, offline, TLS, cut off
        timedOut,    // the deadline passed before an answer came
        launch,      // a helper program could not be started
        invalidJson, // an answer that should be JSON is not
    };

    SystemError(Kind kind, const QString& description) : m_kind(kind), m_description(description) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const { return m_description; }

    friend bool operator==(const SystemError&, const SystemError&) = default;

private:
    Kind m_kind;
    QString m_description;
};

} // namespace qrv
