// SPDX-License-Identifier: MIT
#pragma once

#include "core/AnalyticsClient.h"

#include <QList>
#include <QMap>
#include <QString>

namespace qrv::test {

// An analytics client that keeps what it is told: whether it has its
// service-info file is the test's choice, and each event is kept as sent.
class RecordingAnalyticsClient final : public AnalyticsClient {
public:
    struct Event {
        QString name;
        QMap<QString, QString> parameters;
    };

    bool hasServiceInfo() const override { return serviceInfo; }
    bool isConfigured() const override { return configured; }
    void configure() override { configured = serviceInfo; }
    void setCollectionEnabled(bool enabled) override { collectionSwitches << enabled; }
    void logEvent(const QString& name, const QMap<QString, QString>& parameters) override
    {
        events << Event{name, parameters};
    }

    bool serviceInfo = true;
    bool configured = false;
    // Every switch of the collection, in order.
    QList<bool> collectionSwitches;
    QList<Event> events;
};

} // namespace qrv::test
