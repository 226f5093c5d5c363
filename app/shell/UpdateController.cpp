// SPDX-License-Identifier: MIT
#include "shell/UpdateController.h"

#include "core/AppSettings.h"
#include "core/BoolText.h"
#include "core/DeveloperLogStore.h"
#include "core/LocalizedText.h"
#include "shell/UpdateDialogs.h"
#include "shell/UpdateState.h"
#include "threads/Clock.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace qrv {

namespace {
const QString kNone = QStringLiteral("<none>");

QString orNone(const std::optional<QString>& value)
{
    return value && !value->isEmpty() ? *value : kNone;
}

QString orNone(const std::optional<QUrl>& value)
{
    return value ? value->toString() : kNone;
}
} // namespace

UpdateController::UpdateController(AppSettings& settings, UpdateState& updateState, DeveloperLogStore& developerLog,
                                   Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_updateState(updateState), m_developerLog(developerLog), m_clock(clock)
{}

UpdateController::~UpdateController() = default;

AppUpdater& UpdateController::updaterController()
{
    if (!m_updater) {
        m_updater = std::make_unique<AppUpdater>(appVersionString(), this);
        m_updater->setUserDriver(m_userDriver ? *m_userDriver : UpdateDialogs::userDriver(m_settings));
        m_updater->start();
    }
    return *m_updater;
}

void UpdateController::setUserDriver(AppUpdater::UserDriver driver)
{
    m_userDriver = driver;
    if (m_updater)
        m_updater->setUserDriver(std::move(driver));
}

bool UpdateController::developerMode() const
{
    return m_settings.developerModeEnabled();
}

void UpdateController::log(const QString& title, const QStringList& lines)
{
    if (developerMode())
        m_developerLog.log(title, lines);
}

QString UpdateController::doubleText(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString UpdateController::checkKindName(int rawValue)
{
    switch (rawValue) {
    case 0:
        return QStringLiteral("manual");
    case 1:
        return QStringLiteral("background");
    case 2:
        return QStringLiteral("information");
    default:
        return QStringLiteral("unknown(%1)").arg(rawValue);
    }
}

void UpdateController::scheduleUpdateChecks()
{
    invalidateHourlyTimer();
    m_clock.runAfter(kLaunchCheckDelay, this, [this] { performScheduledUpdateCheck(QStringLiteral("launch")); });
    m_hourlyTimerValid = true;
    scheduleHourlyTick(m_hourlyGeneration);
}

void UpdateController::scheduleHourlyTick(quint64 generation)
{
    const auto interval = std::chrono::milliseconds(static_cast<qint64>(kHourlyUpdateCheckInterval * 1000));
    m_clock.runAfter(interval, this, [this, generation] {
        if (generation != m_hourlyGeneration || !m_hourlyTimerValid)
            return;
        scheduleHourlyTick(generation);
        performScheduledUpdateCheck(QStringLiteral("hourly timer"));
    });
}

void UpdateController::invalidateHourlyTimer()
{
    ++m_hourlyGeneration;
    m_hourlyTimerValid = false;
}

void UpdateController::performScheduledUpdateCheck(const QString& reason)
{
    AppUpdater& updater = updaterController();
    const QString reasonLine = QStringLiteral("Reason: ") + reason;
    if (updater.canCheckForUpdates() && !updater.sessionInProgress()) {
        QStringList lines{reasonLine, QStringLiteral("Interval seconds: ") + doubleText(kHourlyUpdateCheckInterval)};
        lines += updateDiagnosticsLines();
        log(QStringLiteral("Scheduled update check requested"), lines);
        updater.checkForUpdateInformation();
        return;
    }
    const QString skip = !updater.canCheckForUpdates() && !updater.sessionInProgress()
                             ? QStringLiteral("Skip reason: updater cannot check for updates")
                             : QStringLiteral("Skip reason: an update session of the updater is already in progress");
    log(QStringLiteral("Scheduled update check skipped"), QStringList{reasonLine, skip} + updateDiagnosticsLines());
}

void UpdateController::checkForUpdatesManually()
{
    AppUpdater& updater = updaterController();
    const QStringList lines = updateDiagnosticsLines();
    log(QStringLiteral("Manual update check requested"), lines);
    updater.checkForUpdates();
}

void UpdateController::logUpdateDiagnosticsOnLaunch()
{
    if (!developerMode())
        return;
    if (m_showDeveloperLogPanel)
        m_showDeveloperLogPanel();
    const QStringList lines = updateDiagnosticsLines();
    log(QStringLiteral("Update diagnostics on launch"), lines);
}

QStringList UpdateController::updateDiagnosticsLines()
{
    const QString desktopId = QGuiApplication::desktopFileName();
    const QString version = QCoreApplication::applicationVersion();
    const QUrl feed = m_updater ? m_updater->feedURL() : AppUpdater::feedURLFromEnvironment();
    const QString feedText = feed.isEmpty() ? kNone : feed.toString();
    // The feed is configured only through the environment: no other keys exist.
    QStringList lines;
    lines << QStringLiteral("Bundle identifier: ") + (desktopId.isEmpty() ? kNone : desktopId)
          << QStringLiteral("Bundle path: ") + QCoreApplication::applicationFilePath()
          << QStringLiteral("CFBundleShortVersionString: ") + (version.isEmpty() ? kNone : version)
          << QStringLiteral("CFBundleVersion: ") + (version.isEmpty() ? kNone : version)
          << AppUpdater::feedURLKey() + QStringLiteral(": ") + feedText
          << QStringLiteral("QRVEnableAutomaticChecks: ") + kNone
          << QStringLiteral("QRVScheduledCheckInterval: ") + kNone
          << QStringLiteral("QRVPublicSigningKey present: false");
    if (m_updater) {
        const AppUpdater& updater = *m_updater;
        const auto last = updater.lastUpdateCheckDate();
        lines << QStringLiteral("Updater automaticallyChecksForUpdates: ")
                     + boolText(updater.automaticallyChecksForUpdates())
              << QStringLiteral("Updater updateCheckInterval: ") + doubleText(updater.updateCheckInterval())
              << QStringLiteral("Updater lastUpdateCheckDate: ") + (last ? last->toUTC().toString(Qt::ISODate) : kNone)
              << QStringLiteral("Updater sessionInProgress: ") + boolText(updater.sessionInProgress())
              << QStringLiteral("Updater canCheckForUpdates: ") + boolText(updater.canCheckForUpdates())
              << QStringLiteral("Updater automaticallyDownloadsUpdates: ")
                     + boolText(updater.automaticallyDownloadsUpdates())
              << QStringLiteral("Updater allowsAutomaticUpdates: ") + boolText(updater.allowsAutomaticUpdates());
    } else {
        for (const char* label :
             {"automaticallyChecksForUpdates", "updateCheckInterval", "lastUpdateCheckDate", "sessionInProgress",
              "canCheckForUpdates", "automaticallyDownloadsUpdates", "allowsAutomaticUpdates"})
            lines << QStringLiteral("Updater %1: ").arg(QLatin1String(label)) + kNone;
    }
    return lines;
}

QStringList UpdateController::checkLines(UpdateCheckKind kind)
{
    const int raw = static_cast<int>(kind);
    return {QStringLiteral("Update check: ") + checkKindName(raw),
            QStringLiteral("Update check rawValue: ") + QString::number(raw)};
}

QStringList UpdateController::errorLines(const UpdateError& error)
{
    return {QStringLiteral("Error domain: ") + error.domain,
            QStringLiteral("Error code: ") + QString::number(error.code),
            QStringLiteral("Error description: ") + error.description,
            QStringLiteral("Error userInfo: ")
                + QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(error.userInfo)).toJson(QJsonDocument::Compact))};
}

