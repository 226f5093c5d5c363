// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

namespace qrv {

class AnalyticsService;
class AppSettings;
class AudioRecorder;
class Clock;
class DictationCoordinator;
class HotkeyMonitorControl;
class ShellWindows;
class PermissionsService;
class SetupGate;

// What the launch sequence works with; everything outlives it.
struct LaunchSequenceParts {
    AppSettings& settings;
    PermissionsService& permissions;
    Clock& clock;
    const SetupGate& setupGate;
    ShellWindows& windows;
    HotkeyMonitorControl& hotkeyMonitor;
    AudioRecorder& recorder;
    DictationCoordinator& coordinator;
    AnalyticsService* analytics = nullptr;
    // The what's-new launch check.
    std::function<void()> presentWhatsNew;
};

// The app's start-up, in its fixed order, and the checks it leaves for
// later: the permission check (0.7 s), the microphone warm-ups (1.5 s and
// 5 s) and the what's-new check (1.4 s). Delays run on the app's clock and
// die with the sequence. Main thread only.
class LaunchSequence final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LaunchSequence)
public:
    static constexpr std::chrono::milliseconds kPermissionCheckDelay{700};
    static constexpr std::chrono::milliseconds kWhatsNewDelay{1400};
    static constexpr std::chrono::milliseconds kFirstWarmUpDelay{1500};
    static constexpr std::chrono::milliseconds kSecondWarmUpDelay{5000};

    explicit LaunchSequence(LaunchSequenceParts parts, QObject* parent = nullptr);
    ~LaunchSequence() override;

    // Activation policy, analytics, and the app's first-launch record.
    void startAnalytics();

    void schedulePermissionCheck();
    void checkPermissionsAfterLaunch();
    void scheduleMicrophoneWarmUps();
    void refreshPermissionsAndWarmUpMicrophone();
    void scheduleWhatsNewCheck();
    void presentWhatsNewIfReady();

    int permissionChecksRun() const { return m_permissionChecksRun; }
    int warmUpsStarted() const { return m_warmUpsStarted; }

private:
    LaunchSequenceParts m_parts;
    int m_permissionChecksRun = 0;
    int m_warmUpsStarted = 0;
};

} // namespace qrv
