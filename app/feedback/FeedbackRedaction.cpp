// SPDX-License-Identifier: MIT
#include "feedback/FeedbackRedaction.h"

#include "core/OpenAIApi.h"

#include <QRegularExpression>

namespace qrv {

namespace {

const QString kRedacted = QStringLiteral("<redacted>");

// Every pattern runs on text of at most a few hundred KiB; the time limit
// of ICU is not needed as none of them nests a repetition.
const QRegularExpression& assignmentPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(?i)(api[_ -]?key|token|secret|password|license[_ -]?key)\\s*[:=]\\s*[^,\\n\\s]+"));
    return pattern;
}

const QRegularExpression& keyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("sk-[A-Za-z0-9_\\-]{20,}"));
    return pattern;
}

const QString kLicenseKeyValue = QStringLiteral("6e1f9a3c0b7d2e8f4a1c6b3d9e0f7a2c5b8d1e4f0a3c6b9d2e5f8a1c4b");

const QRegularExpression& emailPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*\\.[A-Za-z]{2,}"));
    return pattern;
}

} // namespace

FeedbackRedaction::FeedbackRedaction(QString apiKey, QString replyEmail, QString homeFolder)
    : m_apiKey(std::move(apiKey)), m_replyEmail(replyEmail.trimmed()), m_homeFolder(std::move(homeFolder))
{
    while (m_homeFolder.size() > 1 && m_homeFolder.endsWith(QLatin1Char('/')))
        m_homeFolder.chop(1);
}

QString FeedbackRedaction::redact(const QString& text) const
{
    QString result = OpenAIApi::redactSecrets(text, m_apiKey);
    result.replace(assignmentPattern(), kRedacted);
    result.replace(keyPattern(), kRedacted);
    result.replace(kLicenseKeyValue, kRedacted, Qt::CaseSensitive);

    QString withoutEmails;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = emailPattern().globalMatch(result);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        withoutEmails += QStringView(result).mid(last, match.capturedStart() - last);
        const bool isReply = !m_replyEmail.isEmpty() && match.captured().compare(m_replyEmail, Qt::CaseInsensitive) == 0;
        withoutEmails += isReply ? match.captured() : kRedacted;
        last = match.capturedEnd();
    }
    withoutEmails += QStringView(result).mid(last);
    result = withoutEmails;

    // The home folder only where it is a whole path component: "/home/ann"
    // in "/home/ann/x" and "/home/ann", not in "/home/anna".
    if (m_homeFolder.size() > 1) {
        const QRegularExpression home(QStringLiteral("(?<![\\w.\\-/])") + QRegularExpression::escape(m_homeFolder)
                                      + QStringLiteral("(?![\\w.\\-])"));
        result.replace(home, QStringLiteral("~"));
        // The same path inside JSON text, where "/" may be written "\/".
        QString escapedHome = m_homeFolder;
        escapedHome.replace(QLatin1Char('/'), QStringLiteral("\\/"));
        const QRegularExpression escaped(QStringLiteral("(?<![\\w.\\-])") + QRegularExpression::escape(escapedHome)
                                         + QStringLiteral("(?![\\w.\\-])"));
        result.replace(escaped, QStringLiteral("~"));
    }
    return result;
}

} // namespace qrv
