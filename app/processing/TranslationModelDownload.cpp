// SPDX-License-Identifier: MIT
#include "processing/TranslationModelDownload.h"

#include "core/ServiceEndpoints.h"
#include "processing/PromptTranslationError.h"

#include <QDir>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace qrv {

namespace {
constexpr int kStallTimeoutMs = 60000;
} // namespace

TranslationModelDownload::TranslationModelDownload(QNetworkAccessManager& network, LocalTranslationModel model,
                                                   const QString& folder, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_model(model)
    , m_folder(folder)
{
}

TranslationModelDownload::~TranslationModelDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString TranslationModelDownload::hubBaseUrl()
{
    return ServiceEndpoints::modelHubBaseUrl();
}

void TranslationModelDownload::start()
{
    m_index = 0;
    startFile();
}

void TranslationModelDownload::cancel()
{
    end(Outcome::Cancelled);
}

void TranslationModelDownload::startFile()
{
    const QString name = localTranslationModelFiles().at(m_index);
    m_part.setFileName(m_folder + QLatin1Char('/') + name + QStringLiteral(".part"));
    if (!m_part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        end(Outcome::Failed, PromptTranslationError::localRuntimeFailed(
                                 QStringLiteral("Could not write %1: %2").arg(name, m_part.errorString()))
                                 .localizedDescription());
        return;
    }
    m_writeFailed = false;
    QNetworkRequest request(QUrl(hubBaseUrl() + QLatin1Char('/') + repositoryID(m_model)
                                 + QStringLiteral("/resolve/main/") + name));
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A hub that stops sending data ends the download instead of holding it forever.
    request.setTransferTimeout(kStallTimeoutMs);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &TranslationModelDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &TranslationModelDownload::onReplyFinished);
}

void TranslationModelDownload::onReadyRead()
{
    if (!m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray chunk = m_reply->readAll();
    // Only a successful answer is the file; an error page is read and dropped.
    if (status.toInt() < 200 || status.toInt() > 299 || m_writeFailed)
        return;
    if (m_part.write(chunk) != chunk.size())
        m_writeFailed = true;
}

void TranslationModelDownload::onReplyFinished()
{
    if (!m_reply || m_ended)
        return;
    onReadyRead();
    const QString name = localTranslationModelFiles().at(m_index);
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_reply->deleteLater();
    m_reply = nullptr;
    const bool flushed = m_part.flush();
    const qint64 received = m_part.size();
    m_part.close();

    auto fail = [&](const QString& message) {
        end(Outcome::Failed, PromptTranslationError::localRuntimeFailed(message).localizedDescription());
    };
    if (status < 200 || status > 299)
        return fail(QStringLiteral("Could not download %1.").arg(name));
    if (error == QNetworkReply::OperationCanceledError)
        return fail(QStringLiteral("Could not download %1: the hub stopped sending data.").arg(name));
    if (error != QNetworkReply::NoError)
        return fail(QStringLiteral("Could not download %1: %2").arg(name, errorText));
    if (m_writeFailed || !flushed)
        return fail(QStringLiteral("Could not write %1: %2").arg(name, m_part.errorString()));
    if (announced.isValid() && announced.toLongLong() != received)
        return fail(QStringLiteral("Could not download %1: the transfer ended after %2 of %3 bytes.")
                        .arg(name)
                        .arg(received)
                        .arg(announced.toLongLong()));
    const QString problem = checkFile(name, m_part.fileName());
    if (!problem.isEmpty())
        return fail(problem);

    const QString target = m_folder + QLatin1Char('/') + name;
    QFile::remove(target);
    if (!QFile::rename(m_part.fileName(), target))
        return fail(QStringLiteral("Could not move %1 into place.").arg(name));

    if (onFileCompleted)
        onFileCompleted(m_index);
    if (m_ended)
        return;
    if (++m_index < localTranslationModelFiles().size())
        startFile();
    else
        end(Outcome::Completed);
}

QString TranslationModelDownload::checkFile(const QString& name, const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read the downloaded %1.").arg(name);
    if (file.size() == 0)
        return QStringLiteral("The downloaded %1 is empty.").arg(name);
    const QByteArray head = file.peek(512).trimmed().toLower();
    if (head.startsWith("<!doctype html") || head.startsWith("<html"))
        return QStringLiteral("The hub sent a web page instead of %1.").arg(name);
    if (name == QLatin1String("config.json")) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return QStringLiteral("The downloaded config.json is not a JSON object.");
    }
    return {};
}

void TranslationModelDownload::end(Outcome outcome, const QString& description)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_part.isOpen())
        m_part.close();
    if (onFinished)
        onFinished(outcome, description);
}

} // namespace qrv
