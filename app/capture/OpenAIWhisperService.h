// SPDX-License-Identifier: MIT
#pragma once

#include "capture/TranscriptionService.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace qrv {

// Cloud recognition: sends a recording to the OpenAI audio-transcription API
// ("<base>/v1/audio/transcriptions", model "whisper-1", plain-text answer).
// The request goes through OpenAIRequest (base address, key, redaction).
//
// The key comes from `apiKey` at every request ("" when none is stored), so
// a key changed in the settings is used by the next request. The key is sent
// only in the Authorization header; it never reaches a log or an error text.
// Lives on the main thread; requests run asynchronously on its event loop.
class OpenAIWhisperService final : public QObject, public TranscriptionService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenAIWhisperService)

public:
    using KeyProvider = std::function<QString()>;
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};
    // The longest transcript taken from an answer. An hour of fast speech
    // is well under 200 KB even in a script of two bytes a letter; a longer
    // answer comes from a proxy or a broken endpoint, and laying it out would
    // only freeze the windows that show it.
    static constexpr qint64 kMaxTranscriptBytes = 512 * 1024;

    // How long a whole recognition request may take: `floor` plus
    // `perAudioSecond` seconds for each second of audio, at most `cap`. The
    // length of the audio is judged from the file's size as 16 kHz mono
    // 16-bit sound (compressed files count shorter: the floor covers them).
    struct Deadline {
        std::chrono::milliseconds floor{120000};
        double perAudioSecond = 2.0;
        std::chrono::milliseconds cap{900000};

        std::chrono::milliseconds forAudioBytes(qint64 bytes) const;
    };

    // `requestTimeout`: how long a transfer may stall before it fails.
    explicit OpenAIWhisperService(KeyProvider apiKey, std::chrono::milliseconds requestTimeout = kRequestTimeout,
                                  QObject* parent = nullptr);
    ~OpenAIWhisperService() override;

    // Fails with TranscriptionError::noAPIKey (before touching the file or
    // the network), TranscriptionError::audioFileError (the file cannot be
    // read), TranscriptionError::networkError with the answer's body (any
    // status outside 200...299, a redirect included, which is never
    // followed; "Unknown error" when the body is not UTF-8), or
    // NetworkTransportError (no answer at all).
    // A request that has no whole answer within its deadline fails with
    // NetworkTransportError (timedOut, and a message that says so); an answer
    // not UTF-8 fails with TranscriptionError::networkError saying so, and a
    // successful one longer than kMaxTranscriptBytes with
    // TranscriptionError::answerTooLong.
    QFuture<QString> transcribe(const QString& audioPath, const std::optional<QString>& language,
                                const std::optional<QString>& prompt) override;

    void setDeadline(const Deadline& deadline) { m_deadline = deadline; }
    const Deadline& deadline() const { return m_deadline; }

private:
    KeyProvider m_apiKey;
    std::chrono::milliseconds m_requestTimeout;
    Deadline m_deadline;
};

} // namespace qrv
