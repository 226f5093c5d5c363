// SPDX-License-Identifier: MIT
#include "shell/AppUpdater.h"

#include "core/HttpExchange.h"
#include "core/ServiceEndpoints.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace qrv {

namespace {
constexpr int kRequestTimeoutMs = 30000;
// A feed names one item; anything far longer is not a feed, and is not read.
constexpr qint64 kMaxFeedBytes = 1024 * 1024;
// The most redirects one check follows; the next one ends it.
constexpr int kMaxRedirects = 10;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a refused feed could not be read, as the network layer words it.
QString refusal(const QUrl& url, int status)
{
    if (status == 401)
        return QStringLiteral("Host requires authentication");
    if (status == 407)
        return QStringLiteral("Proxy requires authentication");
    return QStringLiteral("Error transferring %1 - server replied: %2")
        .arg(url.toDisplayString(QUrl::RemoveUserInfo))
        .arg(status);
}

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
      m_feedURL(feedURLFromEnvironment())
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
    if (m_exchange)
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
    request(kind, m_feedURL, 0);
}

void AppUpdater::request(UpdateCheckKind kind, const QUrl& url, int hops)
{
    // The feed comes as it is, so its cap counts the bytes that are read.
    auto* exchange = new HttpExchange("GET", url, {{"Accept-Encoding", "identity"}}, HttpBody(), this);
    exchange->setStallLimit(std::chrono::milliseconds(kRequestTimeoutMs));
    m_exchange = exchange;
    auto answer = std::make_shared<Answer>();
    auto end = [this, kind, exchange, answer] {
        exchange->deleteLater();
        m_exchange = nullptr;
        answer->status = exchange->status();
        finish(kind, *answer);
    };
    // A refusal's body is no feed: it is never read. A redirect is followed
    // on a new exchange, its own body never read either: to a relative or an
    // absolute address, never from https to http, at most kMaxRedirects times.
    connect(exchange, &HttpExchange::headReceived, this, [this, kind, url, hops, exchange, answer, end] {
        const int status = exchange->status();
        if (status >= 400) {
            exchange->abort();
            answer->failure = refusal(url, status);
            end();
            return;
        }
        const QByteArray location = exchange->header("Location");
        if (!isRedirect(status) || location.isEmpty())
            return;
        exchange->abort();
        const QUrl next = url.resolved(QUrl::fromEncoded(location));
        if (hops >= kMaxRedirects) {
            answer->failure = QStringLiteral("Too many redirects");
        } else if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                   && next.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0) {
            answer->failure = QStringLiteral("Insecure redirect");
        } else {
            exchange->deleteLater();
            request(kind, next, hops + 1);
            return;
        }
        end();
    });
    connect(exchange, &HttpExchange::readyRead, this, [exchange, answer, end] {
        // One byte past the cap tells a feed over it; the rest is never read.
        answer->body += exchange->read(kMaxFeedBytes + 1 - answer->body.size());
        if (answer->body.size() > kMaxFeedBytes) {
            answer->exceeded = true;
            answer->body.truncate(kMaxFeedBytes);
            exchange->abort();
            end();
        }
    });
    connect(exchange, &HttpExchange::finished, this, [exchange, answer, end] {
        if (exchange->error() != QNetworkReply::NoError)
            answer->failure = exchange->errorString();
        end();
    });
    exchange->start();
}

void AppUpdater::finish(UpdateCheckKind kind, const Answer& answer)
{
    m_lastCheck = QDateTime::currentDateTimeUtc();

    std::optional<UpdateError> failure;
    std::optional<UpdateItem> item;
    if (answer.exceeded) {
        const QString problem = QStringLiteral("it is larger than %1 MB").arg(kMaxFeedBytes / (1024 * 1024));
        failure = UpdateError{kErrorDomain,
                              kFeedErrorCode,
                              QStringLiteral("The update feed is not usable: %1").arg(problem),
                              {},
                              QStringLiteral("shell.update.feed_unusable"),
                              problem};
    } else if (!answer.failure.isEmpty()) {
        failure = UpdateError{kErrorDomain,
                              kFeedErrorCode,
                              QStringLiteral("The update feed could not be read: %1").arg(answer.failure),
                              {{QStringLiteral("httpStatus"), answer.status}},
                              QStringLiteral("shell.update.feed_unreadable"),
                              answer.failure};
    } else {
        QString problem;
        item = parseFeed(answer.body, &problem);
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
