// SPDX-License-Identifier: MIT
#pragma once

#include "core/OpenAIKeyStorage.h"
#include "core/RecognitionLanguage.h"
#include "core/TranscriptionError.h"
#include "net/NetworkFailure.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace qrv {

// The client of the chat-completions API for repairing a transcript: the AI
// fix of a dictation or a history item, and the clean-up of a dictated
// prompt that carries project file paths. Never retries; what a failure means
// for the dictation is the caller's decision.
//
// The requests are asynchronous: each returns a QFuture that finishes with
// the sanitised answer or fails with a CorrectionError. Cancelling the future
// aborts the request, and the future then ends cancelled, never as a failure.
// Main thread.
class LLMCorrector final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LLMCorrector)

public:
    class CorrectionError {
    public:
        enum class Kind {
            apiError, // the API refused the request; carries its error message
            noAPIKey,
            networkFailure,
            timeout,
            emptyResponse,
            truncatedResponse, // the answer was cut off at the token limit
        };

        // `refusal`: OpenAI's refusal as recognition words it; `failure`:
        // an answer the transport would not take (one far too large).
        static CorrectionError apiError(const QString& message, std::optional<TranscriptionError> refusal = {},
                                        NetworkFailure failure = NetworkFailure::none)
        {
            return {Kind::apiError, message, failure, std::move(refusal)};
        }
        static CorrectionError noAPIKey() { return {Kind::noAPIKey, {}}; }
        static CorrectionError networkFailure(NetworkFailure failure = NetworkFailure::none)
        {
            return {Kind::networkFailure, {}, failure};
        }
        static CorrectionError timeout(NetworkFailure failure = NetworkFailure::timedOut)
        {
            return {Kind::timeout, {}, failure};
        }
        static CorrectionError emptyResponse() { return {Kind::emptyResponse, {}}; }
        static CorrectionError truncatedResponse() { return {Kind::truncatedResponse, {}}; }

        Kind kind() const { return m_kind; }
        const QString& message() const { return m_message; }
        // What the transport said of a request without a usable answer (a
        // time-out, a proxy asking for a password), for the user's sentence;
        // none when it said nothing of a known kind.
        NetworkFailure transportFailure() const { return m_failure; }
        // OpenAI's refusal (or its answer that is not text), worded as a
        // recognition's; nothing for the other failures.
        const std::optional<TranscriptionError>& refusal() const { return m_refusal; }
        // Fixed English texts; an apiError describes itself by its message.
        QString localizedDescription() const;

        friend bool operator==(const CorrectionError&, const CorrectionError&) = default;

    private:
        CorrectionError(Kind kind, const QString& message, NetworkFailure failure = NetworkFailure::none,
                        std::optional<TranscriptionError> refusal = {})
            : m_kind(kind), m_message(message), m_failure(failure), m_refusal(std::move(refusal))
        {}
        Kind m_kind;
        QString m_message;
        NetworkFailure m_failure = NetworkFailure::none;
        std::optional<TranscriptionError> m_refusal;
    };

    static constexpr int kAIFixMaxTokens = 512;
    static constexpr int kCleanupMaxTokens = 768;
    static constexpr std::chrono::milliseconds kTimeout{8000};

    // `apiKey` is asked at every request; "" means that no key is stored.
    explicit LLMCorrector(OpenAIKeyProvider apiKey, QObject* parent = nullptr);

    // One request: the system prompt and the text as the two messages, the
    // given answer limit and deadline. Finishes with the sanitised first
    // answer, keeping as many paragraphs as `text` has.
    QFuture<QString> correct(const QString& text, const QString& systemPrompt, int maxTokens,
                             std::chrono::milliseconds timeout);

    // The clean-up of a dictated prompt with the inserted file paths. A blank
    // text finishes at once with the text unchanged, without a request.
    QFuture<QString> cleanUpProjectPrompt(const QString& text, RecognitionLanguage language,
                                          const QStringList& filePaths);

    static QString aiFixSystemPrompt(RecognitionLanguage language);
    static QString projectCleanupSystemPrompt(RecognitionLanguage language, const QStringList& filePaths);

    // Trims the answer, keeps its first `paragraphs` paragraphs (blocks
    // separated by a blank line) and strips enclosing quotation marks.
    static QString sanitize(const QString& answer, int paragraphs = 1);

    // Whether a corrected text may replace the original: it must not have
    // translated Cyrillic text away (skipped for english) and must not have
    // fewer paragraphs than the original.
    static bool isAcceptableCorrection(const QString& original, const QString& corrected, RecognitionLanguage language);

    static QString estimatedCostText(const QString& input, const QString& output);

    // The number of non-blank blocks separated by blank lines.
    static int paragraphCount(const QString& text);

private:
    OpenAIKeyProvider m_apiKey;
    // Holds the requests in flight: they go with the corrector.
    QObject m_requests;
};

} // namespace qrv
