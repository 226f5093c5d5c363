// SPDX-License-Identifier: MIT
#pragma once

#include "core/RecognitionLanguage.h"
#include "dictation/DictationServices.h"
#include "processing/TranscriptionFilterStore.h"

#include <QString>

#include <optional>

namespace qrv {

// What a recording cut at its markers asks for each slice: its recognition,
// the exclusion rules and term dictionaries on its text, and whether
// developer-log records are written. The dictation's recognition serves it
// with the settings' engine and the post-processing chain; tests hand in a
// fake. Main thread only.
class SliceRecognizer {
public:
    virtual ~SliceRecognizer() = default;

    // Recognises one slice file; `done` is called once, on the main thread.
    // Returns the way to stop the recognition (empty when there is nothing
    // to stop).
    virtual CancelRequest recognizeSlice(const QString& audioPath, RecognitionLanguage language,
                                         const std::optional<QString>& prompt, const QString& label,
                                         TextCompletion done) = 0;
    // The exclusion rules on a slice's text, without a toast.
    virtual TranscriptionProcessingResult applyExclusionRules(const QString& text) const = 0;
    virtual QString applyDictionaryAliases(const QString& text, RecognitionLanguage language,
                                           const QString& label) const = 0;
    virtual bool developerMode() const = 0;
};

} // namespace qrv
