// SPDX-License-Identifier: MIT
#include "feedback/FeedbackFormState.h"

#include "core/AppSettings.h"
#include "core/LocalizedText.h"
#include "core/Localizer.h"
#include "feedback/FeedbackService.h"

#include <QPointer>

namespace qrv {

FeedbackFormState::FeedbackFormState(FeedbackFormStateParts parts, FeedbackInitialContext context, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_draft(std::move(context), m_parts.settings.interfaceLanguage())
{}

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
    return attachments().attachedLogs(m_draft.type, m_draft.context, m_draft.attachments).trimmed();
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
    emit changed();
}

QString FeedbackFormState::editEmail(const QString& typed)
{
    m_draft.email = FeedbackDraft::normalizedEmail(typed);
    m_hasEditedEmail = true;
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
    const FeedbackRequestPayload payload = m_draft.payload(attachedLogs(), m_parts.machine, appVersionString(),
                                                           m_parts.locale);
    m_isSubmitting = true;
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
