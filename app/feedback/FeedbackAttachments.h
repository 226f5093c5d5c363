// SPDX-License-Identifier: MIT
#pragma once

#include "core/DiagnosticLog.h"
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
// The log's tail is not read here: the form builds it off the main thread
// through the static functions below (which touch no settings), keeps the
// newest one and hands it in. attachesLog() is the one decision whether a
// report carries the log. Otherwise main thread.
class FeedbackAttachments final {
public:
    static constexpr int kLogTailLines = 50;
    // The lines before the tail that are redacted with it. A key broken
    // over lines is found from its start, which may lie above the tail; a
    // key holds fewer characters than this, so even one broken after every
    // character starts within these lines.
    static constexpr int kRedactionContextLines = 256;
    // Of a line longer than the log's read, its last characters that are
    // shown and sent: a line of a megabyte would hold the form up for a
    // second each time the preview is laid out.
    static constexpr qsizetype kCutLineShownChars = 65'536;
    // And the characters at the start of what was read of it that are never
    // shown, however little was read: a secret that the read cut is left in
    // them. Far more than any key or token holds.
    static constexpr qsizetype kCutLineContextChars = 16'384;

    FeedbackAttachments(const AppSettings& settings, FeedbackMachine machine, FeedbackRedaction redaction);

    // Whether such a report carries the diagnostics log: a general problem
    // report with the log ticked.
    static bool attachesLog(FeedbackType type, const FeedbackInitialContext& context,
                            const FeedbackAttachmentChoice& choice);

    // The attachment; `redactedLogTail` (redactedTail() of readLogLines()) is
    // its log part when attachesLog() says so, and is ignored otherwise.
    QString attachedLogs(FeedbackType type, const FeedbackInitialContext& context,
                         const FeedbackAttachmentChoice& choice, const QString& redactedLogTail) const;

    // The recognition diagnostics block (24 lines, no line feed after the
    // last), with the settings as they are now, redacted.
    QString recognitionDiagnostics(const TranscriptionHistoryItem& item) const;

    static AudioFileFacts audioFileFacts(const std::optional<QUrl>& url);

    // The lines of the log the tail is made from: the tail and the lines
    // before it that are redacted with it, read from the file's end (bytes
    // that are not UTF-8 replaced); none when there is no log. A last line
    // longer than the read comes as its end, marked cut. Any thread.
    static DiagnosticLog::Tail readLogLines();
    // Those lines redacted together and then cut to the last 50, joined
    // with "\n". Of a cut line, its last kCutLineShownChars characters once
    // redacted (never its first kCutLineContextChars), after "…". Any thread.
    static QString redactedTail(const DiagnosticLog::Tail& tail, const FeedbackRedaction& redaction);

private:
    // A general report's attachment around a redacted tail: the tail under
    // its header, or the text saying there is no log.
    static QString logAttachment(const QString& redactedTail, InterfaceLanguage language);
    // The shown end of a redacted cut line, after "…".
    static QString endOfCutLine(const QString& redactedLine);

    const AppSettings& m_settings;
    FeedbackMachine m_machine;
    FeedbackRedaction m_redaction;
};

} // namespace qrv
