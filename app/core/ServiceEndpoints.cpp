// SPDX-License-Identifier: MIT
#include "core/ServiceEndpoints.h"

namespace qrv::ServiceEndpoints {

namespace {

// The variable's value, trimmed, or the fallback when it is unset or blank;
// trailing slashes are dropped either way.
QString baseFrom(const char* variable, const QString& fallback)
{
    QString base = qEnvironmentVariable(variable).trimmed();
    if (base.isEmpty())
        base = fallback;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

} // namespace

QString openAIBaseUrl()
{
    return baseFrom("QRV_OPENAI_BASE_URL", QStringLiteral("https://api.openai.com"));
}

QString modelHubBaseUrl()
{
    return baseFrom("QRV_MODEL_HUB_URL", QStringLiteral("https://huggingface.co"));
}

QUrl modelHubFileUrl(const QString& repository, const QString& file)
{
    QUrl url(modelHubBaseUrl());
    url.setPath(url.path() + QLatin1Char('/') + repository + QStringLiteral("/resolve/main/") + file);
    return url;
}

QString feedbackBaseUrl()
{
    return baseFrom("QRV_FEEDBACK_BASE_URL", QString());
}

QUrl updateFeedUrl()
{
    const QString value = qEnvironmentVariable("QRV_UPDATE_FEED_URL").trimmed();
    return value.isEmpty() ? QUrl() : QUrl(value);
}

QUrl productWebsiteUrl()
{
    const QString value = qEnvironmentVariable("QRV_WEBSITE_URL").trimmed();
    return value.isEmpty() ? QUrl() : QUrl(value);
}

QString translationHelperOverride()
{
    return qEnvironmentVariable("QRV_TRANSLATION_HELPER");
}

} // namespace qrv::ServiceEndpoints
