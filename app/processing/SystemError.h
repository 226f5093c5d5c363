// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace qrv {

// A failure that the platform layer reports in its own words: a network
// transfer that failed or timed out, a program that could not be started, an
// answer that is not JSON. Carried to the user with that description; as a
// std::exception, what() gives the same text in UTF-8.
class SystemError : public std::exception {
public:
    enum class Kind {
        network,     // the transfer failed: refused, offline, TLS, cut off
        timedOut,    // the deadline passed before an answer came
        launch,      // a helper program could not be started
        invalidJson, // an answer that should be JSON is not
    };

    SystemError(Kind kind, const QString& description)
        : m_kind(kind), m_description(description), m_what(description.toUtf8())
    {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const SystemError& a, const SystemError& b)
    {
        return a.m_kind == b.m_kind && a.m_description == b.m_description;
    }

private:
    Kind m_kind;
    QString m_description;
    QByteArray m_what;
};

} // namespace qrv
