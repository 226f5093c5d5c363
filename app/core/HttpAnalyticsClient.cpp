// SPDX-License-Identifier: MIT
#include "core/HttpAnalyticsClient.h"

#include "core/BoundedReplyBody.h"
#include "core/CoreLog.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qrv {

HttpAnalyticsClient::HttpAnalyticsClient(QString serviceInfoPath, QObject* parent)
    : QObject(parent), m_serviceInfoPath(std::move(serviceInfoPath)), m_network(new QNetworkAccessManager(this))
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
    QNetworkRequest request(m_endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    BoundedReplyBody::prepare(request);
    QNetworkReply* reply = m_network->post(request, m_queue.takeFirst());
    // The answer's body says nothing the client uses: it is read no further
    // than a short one, so a long one is cut instead of kept.
    auto* answer = new BoundedReplyBody(*reply, kMaxAnswerBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        if (reply->error() != QNetworkReply::NoError && !answer->exceeded())
            qCDebug(lcCore) << "event not delivered:" << reply->errorString();
        reply->deleteLater();
        sendNext();
    });
}

} // namespace qrv

#include "moc_HttpAnalyticsClient.cpp"
