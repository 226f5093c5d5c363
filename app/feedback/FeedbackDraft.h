// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackInitialContext.h"
#include "feedback/FeedbackRequestPayload.h"
#include "feedback/FeedbackType.h"

#include <QString>

namespace qrv {

// What the user has entered into the feedback form, its rules and the report
// made of it. The form's view shows and edits one draft; nothing of it is
// stored.
struct FeedbackDraft {
    static constexpr qsizetype kShortestMessage = 20;
    static constexpr qsizetype kLongestMessage = 10000;
    static constexpr qsizetype kLongestEmail = 254;

    // A dictation report starts as a problem report titled after the
    // problem; a general one as a feature request without a title.
    FeedbackDraft(FeedbackInitialContext context, InterfaceLanguage language);

    FeedbackInitialContext context;
    FeedbackType type;
    QString title;
    QString email;
    QString message;
    FeedbackAttachmentChoice attachments;

    // The message's length as it would be sent (trimmed), in characters.
    qsizetype messageLength() const;
    // 20 to 10,000 characters once trimmed.
    bool isMessageValid() const;
    // Empty (no reply wanted) or a plausible address.
    bool isEmailValid() const;
    // At most 254 characters and "text@text.text" without blanks.
    static bool isValidEmailAddress(const QString& email);
    // The e-mail field's text on one line: line breaks and runs of blanks
    // become one space, ends trimmed.
    static QString normalizedEmail(const QString& text);

    // The report: the fields trimmed (empty optional fields left out),
    // "medium" severity for a problem report, and `logs` trimmed when not
    // empty.
    FeedbackRequestPayload payload(const QString& logs, const FeedbackMachine& machine, const QString& appVersion,
                                   const QString& locale) const;
};

} // namespace qrv
