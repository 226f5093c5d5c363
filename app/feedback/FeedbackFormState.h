// SPDX-License-Identifier: MIT
#pragma once

#include "feedback/FeedbackAttachments.h"
#include "feedback/FeedbackDraft.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace qrv {

class AppSettings;
class FeedbackService;

// The services the feedback form works with; all of them outlive it.
struct FeedbackFormStateParts {
    AppSettings& settings;
    FeedbackService& service;
    FeedbackMachine machine;
    // The stored OpenAI key, so that attachments never carry it.
    std::function<QString()> apiKey;
    QString homeFolder;
    // The user's locale, as the report names it ("uk_UA").
    QString locale;
    // Runs `work` on the main thread after `delay`, unless `context` is gone
    // by then (tests move time by hand).
    std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)> runAfter;
};

// What the feedback form does, without its widgets: the draft the user is
// writing, which fields show an error, the attachments as they will be
// sent, the submission to the feedback service and its result. The form's
// view shows it and calls it; every change is announced by `changed`.
//
// A field shows its error once the user has edited it, or for three seconds
// after a send that was refused for invalid input. Without a service address
// nothing can be sent and nothing can be edited.
//
// The diagnostics log is read and redacted once for each state of the log
// and of what redaction depends on (the ticked box, the reply address, the
// key), never for a keystroke or a redraw: the tail is built when the box is
// ticked, the address changes or the log file changes, and kept. A log above
// kLargeLogBytes (or a tail above it) is read and redacted on a thread of its
// own: the form shows the tail built before until the new one is ready, and
// a report sent meanwhile waits for it. Main thread only.
class FeedbackFormState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackFormState)
public:
    static constexpr std::chrono::milliseconds kValidationPulse{3000};
    // The size of a log (the file, or the characters of its kept lines) from
    // which its tail is built off the main thread: above what its writer lets
    // it grow to.
    static constexpr qint64 kLargeLogBytes = 1'048'576;

    struct Result {
        bool isSuccess = false;
        QString title;
        QString message;
    };

    FeedbackFormState(FeedbackFormStateParts parts, FeedbackInitialContext context, QObject* parent = nullptr);
    ~FeedbackFormState() override;

    const FeedbackDraft& draft() const { return m_draft; }
    const FeedbackInitialContext& context() const { return m_draft.context; }
    bool isSubmitting() const { return m_isSubmitting; }
    const std::optional<Result>& result() const { return m_result; }
    // Whether closing the form would lose something: typed input not yet
    // sent, or a report on its way.
    bool hasUnsentInput() const;
    bool showsEmailError() const;
    bool showsMessageError() const;
    // A service address is configured.
    bool canSend() const;
    // The fields take input: something can be sent and nothing is on its way.
    bool isEditable() const { return !m_isSubmitting && canSend(); }
    // The attachment text as the preview shows it and the report sends it.
    QString attachedLogs() const;
    // A log tail is being built for the attachment: attachedLogs() still
    // shows the one built before.
    bool isBuildingAttachment() const { return m_logTailPending; }

    // ---- what the user does
    void setType(FeedbackType type);
    // Keeps the address on one line; gives back the text the field shows.
    QString editEmail(const QString& typed);
    void editTitle(const QString& title);
    void editMessage(const QString& message);
    void setIncludeAppLog(bool include);
    void setIncludeRecognitionDiagnostics(bool include);
    // The view asks the user before it turns this on.
    void setIncludeTranscript(bool include);
    // Sends the report, or outlines the invalid fields for a while.
    void submit();

signals:
    void changed();

private:
    struct LogTail;
    bool attachesLog() const;
    // The log's part of the attachment is to be built anew; `logChanged`:
    // the log file itself changed, so its lines are read again.
    void updateLogTail(bool logChanged);
    void startLogTailBuild();
    void takeLogTail(quint64 generation, quint64 logVersion, LogTail built);
    void watchLog();
    void send();
    void triggerValidationPulse();
    void showResult(Result result);
    QString text(const char* key) const;
    FeedbackAttachments attachments() const;

    FeedbackFormStateParts m_parts;
    FeedbackDraft m_draft;
    bool m_isSubmitting = false;
    bool m_hasEditedEmail = false;
    bool m_hasEditedMessage = false;
    bool m_hasEditedTitle = false;
    bool m_showValidationPulse = false;
    QUuid m_validationPulseId;
    std::optional<Result> m_result;

    // The log's part of the attachment: the redacted tail last built, the
    // lines it was built from (kept while the log stays as it was), and the
    // build under way.
    QString m_logTail;
    std::shared_ptr<const QStringList> m_logLines;
    quint64 m_logTailGeneration = 0; // bumped for every change of the tail's input
    quint64 m_logVersion = 0;        // bumped for every change of the log file
    bool m_logTailPending = false;   // m_logTail is not built from the current input
    bool m_logTailBuilding = false;  // a thread is building one
    bool m_sendWhenBuilt = false;
    QFileSystemWatcher* m_logWatcher = nullptr;
};

} // namespace qrv
