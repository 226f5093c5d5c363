// SPDX-License-Identifier: MIT
#include "core/HttpAnalyticsClient.h"

#include "core/CoreLog.h"
#include "net/HttpExchange.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qrv {

HttpAnalyticsClient::HttpAnalyticsClient(QString serviceInfoPath, QObject* parent)
    : QObject(parent), m_serviceInfoPath(std::move(serviceInfoPath))
{}

HttpAnalyticsClient::~HttpAnalyticsClient() = default;

QUrl HttpAnalyticsClient::readEndpoint() const
{
    QFile file(m_serviceInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject info = QJsonDocument::fromJson(file.readAll()).object();
    const QUrl endpoint(info.value(QStringLiteral("endpoint")).toString(), QUrl::StrictMode);
    if (!endpoint.isValid()
        || (endpoint.scheme() != QLatin1String("https") && endpoint.scheme() != QLatin1String("http")))
        return {};
    return endpoint;
}

bool HttpAnalyticsClient::hasServiceInfo() const
{
    return readEndpoint().isValid();
}

void HttpAnalyticsClient::configure()
{
    m_endpoint = readEndpoint();
}

void HttpAnalyticsClient::logEvent(const QString& name, const QMap<QString, QString>& parameters)
{
    if (!isConfigured() || !m_collectionEnabled)
        return;
    QJsonObject params;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        params.insert(it.key(), it.value());
    const QJsonObject event{
        {QStringLiteral("name"), name},
        {QStringLiteral("parameters"), params},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    m_queue.append(QJsonDocument(event).toJson(QJsonDocument::Compact));
    if (!m_sending)
        sendNext();
}

void HttpAnalyticsClient::sendNext()
{
    if (m_queue.isEmpty()) {
        m_sending = false;
        return;
    }
    m_sending = true;
    HttpBody body;
    body.append(m_queue.takeFirst());
    auto* exchange = new HttpExchange("POST", m_endpoint, {{"Content-Type", "application/json"}}, std::move(body),
                                      this);
    // The answer's body says nothing the client uses: it is read no further
    // than a short one, and a longer one ends the exchange there. Every
    // send ends: a collector that stalls or trickles is given up on.
    exchange->setBodyCap(kMaxAnswerBytes);
    exchange->setStallLimit(m_stallLimit);
    exchange->setDeadline(m_deadline);
    // An event the collector took twice is counted twice.
    exchange->setDelivery(HttpExchange::Delivery::atMostOnce);
    connect(exchange, &HttpExchange::readyRead, this, [exchange] { exchange->read(exchange->bytesAvailable()); });
    connect(exchange, &HttpExchange::finished, this, [this, exchange] {
        if (exchange->failure() != NetworkFailure::none && !exchange->exceeded())
            qCDebug(lcCore) << "event not delivered:" << exchange->errorString();
        else if (exchange->status() >= 400)
            qCDebug(lcCore) << "event not delivered: the collector answered" << exchange->status();
        exchange->deleteLater();
        sendNext();
    });
    exchange->start();
}

} // namespace qrv

#include "moc_HttpAnalyticsClient.cpp"
