// SPDX-License-Identifier: MIT
#include "feedback/FeedbackFormState.h"

#include "core/AppSettings.h"
#include "core/DiagnosticLog.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "feedback/FeedbackService.h"
#include "threads/BackgroundWork.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>

namespace qrv {

FeedbackFormState::FeedbackFormState(FeedbackFormStateParts parts, FeedbackInitialContext context, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_draft(std::move(context), m_parts.settings.interfaceLanguage())
{
    if (!m_draft.context.isRecognition())
        watchLog();
}

FeedbackFormState::~FeedbackFormState() = default;

QString FeedbackFormState::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_parts.settings.interfaceLanguage());
}

FeedbackRedaction FeedbackFormState::redaction() const
{
    return FeedbackRedaction(m_parts.apiKey ? m_parts.apiKey() : QString(), m_draft.email, m_parts.homeFolder);
}

FeedbackAttachments FeedbackFormState::attachments() const
{
    return FeedbackAttachments(m_parts.settings, m_parts.machine, redaction());
}

QString FeedbackFormState::attachedLogs() const
{
    // Nothing is shown of the log before its first tail is built.
    if (attachesLog() && !m_logTail)
        return {};
    return attachments()
        .attachedLogs(m_draft.type, m_draft.context, m_draft.attachments, m_logTail.value_or(QString()))
        .trimmed();
}

bool FeedbackFormState::attachesLog() const
{
    return FeedbackAttachments::attachesLog(m_draft.type, m_draft.context, m_draft.attachments);
}

bool FeedbackFormState::isBuildingAttachment() const
{
    return attachesLog() && (m_logTailOutdated || m_logTailBuilding || !hasCurrentLogTail());
}

bool FeedbackFormState::hasCurrentLogTail() const
{
    return m_logTail && m_logTailRedaction == m_redactionInput;
}

void FeedbackFormState::watchLog()
{
    const std::optional<QString> path = DiagnosticLog::logFileURL();
    if (!path)
        return;
    // The folder tells of the file's coming and of its replacement (the
    // writer cuts it by writing a new file in its place), the file of each
    // line written to it.
    m_logWatcher = new QFileSystemWatcher(this);
    m_logWatcher->addPath(QFileInfo(*path).absolutePath());
    m_logWatcher->addPath(*path);
    const QString file = *path;
    const auto logChanged = [this, file] {
        if (!m_logWatcher->files().contains(file) && QFileInfo::exists(file))
            m_logWatcher->addPath(file);
        logTailOutdated();
    };
    connect(m_logWatcher, &QFileSystemWatcher::fileChanged, this, logChanged);
    connect(m_logWatcher, &QFileSystemWatcher::directoryChanged, this, logChanged);
}

void FeedbackFormState::logTailOutdated()
{
    if (!attachesLog())
        return;
    m_logTailOutdated = true;
    buildLogTailWhenDue();
}

void FeedbackFormState::buildLogTailWhenDue()
{
    if (!m_logTailOutdated || m_logTailBuilding || !attachesLog())
        return;
    if (m_logRefreshHeld && !m_sendWhenBuilt)
        return;
    m_logTailOutdated = false;
    m_logTailBuilding = true;
    if (!m_logRefreshHeld) {
        m_logRefreshHeld = true;
        m_parts.runAfter(kLogRefreshInterval, this, [this] {
            m_logRefreshHeld = false;
            buildLogTailWhenDue();
        });
    }
    // The thread reads and redacts from plain values only.
    background::runOnOwnThread(
        this,
        [redaction = redaction()] {
            return FeedbackAttachments::redactedTail(FeedbackAttachments::readLogLines(), redaction);
        },
        [this, input = m_redactionInput](QString tail) { takeLogTail(input, std::move(tail)); });
}

void FeedbackFormState::takeLogTail(quint64 redactionInput, QString tail)
{
    m_logTailBuilding = false;
    if (!attachesLog())
        return;
    // The newest tail is taken whatever the log did meanwhile (a log written
    // to all the time would otherwise never be shown or sent), but only for
    // the reply address as it is: another one was left in the text.
    if (redactionInput == m_redactionInput) {
        m_logTail = std::move(tail);
        m_logTailRedaction = redactionInput;
    }
    if (m_sendWhenBuilt && hasCurrentLogTail()) {
        m_sendWhenBuilt = false;
        send();
        return;
    }
    buildLogTailWhenDue();
    emit changed();
}

