// SPDX-License-Identifier: MIT
#pragma once

#include "core/OpenAIKeyStorage.h"
#include "processing/PromptTranslationEngine.h"

#include <QObject>

#include <chrono>

namespace qrv {

// Translates through the chat-completions API with a fixed translator
// prompt; the languages given are not sent, the prompt always asks for
// English. Fails with TranscriptionError::noAPIKey without a key (nothing is
// sent), TranscriptionError::networkError with the API's message for a
// refusal or an answer without a translation, and SystemError for a transfer
// that failed, timed out, or brought no JSON. Main thread.
class OpenAIPromptTranslationEngine final : public PromptTranslationEngine {
public:
    static constexpr std::chrono::milliseconds kTimeout{60000};

    explicit OpenAIPromptTranslationEngine(OpenAIKeyProvider apiKey, std::chrono::milliseconds timeout = kTimeout);
    OpenAIPromptTranslationEngine(const OpenAIPromptTranslationEngine&) = delete;
    OpenAIPromptTranslationEngine& operator=(const OpenAIPromptTranslationEngine&) = delete;

    QString id() const override { return QStringLiteral("openai"); }
    QString displayName() const override { return QStringLiteral("OpenAI"); }
    QFuture<QString> translate(const QString& text, RecognitionLanguage source, RecognitionLanguage target) override;

private:
    OpenAIKeyProvider m_apiKey;
    std::chrono::milliseconds m_timeout;
    // Holds the requests in flight: they go with the engine.
    QObject m_requests;
};

} // namespace qrv
