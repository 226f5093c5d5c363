// SPDX-License-Identifier: MIT
#pragma once

#include "history/TranscriptionHistoryItem.h"

#include <QString>

#include <optional>

namespace qrv {

// A report about one dictation: a copy of its history item, taken when the
// feedback form opens (later changes to the history do not reach it).
struct RecognitionFeedbackContext {
    TranscriptionHistoryItem item;

    // The recognised text to offer as an attachment: the final text, else the
    // raw text, each trimmed; nothing when both are blank.
    std::optional<QString> transcript() const;

    friend bool operator==(const RecognitionFeedbackContext&, const RecognitionFeedbackContext&) = default;
};

// What the feedback form was opened for: one dictation (from the result
// card or a history row) or a general report (help, settings).
class FeedbackInitialContext {
public:
    static FeedbackInitialContext general() { return FeedbackInitialContext(); }
    static FeedbackInitialContext recognition(const TranscriptionHistoryItem& item)
    {
        FeedbackInitialContext context;
        context.m_recognition = RecognitionFeedbackContext{item};
        return context;
    }

    bool isRecognition() const { return m_recognition.has_value(); }
    // The dictation of a recognition report; nothing for a general one.
    const std::optional<RecognitionFeedbackContext>& recognitionContext() const { return m_recognition; }

    // "general", or "recognition-" and the item's id in upper-case canonical
    // form (48 characters in all).
    QString id() const;

    friend bool operator==(const FeedbackInitialContext&, const FeedbackInitialContext&) = default;

private:
    FeedbackInitialContext() = default;
    std::optional<RecognitionFeedbackContext> m_recognition;
};

} // namespace qrv
