// SPDX-License-Identifier: MIT
#pragma once

#include <QMap>
#include <QString>

namespace qrv {

// The usage-analytics client behind AnalyticsService: the four things the
// wrapper needs of it. Main thread; the client sends in the background and
// keeps its own failures to itself.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // Whether the app carries the client's service-info file (which names
    // where events go). Without it the client is never configured.
    virtual bool hasServiceInfo() const = 0;
    // Whether the client already has its configuration.
    virtual bool isConfigured() const = 0;
    // Configures the client from its service-info file.
    virtual void configure() = 0;
    virtual void setCollectionEnabled(bool enabled) = 0;
    virtual void logEvent(const QString& name, const QMap<QString, QString>& parameters) = 0;
};

} // namespace qrv
