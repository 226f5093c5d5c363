// SPDX-License-Identifier: MIT
#pragma once

#include "shell/AppUpdater.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace qrv {

class AppSettings;
class DeveloperLogStore;
class Clock;
class UpdateState;

// The app's side of update checks: a quiet check 2 s after launch and then
// every hour, a check with dialogs when the user asks, the update badge
// state kept in step with what the checks found, and in developer mode a
// record of every step with its diagnostics in the developer log.
// Main thread only.
class UpdateController final : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)
public:
    static constexpr std::chrono::milliseconds kLaunchCheckDelay{2000};
    static constexpr double kHourlyUpdateCheckInterval = 3600;

    UpdateController(AppSettings& settings, UpdateState& updateState, DeveloperLogStore& developerLog, Clock& clock,
                     QObject* parent = nullptr);
    ~UpdateController() override;

    // The updater, created (and started) on first use.
    AppUpdater& updaterController();
    bool hasUpdaterController() const { return m_updater != nullptr; }
    // Opens the developer-log panel (developer mode at launch).
    void setShowDeveloperLogPanel(std::function<void()> show) { m_showDeveloperLogPanel = std::move(show); }
    // Replaces the updater's dialogs (tests).
    void setUserDriver(AppUpdater::UserDriver driver);

    void scheduleUpdateChecks();
    // Stops the hourly checks (termination).
    void invalidateHourlyTimer();
    bool isHourlyTimerValid() const { return m_hourlyTimerValid; }
    void performScheduledUpdateCheck(const QString& reason);
    void checkForUpdatesManually();
    void logUpdateDiagnosticsOnLaunch();
    QStringList updateDiagnosticsLines();

    // Decimal text of a double that always shows a fraction ("3600.0", "24.0", "0.5").
    static QString doubleText(double value);
    static QString checkKindName(int rawValue);

    // UpdaterDelegate
    bool mayPerformUpdateCheck(UpdateCheckKind kind) override;
    void didFindValidUpdate(const UpdateItem& item) override;
    bool shouldProceedWithUpdate(const UpdateItem& item, UpdateCheckKind kind) override;
    void didNotFindUpdate(const UpdateError& error) override;
    void didAbortWithError(const UpdateError& error) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError>& error) override;
    void willScheduleUpdateCheckAfterDelay(double seconds) override;
    void willNotScheduleUpdateChecks() override;

private:
    bool developerMode() const;
    void log(const QString& title, const QStringList& lines);
    static QStringList checkLines(UpdateCheckKind kind);
    static QStringList errorLines(const UpdateError& error);
    static QStringList itemLines(const UpdateItem& item);
    void scheduleHourlyTick(quint64 generation);

    AppSettings& m_settings;
    UpdateState& m_updateState;
    DeveloperLogStore& m_developerLog;
    Clock& m_clock;
    std::function<void()> m_showDeveloperLogPanel;
    std::optional<AppUpdater::UserDriver> m_userDriver;
    std::unique_ptr<AppUpdater> m_updater;
    quint64 m_hourlyGeneration = 0;
    bool m_hourlyTimerValid = false;
};

} // namespace qrv
