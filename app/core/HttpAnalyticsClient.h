// SPDX-License-Identifier: MIT
#pragma once

#include "core/AnalyticsClient.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>

namespace qrv {

// A small analytics client of our own: each event is POSTed as one JSON
// object {"name", "parameters", "timestamp"} to the endpoint its service-info
// file names:
//   {"endpoint": "https://collector.example/v1/events"}
// Nothing is sent without such a file, before configure(), or while
// collection is off. Events go out one at a time, in the order they were
// logged; a failed send is dropped (logged at debug level).
class HttpAnalyticsClient final : public QObject, public AnalyticsClient {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpAnalyticsClient)

public:
    // The service-info file the app carries among its resources.
    static inline const QString kDefaultServiceInfoPath = QStringLiteral(":/analytics/service-info.json");

    explicit HttpAnalyticsClient(QString serviceInfoPath = kDefaultServiceInfoPath, QObject* parent = nullptr);
    ~HttpAnalyticsClient() override;

    bool hasServiceInfo() const override;
    bool isConfigured() const override { return m_endpoint.isValid(); }
    void configure() override;
    void setCollectionEnabled(bool enabled) override { m_collectionEnabled = enabled; }
    void logEvent(const QString& name, const QMap<QString, QString>& parameters) override;

    bool isCollectionEnabled() const { return m_collectionEnabled; }
    // How long one event's request may wait: no byte moved for `stall`, or
    // no whole answer within `whole`, drops the event.
    void setRequestLimits(std::chrono::milliseconds stall, std::chrono::milliseconds whole)
    {
        m_stallLimit = stall;
        m_deadline = whole;
    }

private:
    // The most of an answer's body that is read (none is used).
    static constexpr qint64 kMaxAnswerBytes = 4 * 1024;

    QUrl readEndpoint() const;
    void sendNext();

    QString m_serviceInfoPath;
    QUrl m_endpoint;
    bool m_collectionEnabled = true;
    QList<QByteArray> m_queue;
    bool m_sending = false;
    std::chrono::milliseconds m_stallLimit{30000};
    std::chrono::milliseconds m_deadline{60000};
};

} // namespace qrv
