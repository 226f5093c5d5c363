// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "core/RecognitionLanguage.h"
#include "core/TranscriptionEngine.h"
#include "core/TranscriptionError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qrv {

// A failed request of one of the dictation's services, as the coordinator
// needs it: the text shown to the user, the analytics error type and whether
// the request was cancelled. A failure that the string tables word carries
// its key and arguments, so that it is shown in the interface language.
// What the user can do about a failure where the main window shows it.
enum class FailureRemedy {
    none,
    checkOpenAIKey, // the key was refused: the speech recognition settings hold it
};

struct ServiceFailure {
    QString description;
    QString analyticsType; // "network_error", "server_error", "no_api_key", ..., or the error type's name
    bool cancelled = false;
    QString localizationKey{};
    QStringList localizationArguments{};
    // Set for a failure worded with a detail in brackets ("… (%1)."), such as
    // the recorder's: the one argument is the detail, left out with its
    // brackets when empty, and a detail the app words itself is shown in
    // the interface language too.
    bool wordedWithDetail = false;
    // A service's own words about it (fit for a label), shown after the
    // text in the main window only; empty when it said nothing usable.
    QString serviceDetail{};
    FailureRemedy remedy = FailureRemedy::none;
    // Whose words serviceDetail are: the service's, or the title of a page
    // that answered in its place.
    DetailSource detailSource = DetailSource::service;

    // The text for the user in `language`: the worded failure, else the
    // description. What a notice shows.
    QString text(InterfaceLanguage language) const;
    // The text followed by the service's own words, when there are any:
    // what the main window shows.
    QString message(InterfaceLanguage language) const;

    // A failure worded by `key` with `detail` in brackets (see
    // wordedWithDetail); `description` stays the English text for logs.
    static ServiceFailure withDetail(const QString& description, const QString& analyticsType, const QString& key,
                                     const QString& detail)
    {
        return {description, analyticsType, false, key, {detail}, true};
    }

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
// drives, each one call. The app's implementation (AppDictationServices)
// serves them from the recognition back-ends, the term dictionaries, the AI
// correction client and the translation engines; the tests hand in a fake.
// Called on the main thread; every completion is called once, on the main
// thread.
class DictationServices {
public:
    virtual ~DictationServices() = default;

    // Recognises a recording with the given engine. Language: "ru", "en",
    // "uk", or nothing for automatic detection. Returns the way to stop the
    // recognition (the cloud request is aborted, the on-device decoder stopped).
    virtual CancelRequest recognize(TranscriptionEngine engine, const QString& audioPath,
                                    const std::optional<QString>& languageCode, const std::optional<QString>& prompt,
                                    TextCompletion done) const = 0;
    // Whether the local model chosen in the settings is installed (after
    // re-reading the installed models when asked to).
    virtual bool isLocalModelInstalled(bool refreshModels) const = 0;
    // How far the download of the local model chosen in the settings has
    // come (0 to 1) while it runs; nothing when it is not downloading.
    virtual std::optional<double> localModelDownloadProgress() const = 0;
    // Whether a usable OpenAI key is stored (cloud recognition, the AI fix
    // and cloud translation need one).
    virtual bool hasOpenAIKey() const = 0;
    // The term dictionaries: rewritten text and the replacements made.
    virtual AliasResult applyDictionaryAliases(const QString& text, const QStringList& categories,
                                               RecognitionLanguage language) const = 0;
    // The AI fix of a text with the language's fix prompt (512 tokens, 8 s).
    virtual void aiFix(const QString& text, RecognitionLanguage language, TextCompletion done) const = 0;
    // Whether an AI fix's answer may replace the original text.
    virtual bool isAcceptableCorrection(const QString& original, const QString& corrected,
                                        RecognitionLanguage language) const = 0;
    // The clean-up of a dictated prompt that names project files.
    virtual void cleanUpProjectPrompt(const QString& text, RecognitionLanguage language, const QStringList& filePaths,
                                      TextCompletion done) const = 0;
    // Translation into English by one engine.
    virtual void translate(TranslationEngineChoice engine, const QString& text, RecognitionLanguage source,
                           TextCompletion done) const = 0;
};

} // namespace qrv
