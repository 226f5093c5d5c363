// SPDX-License-Identifier: MIT
#include "core/TranscriptionError.h"

#include "core/Localizer.h"

#include <algorithm>

namespace qrv {

QString TranscriptionError::localizationKey() const
{
    switch (m_kind) {
    case Kind::networkError:
        return QStringLiteral("transcription.error.network");
    case Kind::noAPIKey:
        return QStringLiteral("transcription.error.no_api_key");
    case Kind::modelNotReady:
        return QStringLiteral("transcription.error.model_not_ready");
    case Kind::audioFileError:
        return QStringLiteral("transcription.error.audio_file");
    case Kind::answerTooLong:
        return QStringLiteral("transcription.error.too_long");
    case Kind::serviceError:
        if (m_httpStatus >= 300 && m_httpStatus <= 399)
            return QStringLiteral("transcription.error.redirect");
        if (isKeyRefused())
            return QStringLiteral("transcription.error.key_refused");
        if (m_answer.fromPage)
            return QStringLiteral("transcription.error.proxy_page");
        if (m_httpStatus == 429 && m_answer.quotaExhausted)
            return QStringLiteral("transcription.error.quota_exhausted");
        if (m_httpStatus == 429 && m_answer.retryAfter)
            return waitText(*m_answer.retryAfter).inMinutes
                       ? QStringLiteral("transcription.error.rate_limited_minutes")
                       : QStringLiteral("transcription.error.rate_limited_seconds");
        if (m_httpStatus == 429)
            return QStringLiteral("transcription.error.rate_limited");
        if (isServerError())
            return QStringLiteral("transcription.error.server");
        return QStringLiteral("transcription.error.refused");
    }
    return {};
}

QStringList TranscriptionError::localizationArguments() const
{
    switch (m_kind) {
    case Kind::networkError:
        return {m_message};
    case Kind::serviceError:
        if (m_httpStatus == 429 && !m_answer.fromPage && !m_answer.quotaExhausted && m_answer.retryAfter)
            return {QString::number(m_httpStatus), QString::number(waitText(*m_answer.retryAfter).count)};
        return {QString::number(m_httpStatus)};
    case Kind::noAPIKey:
    case Kind::modelNotReady:
    case Kind::audioFileError:
    case Kind::answerTooLong:
        break;
    }
    return {};
}

QString TranscriptionError::summary(InterfaceLanguage language) const
{
    return localizedText(localizationKey(), localizationArguments(), language);
}

QString TranscriptionError::description(InterfaceLanguage language) const
{
    return withServiceDetail(summary(language), detail(), language, detailSource());
}

WaitText waitText(std::chrono::seconds wait)
{
    constexpr qint64 kSecondsUpTo = 119;
    const qint64 seconds = std::max<qint64>(wait.count(), 1);
    if (seconds <= kSecondsUpTo)
        return {false, seconds};
    return {true, (seconds + 59) / 60};
}

QString withServiceDetail(const QString& sentence, const QString& detail, InterfaceLanguage language,
                          DetailSource source)
{
    if (detail.isEmpty())
        return sentence;
    const QString key = source == DetailSource::page ? QStringLiteral("transcription.error.page_title")
                                                     : QStringLiteral("transcription.error.service_detail");
    return sentence + QLatin1Char(' ') + localizedText(key, {detail}, language);
}

QString localizedText(const QString& key, const QStringList& arguments, InterfaceLanguage language)
{
    QString text = localizedString(key, language);
    // One pass over the text: an argument that holds "%1" stays as it is.
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int index = text.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < arguments.size()) {
                result += arguments.at(index);
                ++i;
                continue;
            }
        }
        result += text.at(i);
    }
    return result;
}

} // namespace qrv
