// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qrv {

// A failed request of one of the dictation's services, as the coordinator
// needs it: the text shown to the user, the analytics error type and whether
// the request was cancelled.
struct ServiceFailure {
    QString description;
    QString analyticsType; // "network_error", "no_api_key", ..., or the error type's name
    bool cancelled = false;

    // The failure of a request that was cancelled.
    static ServiceFailure cancellation()
    {
        return {QStringLiteral("Cancelled"), QStringLiteral("CancellationError"), true};
    }
};

// The answer of an asynchronous text request: the text, or the failure.
struct TextOutcome {
    std::optional<QString> text;
    ServiceFailure failure;

    static TextOutcome success(const QString& value) { return {value, {}}; }
    static TextOutcome failed(const ServiceFailure& why) { return {std::nullopt, why}; }
};
using TextCompletion = std::function<void(const TextOutcome&)>;

// Stops an outstanding request: its completion then comes back cancelled
// once the service has let go of the work. Empty when the request cannot be
// stopped; calling it after the request has answered does nothing.
using CancelRequest = std::function<void()>;

struct AliasReplacement {
    QString alias;
    QString canonical;
    int count = 0;
};
struct AliasResult {
    QString text;
    QList<AliasReplacement> replacements;
};

enum class TranslationEngineChoice { OpenAI, Local };

// The recognition, correction and translation services the coordinator
// drives, each one call. The app wires them to the recognition back-ends, the
// term dictionaries, the AI correction client and the translation engines;
// every completion is called once, on the main thread.
struct DictationServices {
    // Recognises a recording with the given engine. Language: "ru", "en",
    // "uk", or nothing for automatic detection. Returns the way to stop the
    // recognition (the cloud request is aborted, the on-device decoder stopped).
    std::function<CancelRequest(TranscriptionEngine, const QString& audioPath,
                                const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                                TextCompletion)>
        recognize;
    // Whether the local model chosen in the settings is installed (after
    // re-reading the installed models when asked to).
    std::function<bool(bool refreshModels)> isLocalModelInstalled;
    // Whether a usable OpenAI key is stored (cloud recognition, the AI fix
    // and cloud translation need one). Unset: no key.
    std::function<bool()> hasOpenAIKey;
    // The term dictionaries: rewritten text and the replacements made.
    std::function<AliasResult(const QString& text, const QStringList& categories, RecognitionLanguage)>
        applyDictionaryAliases;
    // The AI fix of a text with the language's fix prompt (512 tokens, 8 s).
    std::function<void(const QString& text, RecognitionLanguage, TextCompletion)> aiFix;
    std::function<bool(const QString& original, const QString& corrected, RecognitionLanguage)>
        isAcceptableCorrection;
    // The clean-up of a dictated prompt that names project files.
    std::function<void(const QString& text, RecognitionLanguage, const QStringList& filePaths, TextCompletion)>
        cleanUpProjectPrompt;
    // Translation into English by one engine.
    std::function<void(TranslationEngineChoice, const QString& text, RecognitionLanguage source, TextCompletion)>
        translate;
};

} // namespace qrv
