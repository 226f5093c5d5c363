// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QSettings>
#include <QString>

#include <memory>

namespace qrv {

class AnalyticsClient;
class AppSettings;

// The one way the app's own code sends usage events. It obeys the user's
// switch (AppSettings::analyticsEnabled), configures the client lazily and
// only when the app carries its service-info file, cuts parameter values to
// 80 characters, and sends names and keys in lower snake case of at most 40
// characters ("Dictation.Completed" goes out as "dictation_completed").
// Main thread.
class AnalyticsService final {
public:
    static constexpr int kMaxValueLength = 80;
    static constexpr int kMaxNameLength = 40;
    static inline const QString kFirstLaunchKey = QStringLiteral("analytics.app.firstLaunch");

    AnalyticsService(const AppSettings& settings, AnalyticsClient& client);
    ~AnalyticsService();
    AnalyticsService(const AnalyticsService&) = delete;
    AnalyticsService& operator=(const AnalyticsService&) = delete;

    bool isAnalyticsConfigured() const { return m_isAnalyticsConfigured; }

    // Configures the client once, when its service-info file is there.
    void configureIfNeeded();
    // On configures first; off never configures.
    void setCollectionEnabled(bool enabled);
    // Sends one event; dropped while analytics is off or unconfigured.
    void log(const QString& name, const QMap<QString, QString>& parameters = {});
    // "App.FirstLaunch", once per installation (until a factory reset).
    void logFirstLaunchIfNeeded();

    // Every value cut to its first 80 user-perceived characters.
    static QMap<QString, QString> truncatedParameters(const QMap<QString, QString>& parameters);
    // Lower snake case: ASCII letters and digits kept (a capital after a lower
    // letter or digit starts a new word), everything else separates words;
    // `fallback` when nothing is left; at most 40 characters.
    static QString sanitizedName(const QString& name, const QString& fallback);
    // Sanitised with the fallback "event"; "event_" in front of a leading digit.
    static QString eventName(const QString& name);
    // Sanitised with the fallback "param"; "param_" in front of a leading digit.
    static QString parameterKey(const QString& key);

private:
    const AppSettings& m_settings;
    AnalyticsClient& m_client;
    std::unique_ptr<QSettings> m_defaults;
    bool m_isAnalyticsConfigured = false;
};

} // namespace qrv
