// SPDX-License-Identifier: MIT
#include "core/AnalyticsService.h"

#include "core/AnalyticsClient.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/GraphemeText.h"
#include "core/PreferenceSchema.h"

namespace qrv {

namespace {

QString prefixedName(const QString& name, const QString& fallback, const QString& prefix)
{
    const QString sanitized = AnalyticsService::sanitizedName(name, fallback);
    if (sanitized.at(0).isLetter())
        return sanitized.left(AnalyticsService::kMaxNameLength);
    return (prefix + sanitized).left(AnalyticsService::kMaxNameLength);
}

} // namespace

AnalyticsService::AnalyticsService(const AppSettings& settings, AnalyticsClient& client)
    : m_settings(settings), m_client(client), m_defaults(AppPaths::openSettings())
{}

AnalyticsService::~AnalyticsService() = default;

void AnalyticsService::configureIfNeeded()
{
    if (m_isAnalyticsConfigured)
        return;
    if (!m_client.hasServiceInfo())
        return;
    if (!m_client.isConfigured())
        m_client.configure();
    m_isAnalyticsConfigured = true;
}

void AnalyticsService::setCollectionEnabled(bool enabled)
{
    if (enabled) {
        configureIfNeeded();
        if (m_isAnalyticsConfigured)
            m_client.setCollectionEnabled(true);
    } else if (m_isAnalyticsConfigured) {
        m_client.setCollectionEnabled(false);
    }
}

void AnalyticsService::log(const QString& name, const QMap<QString, QString>& parameters)
{
    if (!m_settings.analyticsEnabled())
        return;
    setCollectionEnabled(true);
    const QMap<QString, QString> truncated = truncatedParameters(parameters);
    if (!m_isAnalyticsConfigured)
        return;
    QMap<QString, QString> sanitized;
    for (auto it = truncated.cbegin(); it != truncated.cend(); ++it) {
        const QString key = parameterKey(it.key());
        if (!sanitized.contains(key))
            sanitized.insert(key, it.value());
    }
    m_client.logEvent(eventName(name), sanitized);
}

void AnalyticsService::logFirstLaunchIfNeeded()
{
    if (!m_settings.analyticsEnabled())
        return;
    if (readStoredBool(*m_defaults, kFirstLaunchKey).value_or(false))
        return;
    log(QStringLiteral("App.FirstLaunch"));
    if (m_isAnalyticsConfigured)
        m_defaults->setValue(kFirstLaunchKey, true);
}

QMap<QString, QString> AnalyticsService::truncatedParameters(const QMap<QString, QString>& parameters)
{
    QMap<QString, QString> result;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        result.insert(it.key(), leftGraphemes(it.value(), kMaxValueLength));
    return result;
}

QString AnalyticsService::sanitizedName(const QString& name, const QString& fallback)
{
    QString out;
    bool afterLowerOrDigit = false;
    for (const char32_t scalar : name.toUcs4()) {
        if ((scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9')) {
            out += QChar(static_cast<char16_t>(scalar));
            afterLowerOrDigit = true;
        } else if (scalar >= U'A' && scalar <= U'Z') {
            if (afterLowerOrDigit)
                out += QLatin1Char('_');
            out += QChar(static_cast<char16_t>(scalar - U'A' + U'a'));
            afterLowerOrDigit = false;
        } else {
            out += QLatin1Char('_');
            afterLowerOrDigit = false;
        }
    }
    const QString joined = out.split(QLatin1Char('_'), Qt::SkipEmptyParts).join(QLatin1Char('_'));
    if (joined.isEmpty())
        return fallback;
    return joined.left(kMaxNameLength);
}

QString AnalyticsService::eventName(const QString& name)
{
    return prefixedName(name, QStringLiteral("event"), QStringLiteral("event_"));
}

QString AnalyticsService::parameterKey(const QString& key)
{
    return prefixedName(key, QStringLiteral("param"), QStringLiteral("param_"));
}

} // namespace qrv
