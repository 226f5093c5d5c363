// SPDX-License-Identifier: MIT
#include "feedback/FeedbackDraft.h"

#include "core/Localizer.h"

#include <QRegularExpression>

namespace qrv {

namespace {

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Counts characters as a reader does: a letter outside the basic plane (an
// emoji) is one character, not two UTF-16 units.
qsizetype characterCount(const QString& text)
{
    return text.toUcs4().size();
}

} // namespace

FeedbackDraft::FeedbackDraft(FeedbackInitialContext initialContext, InterfaceLanguage language)
    : context(std::move(initialContext)),
      type(context.isRecognition() ? FeedbackType::bugReport : FeedbackType::featureRequest),
      title(context.isRecognition() ? localizedString(QStringLiteral("feedback.recognition_problem_title"), language)
                                    : QString())
{}

qsizetype FeedbackDraft::messageLength() const
{
    return characterCount(message.trimmed());
}

bool FeedbackDraft::isMessageValid() const
{
    const qsizetype length = messageLength();
    return length >= kShortestMessage && length <= kLongestMessage;
}

bool FeedbackDraft::isEmailValid() const
{
    const QString trimmed = email.trimmed();
    return trimmed.isEmpty() || isValidEmailAddress(trimmed);
}

bool FeedbackDraft::isValidEmailAddress(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    const QString trimmed = text.trimmed();
    return characterCount(trimmed) <= kLongestEmail && shape.match(trimmed).hasMatch();
}

QString FeedbackDraft::normalizedEmail(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString oneLine = text;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(blanks, QStringLiteral(" "));
    return oneLine.trimmed();
}

FeedbackRequestPayload FeedbackDraft::payload(const QString& logs, const FeedbackMachine& machine,
                                              const QString& appVersion, const QString& locale) const
{
    FeedbackRequestPayload payload;
    payload.type = feedbackTypeRawValue(type);
    payload.title = nonEmpty(title);
    payload.email = nonEmpty(email);
    payload.message = message.trimmed();
    payload.appVersion = appVersion;
    payload.platform = QStringLiteral("Linux");
    payload.device = machine.device;
    payload.locale = locale;
    if (type == FeedbackType::bugReport)
        payload.severity = QStringLiteral("medium");
    payload.logs = nonEmpty(logs);
    return payload;
}

} // namespace qrv
