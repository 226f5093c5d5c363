// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>

namespace qrv {

class AppDelegate;

// The app's start-up, in its fixed order, and the checks it leaves for
// later: the permission check (0.7 s), the microphone warm-ups (1.5 s and
// 5 s) and the what's-new check (1.4 s). Delays run on the delegate's clock.
class LaunchSequence final {
public:
    static constexpr std::chrono::milliseconds kPermissionCheckDelay{700};
    static constexpr std::chrono::milliseconds kWhatsNewDelay{1400};
    static constexpr std::chrono::milliseconds kFirstWarmUpDelay{1500};
    static constexpr std::chrono::milliseconds kSecondWarmUpDelay{5000};
    static constexpr std::chrono::milliseconds kInputMonitoringRequestDelay{800};

    explicit LaunchSequence(AppDelegate& delegate) : m_delegate(delegate) {}
    LaunchSequence(const LaunchSequence&) = delete;
    LaunchSequence& operator=(const LaunchSequence&) = delete;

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
    AppDelegate& m_delegate;
    int m_permissionChecksRun = 0;
    int m_warmUpsStarted = 0;
};

} // namespace qrv
