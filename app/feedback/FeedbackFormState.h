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
// The diagnostics log's tail is read (from the file's end, never the whole
// file) and redacted on a thread of its own, never for a keystroke or a
// redraw: when the box is ticked, and when the log file or what redaction
// depends on (the reply address) changes, at most once per
// kLogRefreshInterval on the injected timer, so a log written to all the
// time is followed a few times a second. The form shows the newest finished
// tail; a report sent takes it too, whatever the log did since, and waits
// only when none was built yet for the current reply address (then for a
// read of the log as it is at that moment). Main thread only.
class FeedbackFormState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackFormState)
public:
    static constexpr std::chrono::milliseconds kValidationPulse{3000};
    // The shortest time between two builds of the log's tail.
    static constexpr std::chrono::milliseconds kLogRefreshInterval{250};

    struct Result {
        // Marked with the tick of success: a report sent, or saved to go by
        // itself; not one that waits for someone to act.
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
    // The attached log's tail is older than the log or the reply address, or
    // not built yet: attachedLogs() shows the one built before (nothing
    // before the first).
    bool isBuildingAttachment() const;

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
    bool attachesLog() const;
    // The log or what its redaction depends on changed: a tail is to be
    // built anew.
    void logTailOutdated();
    // Starts a build when one is wanted and none runs, unless one started
    // less than kLogRefreshInterval ago and no report waits for it.
    void buildLogTailWhenDue();
    void takeLogTail(quint64 redactionInput, QString tail);
    bool hasCurrentLogTail() const;
    void watchLog();
    void send();
    void triggerValidationPulse();
    void showResult(Result result);
    QString text(const char* key) const;
    FeedbackRedaction redaction() const;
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

    // The log's part of the attachment: the newest redacted tail built, the
    // reply address it was redacted for, and the build under way.
    std::optional<QString> m_logTail;
    quint64 m_redactionInput = 0;   // bumped for every change of the reply address
    quint64 m_logTailRedaction = 0; // m_redactionInput of m_logTail
    bool m_logTailOutdated = false; // a build is wanted
    bool m_logTailBuilding = false; // a thread is building one
    bool m_logRefreshHeld = false;  // one started less than kLogRefreshInterval ago
    bool m_sendWhenBuilt = false;
    QFileSystemWatcher* m_logWatcher = nullptr;
};

} // namespace qrv
