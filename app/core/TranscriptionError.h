// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The failures that the recognition back-ends define for themselves. A
// transport failure of the cloud back-end (offline, time-out, cancellation)
// is not one of these; it reaches the caller as the network layer's error.
// The descriptions are fixed English texts in every interface language.
class TranscriptionError
{
public:
    enum class Kind {
        networkError,   // an answer outside 200...299; carries its body
        noAPIKey,
        modelNotReady,
        audioFileError,
    };

    static TranscriptionError networkError(const QString& message) { return {Kind::networkError, message}; }
    static TranscriptionError noAPIKey() { return {Kind::noAPIKey, {}}; }
    static TranscriptionError modelNotReady() { return {Kind::modelNotReady, {}}; }
    static TranscriptionError audioFileError() { return {Kind::audioFileError, {}}; }

    Kind kind() const { return m_kind; }
    // The message of a networkError; empty for the other cases.
    const QString& message() const { return m_message; }

    // "Network error: <message>", "OpenAI API key is missing. Add it in
    // Settings.", "Whisper model is not ready. Wait for the download to
    // finish." or "Audio file error."
    QString localizedDescription() const;

    friend bool operator==(const TranscriptionError&, const TranscriptionError&) = default;

private:
    TranscriptionError(Kind kind, const QString& message) : m_kind(kind), m_message(message) {}

    Kind m_kind;
    QString m_message;
};

} // namespace qrv
