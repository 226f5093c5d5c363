// SPDX-License-Identifier: MIT
#include "shell/AppUpdater.h"

#include "core/NetworkFailureText.h"
#include "core/ServiceEndpoints.h"
#include "net/HttpExchange.h"
#include "shell/ShellLog.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <utility>

namespace qrv {

namespace {
// A feed names one item; anything far longer is not a feed, and is not read.
constexpr qint64 kMaxFeedBytes = 1024 * 1024;
// The most redirects one check follows; the next one ends it.
constexpr int kMaxRedirects = 10;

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

// The user's click opens these: only a web page over https, whatever else a
// feed (or whoever changed it on its way) names.
bool isOpenableAddress(const std::optional<QUrl>& url)
{
    return !url || (url->scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url->host().isEmpty());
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
    const bool user = kind == UpdateCheckKind::userInitiated;
    // One click, one check, one dialog: a click while the dialog of an
    // earlier one is open (under way, or its outcome) raises that dialog.
    if (user && m_userDriver.raiseOpenDialog && m_userDriver.raiseOpenDialog())
        return;
    if (m_exchange) {
        // One session at a time: the user gets the running one's outcome.
        if (user) {
            if (m_runningKind == UpdateCheckKind::userInitiated || m_userWaiting) {
                if (m_userDriver.showCheckRunning)
                    m_userDriver.showCheckRunning();
            } else {
                m_userWaiting = true;
                if (m_userDriver.showChecking)
                    m_userDriver.showChecking();
            }
        }
        return;
    }
    if (m_delegate && !m_delegate->mayPerformUpdateCheck(kind))
        return;
    if (!m_feedURL.isValid() || m_feedURL.isEmpty()) {
        const UpdateError error{
            kErrorDomain, kFeedErrorCode, QStringLiteral("No update feed is configured."), {}, {}, {}};
        if (m_delegate) {
            m_delegate->didAbortWithError(error);
            m_delegate->didFinishUpdateCycle(kind, error);
        }
        if (user && m_userDriver.showNotConfigured)
            m_userDriver.showNotConfigured();
        return;
    }
    if (user && m_userDriver.showChecking)
        m_userDriver.showChecking();
    request(kind);
}

void AppUpdater::request(UpdateCheckKind kind)
{
    auto* exchange = new HttpExchange("GET", m_feedURL, {}, HttpBody(), this);
    exchange->setStallLimit(m_stallLimit);
    exchange->setDeadline(m_deadline);
    // Reading the feed twice does no harm.
    exchange->setDelivery(HttpExchange::Delivery::mayRepeat);
    exchange->setBodyCap(kMaxFeedBytes);
    // To a relative or an absolute address, never from https to http, at
    // most kMaxRedirects times; a redirect's own body is never read.
    exchange->followRedirects(kMaxRedirects);
    m_exchange = exchange;
    m_runningKind = kind;
    auto answer = std::make_shared<Answer>();
    auto end = [this, kind, exchange, answer] {
        exchange->deleteLater();
        m_exchange = nullptr;
        answer->status = exchange->status();
        const bool userWaiting = std::exchange(m_userWaiting, false);
        finish(userWaiting ? UpdateCheckKind::userInitiated : kind, *answer);
    };
    // A refusal's body is no feed: it is never read.
    connect(exchange, &HttpExchange::headReceived, this, [exchange, answer, end] {
        const int status = exchange->status();
        if (status < 300)
            return;
        exchange->abort();
        answer->failure = QStringLiteral("the server answered HTTP %1").arg(status);
        end();
    });
    connect(exchange, &HttpExchange::readyRead, this,
            [exchange, answer] { answer->body += exchange->read(exchange->bytesAvailable()); });
    connect(exchange, &HttpExchange::finished, this, [exchange, answer, end] {
        answer->body += exchange->read(exchange->bytesAvailable());
        answer->exceeded = exchange->exceeded();
        if (!answer->exceeded && exchange->failure() != NetworkFailure::none) {
            answer->failure = exchange->errorString();
            answer->kind = exchange->failure();
        }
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
        // Far more than a feed: told as the transport tells an answer too long.
        failure = UpdateError{
            kErrorDomain,
            kFeedErrorCode,
            QStringLiteral("The update feed is not usable: it is larger than %1 MB").arg(kMaxFeedBytes / (1024 * 1024)),
            {},
            QStringLiteral("shell.update.feed_failed"),
            {},
            networkFailureKey(NetworkFailure::tooLarge)};
    } else if (!answer.failure.isEmpty()) {
        // The user reads what went wrong in the interface language: the
        // server's status, or the kind of network failure with what to do.
        const bool refused = answer.kind == NetworkFailure::none;
        failure = UpdateError{kErrorDomain,
                              kFeedErrorCode,
                              QStringLiteral("The update feed could not be read: %1").arg(answer.failure),
                              {{QStringLiteral("httpStatus"), answer.status}},
                              QStringLiteral("shell.update.feed_failed"),
                              refused ? QString::number(answer.status) : QString(),
                              refused ? QStringLiteral("shell.update.server_answered")
                                      : networkFailureKey(answer.kind)};
    } else {
        QString problem;
        item = parseFeed(answer.body, &problem);
        // The parser's English words go to the log; the user reads what to do.
        if (!item)
            failure = UpdateError{kErrorDomain,
                                  kFeedErrorCode,
                                  QStringLiteral("The update feed is not usable: %1").arg(problem),
                                  {},
                                  QStringLiteral("shell.update.feed_unusable"),
                                  {}};
    }
    if (failure)
        qCWarning(lcShell) << "update check failed:" << failure->description;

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
    if (!isOpenableAddress(item.fileURL) || !isOpenableAddress(item.infoURL)) {
        if (problem)
            *problem = QStringLiteral("\"downloadURL\" and \"infoURL\" must be https addresses");
        return std::nullopt;
    }
    item.minimumSystemVersion = optionalString(object, "minimumSystemVersion");
    item.minimumUpdateVersion = optionalString(object, "minimumUpdateVersion");
    item.isInformationOnlyUpdate = object.value(QLatin1String("informationOnly")).toBool(false);
    item.isCriticalUpdate = object.value(QLatin1String("critical")).toBool(false);
    return item;
}

} // namespace qrv

#include "moc_AppUpdater.cpp"