QStringList UpdateController::itemLines(const UpdateItem& item)
{
    return {QStringLiteral("Update title: ") + (item.title.isEmpty() ? kNone : item.title),
            QStringLiteral("Update displayVersionString: ") + orNone(std::optional<QString>(item.displayVersionString)),
            QStringLiteral("Update versionString: ") + orNone(std::optional<QString>(item.versionString)),
            QStringLiteral("Update fileURL: ") + orNone(item.fileURL),
            QStringLiteral("Update infoURL: ") + orNone(item.infoURL),
            QStringLiteral("Update minimumSystemVersion: ") + orNone(item.minimumSystemVersion),
            QStringLiteral("Update minimumOperatingSystemVersionIsOK: ")
                + boolText(item.minimumOperatingSystemVersionIsOK),
            QStringLiteral("Update minimumUpdateVersion: ") + orNone(item.minimumUpdateVersion),
            QStringLiteral("Update minimumUpdateVersionIsOK: ") + boolText(item.minimumUpdateVersionIsOK),
            QStringLiteral("Update isInformationOnlyUpdate: ") + boolText(item.isInformationOnlyUpdate),
            QStringLiteral("Update isCriticalUpdate: ") + boolText(item.isCriticalUpdate),
            QStringLiteral("Update isOperatingSystemUpdate: ") + boolText(item.isOperatingSystemUpdate)};
}

bool UpdateController::mayPerformUpdateCheck(UpdateCheckKind kind)
{
    log(QStringLiteral("Updater may perform an update check"), checkLines(kind) + updateDiagnosticsLines());
    return true;
}

void UpdateController::didFindValidUpdate(const UpdateItem& item)
{
    m_updateState.recordUpdateFound(item.displayVersionString);
    log(QStringLiteral("Updater found a valid update"), itemLines(item) + updateDiagnosticsLines());
}

bool UpdateController::shouldProceedWithUpdate(const UpdateItem& item, UpdateCheckKind kind)
{
    log(QStringLiteral("Updater should proceed with the update"),
        checkLines(kind) + itemLines(item) + updateDiagnosticsLines());
    return true;
}

void UpdateController::didNotFindUpdate(const UpdateError& error)
{
    m_updateState.recordNoUpdate();
    log(QStringLiteral("Updater found no update"), errorLines(error) + updateDiagnosticsLines());
}

void UpdateController::didAbortWithError(const UpdateError& error)
{
    log(QStringLiteral("Updater aborted the update"), errorLines(error) + updateDiagnosticsLines());
}

void UpdateController::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error)
{
    const QStringList errorPart = error ? errorLines(*error) : QStringList{QStringLiteral("Error: <none>")};
    log(QStringLiteral("Updater finished the update cycle"), checkLines(kind) + errorPart + updateDiagnosticsLines());
}

void UpdateController::willScheduleUpdateCheckAfterDelay(double seconds)
{
    log(QStringLiteral("Updater scheduled its next update check"),
        QStringList{QStringLiteral("Delay seconds: ") + doubleText(seconds),
                    QStringLiteral("Delay hours: ") + doubleText(seconds / 3600)}
            + updateDiagnosticsLines());
}

void UpdateController::willNotScheduleUpdateChecks()
{
    log(QStringLiteral("Updater will not schedule update checks"), updateDiagnosticsLines());
}

} // namespace qrv

#include "moc_UpdateController.cpp"
