// SPDX-License-Identifier: MIT
#pragma once

#include "capture/TranscriptionService.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

namespace qrv {

enum class OpenAIKeyValidationResult { valid, invalid, failed };

// Cloud recognition: sends a recording to the OpenAI audio-transcription API
// ("<base>/v1/audio/transcriptions", model "whisper-1", plain-text answer).
// The base address is QRV_OPENAI_BASE_URL when set, else the public API.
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
    static constexpr std::chrono::milliseconds kKeyCheckTimeout{10000};

    // `requestTimeout`: how long a transfer may stall before it fails.
    explicit OpenAIWhisperService(KeyProvider apiKey, std::chrono::milliseconds requestTimeout = kRequestTimeout,
                                  QObject* parent = nullptr);
    ~OpenAIWhisperService() override;

    // Fails with TranscriptionError::noAPIKey (before touching the file or
    // the network), TranscriptionError::audioFileError (the file cannot be
    // read), TranscriptionError::networkError with the answer's body (any
    // status outside 200...299; "Unknown error" when the body is not UTF-8),
    // or NetworkTransportError (no answer at all).
    QFuture<QString> transcribe(const QString& audioPath, const std::optional<QString>& language,
                                const std::optional<QString>& prompt) override;

    // Checks a key the user typed with "GET <base>/v1/models": 2xx valid,
    // 401/403 invalid, anything else or no answer within `timeout` failed. A
    // key of blanks only is invalid and sends nothing. Never fails itself.
    static QFuture<OpenAIKeyValidationResult> validateAPIKey(const QString& key,
                                                             std::chrono::milliseconds timeout = kKeyCheckTimeout);

    // QRV_OPENAI_BASE_URL, or "https://api.openai.com", without a trailing "/".
    static QString baseUrl();

private:
    KeyProvider m_apiKey;
    std::chrono::milliseconds m_requestTimeout;
    QNetworkAccessManager* m_network;
};

} // namespace qrv
