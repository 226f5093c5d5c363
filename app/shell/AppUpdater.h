// SPDX-License-Identifier: MIT
#pragma once

#include "net/NetworkFailure.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

namespace qrv {

class HttpExchange;

// The kind of an update check, numbered as the update callbacks number them.
enum class UpdateCheckKind : int { userInitiated = 0, background = 1, updateInformation = 2 };

// One offered version, read from the update feed.
struct UpdateItem {
    QString title;
    QString displayVersionString;
    QString versionString;
    std::optional<QUrl> fileURL; // the download page
    std::optional<QUrl> infoURL; // release notes
    std::optional<QString> minimumSystemVersion;
    bool minimumOperatingSystemVersionIsOK = true;
    std::optional<QString> minimumUpdateVersion;
    bool minimumUpdateVersionIsOK = true;
    bool isInformationOnlyUpdate = false;
    bool isCriticalUpdate = false;
    bool isOperatingSystemUpdate = false;
};

// A failed or empty check.
struct UpdateError {
    QString domain;
    int code = 0;
    QString description; // English, for the logs
    QVariantMap userInfo;
    // The string-table key of the text shown to the user, with `detail`
    // (a status number) as its "%1" where it has one.
    QString localizationKey;
    QString detail;
    // When set, the "%1" is this key's sentence in the interface language
    // (what kept the feed away, with what to do), with `detail` as its own "%1".
    QString detailKey = {};
};

// What the updater tells its owner, on the main thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual bool mayPerformUpdateCheck(UpdateCheckKind kind) = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual bool shouldProceedWithUpdate(const UpdateItem& item, UpdateCheckKind kind) = 0;
    virtual void didNotFindUpdate(const UpdateError& error) = 0;
    virtual void didAbortWithError(const UpdateError& error) = 0;
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) = 0;
    virtual void willScheduleUpdateCheckAfterDelay(double seconds) = 0;
    virtual void willNotScheduleUpdateChecks() = 0;
};

// The app's small update layer: it reads one JSON object from the update
// feed (QRV_UPDATE_FEED_URL), for example
//   {"version": "0.2.0", "displayVersion": "0.2", "title": "Quorvellantis 0.2",
//    "downloadURL": "https://.../download", "infoURL": "https://.../notes"}
// and compares "version" with the running version. It never schedules
// checks by itself (its owner does) and never installs anything: a user who
// accepts an update gets the download page opened.
class AppUpdater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdater)
public:
    static inline const QString kErrorDomain = QStringLiteral("QRVUpdateErrorDomain");
    static constexpr int kNoUpdateErrorCode = 1001;
    static constexpr int kFeedErrorCode = 2001;

    // What a user-initiated check shows: the update found (with whether the
    // user asked to update now), nothing newer, a failure, or that this
    // build has no update feed to check (not a failure: nothing went wrong).
    struct UserDriver {
        std::function<bool(const UpdateItem&)> showUpdateFound;
        std::function<void()> showNoUpdate;
        std::function<void(const UpdateError&)> showError;
        std::function<void()> showNotConfigured;
        std::function<void(const QUrl&)> openDownloadPage;
        // A check the user asked for while one they asked for before runs.
        std::function<void()> showCheckRunning;
        // A check the user asked for has begun: shown at once, until its
        // outcome replaces it.
        std::function<void()> showChecking;
        // When the dialog of a check the user asked for is still open, brings
        // it to the front and returns true: a second click is answered by
        // that dialog, not by another check.
        std::function<bool()> raiseOpenDialog;
    };

    AppUpdater(QString currentVersion, UpdaterDelegate* delegate, QObject* parent = nullptr);
    ~AppUpdater() override;

    // The feed from QRV_UPDATE_FEED_URL; none when it is unset.
    static QUrl feedURLFromEnvironment();
    static QString feedURLKey() { return QStringLiteral("QRVUpdateFeedURL"); }

    void setFeedURL(const QUrl& url) { m_feedURL = url; }
    QUrl feedURL() const { return m_feedURL; }
    void setUserDriver(UserDriver driver) { m_userDriver = std::move(driver); }

    // Tells the delegate that checks are scheduled by the owner.
    void start();

    bool canCheckForUpdates() const { return m_feedURL.isValid() && !m_feedURL.isEmpty() && !m_exchange; }
    bool sessionInProgress() const { return m_exchange != nullptr; }
    bool automaticallyChecksForUpdates() const { return false; }
    double updateCheckInterval() const { return 0; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastCheck; }
    bool automaticallyDownloadsUpdates() const { return false; }
    bool allowsAutomaticUpdates() const { return false; }

    // A check with the user's dialogs, told as under way at once. While
    // another check runs, its outcome is shown when it ends (a check the user
    // asked for already is told as under way); while the dialog of an
    // earlier one is open, that dialog comes to the front instead.
    void checkForUpdates();
    // A quiet check whose outcome only reaches the delegate.
    void checkForUpdateInformation();

    // -1, 0 or 1 as `a` is older, equal or newer than `b` ("1.10" > "1.9";
    // missing parts count as 0; a non-numeric part compares as text).
    static int compareVersions(const QString& a, const QString& b);
    // The offered item of a feed document, or the reason it is unusable: a
    // "downloadURL" or "infoURL" that is not an https address makes it so.
    static std::optional<UpdateItem> parseFeed(const QByteArray& json, QString* problem = nullptr);

    // How long one check may take: no byte for kStallLimit, or no whole
    // feed within kDeadline, ends it.
    static constexpr std::chrono::milliseconds kStallLimit{30000};
    static constexpr std::chrono::milliseconds kDeadline{60000};
    void setLimitsForTesting(std::chrono::milliseconds stall, std::chrono::milliseconds whole)
    {
        m_stallLimit = stall;
        m_deadline = whole;
    }

private:
    void runCheck(UpdateCheckKind kind);
    void request(UpdateCheckKind kind);
    // The feed's text, or why there is none.
    struct Answer {
        QByteArray body;
        bool exceeded = false;
        int status = 0;
        // English, for the log; and what kind of failure it was.
        QString failure;
        NetworkFailure kind = NetworkFailure::none;
    };
    void finish(UpdateCheckKind kind, const Answer& answer);

    QString m_currentVersion;
    UpdaterDelegate* m_delegate;
    QUrl m_feedURL;
    UserDriver m_userDriver;
    // The exchange of the check in progress.
    HttpExchange* m_exchange = nullptr;
    UpdateCheckKind m_runningKind = UpdateCheckKind::background;
    // The user asked for a check while a quiet one ran: its outcome is theirs.
    bool m_userWaiting = false;
    std::chrono::milliseconds m_stallLimit = kStallLimit;
    std::chrono::milliseconds m_deadline = kDeadline;
    std::optional<QDateTime> m_lastCheck;
};

} // namespace qrv
