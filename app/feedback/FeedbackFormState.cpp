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

// What a build of the log tail gives back: the redacted tail and the lines
// it was made from.
struct FeedbackFormState::LogTail {
    QString redacted;
    std::shared_ptr<const QStringList> lines;
};

FeedbackFormState::FeedbackFormState(FeedbackFormStateParts parts, FeedbackInitialContext context, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_draft(std::move(context), m_parts.settings.interfaceLanguage())
{
    if (!m_draft.context.isRecognition()) {
        watchLog();
        updateLogTail(true);
    }
}

FeedbackFormState::~FeedbackFormState() = default;

QString FeedbackFormState::text(const char* key) const
{
    return localizedString(QString::fromLatin1(key), m_parts.settings.interfaceLanguage());
}

FeedbackAttachments FeedbackFormState::attachments() const
{
    return FeedbackAttachments(m_parts.settings, m_parts.machine,
                               FeedbackRedaction(m_parts.apiKey ? m_parts.apiKey() : QString(), m_draft.email,
                                                 m_parts.homeFolder));
}

QString FeedbackFormState::attachedLogs() const
{
    if (attachesLog())
        return FeedbackAttachments::logAttachment(m_logTail, m_parts.settings.interfaceLanguage()).trimmed();
    return attachments().attachedLogs(m_draft.type, m_draft.context, m_draft.attachments).trimmed();
}

bool FeedbackFormState::attachesLog() const
{
    return m_draft.type == FeedbackType::bugReport && !m_draft.context.isRecognition()
           && m_draft.attachments.includeAppLog;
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
        updateLogTail(true);
    };
    connect(m_logWatcher, &QFileSystemWatcher::fileChanged, this, logChanged);
    connect(m_logWatcher, &QFileSystemWatcher::directoryChanged, this, logChanged);
}

void FeedbackFormState::updateLogTail(bool logChanged)
{
    if (logChanged) {
        ++m_logVersion;
        m_logLines.reset();
    }
    ++m_logTailGeneration;
    if (!attachesLog()) {
        // Built again when the box is ticked.
        m_logTailPending = false;
        m_logTail.clear();
        m_logLines.reset();
        return;
    }
    m_logTailPending = true;
    // A build under way is followed by one from the current input.
    if (!m_logTailBuilding)
        startLogTailBuild();
}

void FeedbackFormState::startLogTailBuild()
{
    const quint64 generation = m_logTailGeneration;
    const quint64 version = m_logVersion;
    std::shared_ptr<const QStringList> lines = m_logLines;
    // Redaction is made on the thread that uses it, from plain values.
    auto build = [lines, apiKey = m_parts.apiKey ? m_parts.apiKey() : QString(), email = m_draft.email,
                  home = m_parts.homeFolder]() {
        LogTail built;
        built.lines = lines ? lines : std::make_shared<const QStringList>(FeedbackAttachments::readLogLines());
        built.redacted = FeedbackAttachments::redactedTail(*built.lines, FeedbackRedaction(apiKey, email, home));
        return built;
    };
    qint64 size = 0;
    if (lines) {
        for (const QString& line : *lines)
            size += line.size();
    } else if (const std::optional<QString> path = DiagnosticLog::logFileURL()) {
        size = QFileInfo(*path).size();
    }
    if (size <= kLargeLogBytes) {
        takeLogTail(generation, version, build());
        return;
    }
    m_logTailBuilding = true;
    background::runOnOwnThread(this, std::move(build), [this, generation, version](LogTail built) {
        m_logTailBuilding = false;
        takeLogTail(generation, version, std::move(built));
    });
}

void FeedbackFormState::takeLogTail(quint64 generation, quint64 logVersion, LogTail built)
{
    if (logVersion == m_logVersion && attachesLog())
        m_logLines = built.lines;
    if (generation != m_logTailGeneration) {
        // The input changed while it was built.
        if (m_logTailPending)
            startLogTailBuild();
        return;
    }
    m_logTail = std::move(built.redacted);
    m_logTailPending = false;
    if (m_sendWhenBuilt) {
        m_sendWhenBuilt = false;
        send();
        return;
    }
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
    updateLogTail(false);
    emit changed();
}

QString FeedbackFormState::editEmail(const QString& typed)
{
    const QString email = FeedbackDraft::normalizedEmail(typed);
    // The reply address is the one address redaction leaves in the log.
    const bool redactionChanged = email != m_draft.email;
    m_draft.email = email;
    m_hasEditedEmail = true;
    if (redactionChanged)
        updateLogTail(false);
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
    updateLogTail(false);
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
    if (m_logTailPending) {
        // Sent with the tail being built, as the preview will show it.
        m_sendWhenBuilt = true;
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
        case FeedbackSubmission::Outcome::queued:
            showResult({true, text("feedback.queued"), submission.message});
            break;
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
