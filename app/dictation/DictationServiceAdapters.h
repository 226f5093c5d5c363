// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/DictationServices.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>

namespace qrv {

class LLMCorrector;
class TranscriptionService;
class TranslationService;

// The dictation's service calls over the app's own services: the
// recognition back-ends, the term dictionaries, the AI correction client and
// the translation engines.
namespace DictationServiceAdapters {

// The failure a service's error stands for: its text for the user, its
// analytics error type, and whether it was a cancellation.
ServiceFailure failureFrom(std::exception_ptr error);

// Calls `done` on the main thread (in `context`) when the future finishes.
void complete(QFuture<QString> future, QObject* context, TextCompletion done);

// Recognition with whichever back-end `serviceFor` gives for the engine; the
// returned handle cancels the back-end's future.
std::function<CancelRequest(TranscriptionEngine, const QString&, const std::optional<QString>&,
                            const std::optional<QString>&, TextCompletion)>
recognizer(std::function<TranscriptionService*(TranscriptionEngine)> serviceFor, QObject* context);

AliasResult applyDictionaryAliases(const QString& text, const QStringList& categories, RecognitionLanguage language);

std::function<void(const QString&, RecognitionLanguage, TextCompletion)> aiFix(LLMCorrector& corrector,
                                                                              QObject* context);
std::function<void(const QString&, RecognitionLanguage, const QStringList&, TextCompletion)>
projectCleanUp(LLMCorrector& corrector, QObject* context);
std::function<void(TranslationEngineChoice, const QString&, RecognitionLanguage, TextCompletion)>
translator(TranslationService& service, QObject* context);

} // namespace DictationServiceAdapters
} // namespace qrv