bool FeedbackFormState::canSend() const
{
    return m_parts.service.isConfigured();
}

bool FeedbackFormState::hasUnsentInput() const
{
    if (m_result)
        return false;
    return m_isSubmitting || m_hasEditedMessage || m_hasEditedEmail || m_hasEditedTitle;
}

bool FeedbackFormState::showsEmailError() const
{
    return !m_draft.isEmailValid() && (m_hasEditedEmail || m_showValidationPulse);
}

bool FeedbackFormState::showsMessageError() const
{
    return !m_draft.isMessageValid() && (m_hasEditedMessage || m_showValidationPulse);
}

void FeedbackFormState::setType(FeedbackType type)
{
    m_draft.type = type;
    if (!attachesLog())
        m_logTail.reset();
    else if (!m_logTail)
        logTailOutdated();
    emit changed();
}

QString FeedbackFormState::editEmail(const QString& typed)
{
    const QString email = FeedbackDraft::normalizedEmail(typed);
    // The reply address is the one address redaction leaves in the log.
    const bool redactionChanged = email != m_draft.email;
    m_draft.email = email;
    m_hasEditedEmail = true;
    if (redactionChanged) {
        ++m_redactionInput;
        logTailOutdated();
    }
    emit changed();
    return m_draft.email;
}

void FeedbackFormState::editTitle(const QString& title)
{
    m_draft.title = title;
    m_hasEditedTitle = true;
    emit changed();
}

void FeedbackFormState::editMessage(const QString& message)
{
    m_draft.message = message;
    m_hasEditedMessage = true;
    emit changed();
}

void FeedbackFormState::setIncludeAppLog(bool include)
{
    m_draft.attachments.includeAppLog = include;
    if (!attachesLog())
        m_logTail.reset();
    else if (!m_logTail)
        logTailOutdated();
    emit changed();
}

void FeedbackFormState::setIncludeRecognitionDiagnostics(bool include)
{
    m_draft.attachments.includeRecognitionDiagnostics = include;
    emit changed();
}

void FeedbackFormState::setIncludeTranscript(bool include)
{
    m_draft.attachments.includeTranscript = include;
    emit changed();
}

void FeedbackFormState::triggerValidationPulse()
{
    const QUuid id = QUuid::createUuid();
    m_validationPulseId = id;
    m_showValidationPulse = true;
    emit changed();
    QPointer<FeedbackFormState> self(this);
    m_parts.runAfter(kValidationPulse, this, [self, id] {
        if (!self || self->m_validationPulseId != id)
            return;
        self->m_showValidationPulse = false;
        emit self->changed();
    });
}

void FeedbackFormState::submit()
{
    if (!canSend() || m_isSubmitting || m_result)
        return;
    if (!m_draft.isMessageValid() || !m_draft.isEmailValid()) {
        triggerValidationPulse();
        return;
    }
    m_isSubmitting = true;
    if (attachesLog() && !hasCurrentLogTail()) {
        // No tail yet for this reply address: sent with one read now.
        m_sendWhenBuilt = true;
        m_logTailOutdated = true;
        buildLogTailWhenDue();
        emit changed();
        return;
    }
    send();
}

void FeedbackFormState::send()
{
    const FeedbackRequestPayload payload = m_draft.payload(attachedLogs(), m_parts.machine, appVersionString(),
                                                           m_parts.locale);
    emit changed();
    m_parts.service.submit(payload, this, [this](const FeedbackSubmission& submission) {
        m_isSubmitting = false;
        switch (submission.outcome) {
        case FeedbackSubmission::Outcome::sent:
            showResult({true, text("feedback.sent"), submission.message});
            break;
        case FeedbackSubmission::Outcome::queued: {
            // Saved either way; one that waits for someone to fix what
            // stopped it is marked as not sent, not with the tick of success.
            const bool waitsForAFix = submission.error && submission.error->lastsUntilFixed();
            showResult({!waitsForAFix, text("feedback.queued"), submission.message});
            break;
        }
        case FeedbackSubmission::Outcome::failed: {
            QString message = submission.error ? submission.error->errorDescription() : QString();
            if (message.trimmed().isEmpty())
                message = text("feedback.error.generic");
            showResult({false, text("feedback.not_sent"), message});
            break;
        }
        }
    });
}

void FeedbackFormState::showResult(Result result)
{
    m_result = std::move(result);
    emit changed();
}

} // namespace qrv

#include "moc_FeedbackFormState.cpp"
