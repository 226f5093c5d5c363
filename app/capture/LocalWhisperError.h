// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <exception>

namespace qrv {

// A failure of the on-device engine while it transcribes (the model cannot
// decode the audio). Thrown through the recognition's future unchanged; the
// description is a fixed English text.
class LocalWhisperError : public std::exception {
public:
    explicit LocalWhisperError(const QString& description) : m_description(description), m_utf8(description.toUtf8()) {}

    const QString& localizedDescription() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace qrv
