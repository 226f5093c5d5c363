// SPDX-License-Identifier: MIT
#include "core/TranscriptionError.h"

#include "core/Localizer.h"

#include <QHash>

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
    case Kind::answerNotText:
        return QStringLiteral("transcription.error.not_text");
    case Kind::serviceError:
        if (m_httpStatus >= 300 && m_httpStatus <= 399)
            return QStringLiteral("transcription.error.redirect");
        if (isKeyRefused())
            return QStringLiteral("transcription.error.key_refused");
        if (isRequestRefused())
            return m_answer.regionRefused ? QStringLiteral("transcription.error.region_refused")
                                          : QStringLiteral("transcription.error.request_refused");
        if (m_answer.answeredInPlace())
            return QStringLiteral("transcription.error.proxy_page");
        if (m_httpStatus == 429 && m_answer.quotaExhausted)
            return QStringLiteral("transcription.error.quota_exhausted");
        if (m_httpStatus == 429 && m_answer.retryAfter) {
            switch (waitText(*m_answer.retryAfter).unit) {
            case WaitText::Unit::seconds:
                return QStringLiteral("transcription.error.rate_limited_seconds");
            case WaitText::Unit::minutes:
                return QStringLiteral("transcription.error.rate_limited_minutes");
            case WaitText::Unit::hours:
                return QStringLiteral("transcription.error.rate_limited_hours");
            }
        }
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
    case Kind::answerNotText:
        return {QString::number(m_httpStatus)};
    case Kind::serviceError:
        if (m_httpStatus == 429 && !m_answer.answeredInPlace() && !m_answer.quotaExhausted && m_answer.retryAfter)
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
    constexpr qint64 kMinutesUpTo = 59;
    const qint64 seconds = std::max<qint64>(wait.count(), 1);
    if (seconds <= kSecondsUpTo)
        return {WaitText::Unit::seconds, seconds};
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes <= kMinutesUpTo)
        return {WaitText::Unit::minutes, minutes};
    return {WaitText::Unit::hours, (seconds + 3599) / 3600};
}

QString lastingLocalizationKey(const QString& key)
{
    static const QHash<QString, QString> plain{
        {QStringLiteral("transcription.error.rate_limited_seconds"),
         QStringLiteral("transcription.error.rate_limited")},
        {QStringLiteral("transcription.error.rate_limited_minutes"),
         QStringLiteral("transcription.error.rate_limited")},
        {QStringLiteral("transcription.error.rate_limited_hours"), QStringLiteral("transcription.error.rate_limited")},
    };
    return plain.value(key, key);
}

bool isOpenAIRequestRefusalKey(const QString& key)
{
    return key == QLatin1String("transcription.error.request_refused")
           || key == QLatin1String("transcription.error.region_refused");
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
