// SPDX-License-Identifier: MIT
#include "shell/AppUpdater.h"

#include "core/BoundedReplyBody.h"
#include "core/ServiceEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace qrv {

namespace {
constexpr int kRequestTimeoutMs = 30000;
// A feed names one item; anything far longer is not a feed, and is not read.
constexpr qint64 kMaxFeedBytes = 1024 * 1024;

std::optional<QString> optionalString(const QJsonObject& object, const char* key)
{
    const QString value = object.value(QLatin1String(key)).toString();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

std::optional<QUrl> optionalUrl(const QJsonObject& object, const char* key)
{
    const QUrl url(object.value(QLatin1String(key)).toString());
    return url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
}
} // namespace

AppUpdater::AppUpdater(QString currentVersion, UpdaterDelegate* delegate, QObject* parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)), m_delegate(delegate),
      m_feedURL(feedURLFromEnvironment()), m_network(new QNetworkAccessManager(this))
{}

AppUpdater::~AppUpdater() = default;

QUrl AppUpdater::feedURLFromEnvironment()
{
    return ServiceEndpoints::updateFeedUrl();
}

void AppUpdater::start()
{
    if (m_delegate)
        m_delegate->willNotScheduleUpdateChecks();
}

void AppUpdater::checkForUpdates()
{
    runCheck(UpdateCheckKind::userInitiated);
}

void AppUpdater::checkForUpdateInformation()
{
    runCheck(UpdateCheckKind::updateInformation);
}

void AppUpdater::runCheck(UpdateCheckKind kind)
{
    if (m_reply)
        return; // one session at a time
    if (m_delegate && !m_delegate->mayPerformUpdateCheck(kind))
        return;
    if (!m_feedURL.isValid() || m_feedURL.isEmpty()) {
        const UpdateError error{
            kErrorDomain, kFeedErrorCode, QStringLiteral("No update feed is configured."), {}, {}, {}};
        if (m_delegate) {
            m_delegate->didAbortWithError(error);
            m_delegate->didFinishUpdateCycle(kind, error);
        }
        if (kind == UpdateCheckKind::userInitiated && m_userDriver.showNotConfigured)
            m_userDriver.showNotConfigured();
        return;
    }
    QNetworkRequest request(m_feedURL);
    request.setTransferTimeout(kRequestTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    BoundedReplyBody::prepare(request);
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    auto* feed = new BoundedReplyBody(*reply, kMaxFeedBytes);
    connect(reply, &QNetworkReply::finished, this, [this, kind, reply, feed] { finish(kind, reply, *feed); });
}

void AppUpdater::finish(UpdateCheckKind kind, QNetworkReply* reply, BoundedReplyBody& feed)
{
    reply->deleteLater();
    m_reply = nullptr;
    m_lastCheck = QDateTime::currentDateTimeUtc();

    std::optional<UpdateError> failure;
    std::optional<UpdateItem> item;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (feed.exceeded()) {
        const QString problem = QStringLiteral("it is larger than %1 MB").arg(kMaxFeedBytes / (1024 * 1024));
        failure = UpdateError{kErrorDomain,
                              kFeedErrorCode,
                              QStringLiteral("The update feed is not usable: %1").arg(problem),
                              {},
                              QStringLiteral("shell.update.feed_unusable"),
                              problem};
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = UpdateError{kErrorDomain,
                              kFeedErrorCode,
                              QStringLiteral("The update feed could not be read: %1").arg(reply->errorString()),
                              {{QStringLiteral("httpStatus"), status}},
                              QStringLiteral("shell.update.feed_unreadable"),
                              reply->errorString()};
    } else {
        QString problem;
        item = parseFeed(feed.body(), &problem);
        if (!item)
            failure = UpdateError{kErrorDomain,
                                  kFeedErrorCode,
                                  QStringLiteral("The update feed is not usable: %1").arg(problem),
                                  {},
                                  QStringLiteral("shell.update.feed_unusable"),
                                  problem};
    }

    if (!failure && item && compareVersions(item->versionString, m_currentVersion) > 0) {
        if (m_delegate)
            m_delegate->didFindValidUpdate(*item);
        if (kind == UpdateCheckKind::userInitiated) {
            const bool proceed = !m_delegate || m_delegate->shouldProceedWithUpdate(*item, kind);
            const bool accepted = proceed && m_userDriver.showUpdateFound && m_userDriver.showUpdateFound(*item);
            const auto page = item->fileURL ? item->fileURL : item->infoURL;
            if (accepted && page && m_userDriver.openDownloadPage)
                m_userDriver.openDownloadPage(*page);
        }
        if (m_delegate)
            m_delegate->didFinishUpdateCycle(kind, std::nullopt);
        return;
    }

    const UpdateError error = failure.value_or(
        UpdateError{kErrorDomain,
                    kNoUpdateErrorCode,
                    QStringLiteral("You have the newest version."),
                    {{QStringLiteral("latestVersion"), item ? item->versionString : QString()}},
                    {},
                    {}});
    if (m_delegate)
        m_delegate->didNotFindUpdate(error);
    if (kind == UpdateCheckKind::userInitiated) {
        if (failure && m_userDriver.showError)
            m_userDriver.showError(error);
        else if (!failure && m_userDriver.showNoUpdate)
            m_userDriver.showNoUpdate();
    }
    if (m_delegate)
        m_delegate->didFinishUpdateCycle(kind, failure);
}

int AppUpdater::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.trimmed().split(QLatin1Char('.'));
    const QStringList right = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = i < left.size() ? left[i] : QStringLiteral("0");
        const QString r = i < right.size() ? right[i] : QStringLiteral("0");
        bool lNumber = false;
        bool rNumber = false;
        const qulonglong ln = l.toULongLong(&lNumber);
        const qulonglong rn = r.toULongLong(&rNumber);
        int order = 0;
        if (lNumber && rNumber)
            order = ln < rn ? -1 : (ln > rn ? 1 : 0);
        else
            order = QString::compare(l, r);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

std::optional<UpdateItem> AppUpdater::parseFeed(const QByteArray& json, QString* problem)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) {
        if (problem)
            *problem = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QString version = object.value(QLatin1String("version")).toString().trimmed();
    if (version.isEmpty()) {
        if (problem)
            *problem = QStringLiteral("no \"version\"");
        return std::nullopt;
    }
    UpdateItem item;
    item.versionString = version;
    item.displayVersionString = optionalString(object, "displayVersion").value_or(version);
    item.title =
        optionalString(object, "title").value_or(QStringLiteral("Quorvellantis %1").arg(item.displayVersionString));
    item.fileURL = optionalUrl(object, "downloadURL");
    item.infoURL = optionalUrl(object, "infoURL");
    item.minimumSystemVersion = optionalString(object, "minimumSystemVersion");
    item.minimumUpdateVersion = optionalString(object, "minimumUpdateVersion");
    item.isInformationOnlyUpdate = object.value(QLatin1String("informationOnly")).toBool(false);
    item.isCriticalUpdate = object.value(QLatin1String("critical")).toBool(false);
    return item;
}

} // namespace qrv

#include "moc_AppUpdater.cpp"
