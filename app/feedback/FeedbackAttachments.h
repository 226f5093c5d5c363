// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "feedback/FeedbackInitialContext.h"
#include "feedback/FeedbackRedaction.h"
#include "feedback/FeedbackType.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace qrv {

class AppSettings;

// The machine as a report describes it.
struct FeedbackMachine {
    QString device; // the CPU's name
    qint64 memoryGB = 0;
    QString osVersion; // the distribution's name and version
};

// Which attachments the user asked for.
struct FeedbackAttachmentChoice {
    bool includeAppLog = false;                 // general reports
    bool includeRecognitionDiagnostics = false; // dictation reports
    bool includeTranscript = false;             // dictation reports
};

// What is known of a dictation's recording without reading it.
struct AudioFileFacts {
    bool exists = false;
    QString extension; // "<none>" when the path has none
    qint64 bytes = 0;
    friend bool operator==(const AudioFileFacts&, const AudioFileFacts&) = default;
};

// Builds the text attached to a problem report (its "logs"), redacted,
// exactly as the form previews it and sends it:
//  - a dictation report: the 24-line recognition diagnostics and/or the
//    recognised text under "--- Recognized text ---", one empty line apart;
//  - a general report: the last 50 lines of the diagnostics log under
//    "--- App diagnostic log, last 50 lines ---", or the text saying there
//    is no log;
//  - a feature request: nothing.
// attachedLogs() builds it afresh on every call, reading the log; the form
// keeps what it built and builds it again only when its input changes (see
// FeedbackFormState), reading and redacting a large log on another thread
// through the static functions below, which touch no settings. Otherwise
// main thread.
class FeedbackAttachments final {
public:
    static constexpr int kLogTailLines = 50;
    // The lines before the tail that are redacted with it. A key broken
    // over lines is found from its start, which may lie above the tail; a
    // key holds fewer characters than this, so even one broken after every
    // character starts within these lines.
    static constexpr int kRedactionContextLines = 256;

    FeedbackAttachments(const AppSettings& settings, FeedbackMachine machine, FeedbackRedaction redaction);

    QString attachedLogs(FeedbackType type, const FeedbackInitialContext& context,
                         const FeedbackAttachmentChoice& choice) const;

    // The recognition diagnostics block (24 lines, no line feed after the
    // last), with the settings as they are now, redacted.
    QString recognitionDiagnostics(const TranscriptionHistoryItem& item) const;

    static AudioFileFacts audioFileFacts(const std::optional<QUrl>& url);

    // The last 50 lines of the diagnostics log, redacted together with the
    // lines before them and then cut, joined with "\n"; bytes that are not
    // UTF-8 replaced; empty when there is no log.
    QString redactedLogTail() const;

    // The lines of the log redactedLogTail() works on: the tail and the
    // lines before it that are redacted with it. Any thread.
    static QStringList readLogLines();
    // Those lines redacted and cut to the tail. Any thread.
    static QString redactedTail(const QStringList& lines, const FeedbackRedaction& redaction);
    // A general report's attachment around a redacted tail: the tail under
    // its header, or the text saying there is no log.
    static QString logAttachment(const QString& redactedTail, InterfaceLanguage language);

private:
    const AppSettings& m_settings;
    FeedbackMachine m_machine;
    FeedbackRedaction m_redaction;
};

} // namespace qrv
