// SPDX-License-Identifier: MIT
#include "permissions/PermissionsService.h"

#include "core/AppPaths.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;

namespace {

// The session as the probes see it; tests change it between readings.
struct Session {
    InputCapabilities capabilities{true, true};
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    int inputReads = 0;
    QStringList openedPanes;
    bool paneAvailable = true;

    PermissionProbes probes()
    {
        return PermissionProbes{[this] {
                                    ++inputReads;
                                    return capabilities;
                                },
                                [this](const QString&) { return microphone; },
                                [this](const QString& pane) {
                                    openedPanes << pane;
                                    return paneAvailable;
                                }};
    }
};

class Permissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto settings = AppPaths::openSettings();
        settings->clear();
        settings->sync();
    }
    Session session;
    test::ManualClock clock;
};

} // namespace

TEST_F(Permissions, TheSessionSaysWhyTheKeyboardIsMissingAndOnlyInstalledSettingsCanBeOpened)
{
    PermissionsService service(session.probes(), clock);
    EXPECT_EQ(service.inputSession(), InputSession::x11);
    session.capabilities = {false, false, InputSession::waylandOnly};
    service.refresh();
    EXPECT_EQ(service.inputSession(), InputSession::waylandOnly);
    EXPECT_FALSE(service.canOpenSystemSettings(PermissionsService::kMicrophonePane))
        << "without a probe for installed settings, nothing is offered";

    PermissionProbes probes = session.probes();
    probes.hasSettingsPane = [](const QString& pane) { return pane == PermissionsService::kMicrophonePane; };
    PermissionsService withSoundSettings(probes, clock);
    EXPECT_TRUE(withSoundSettings.canOpenSystemSettings(PermissionsService::kMicrophonePane));
    EXPECT_FALSE(withSoundSettings.canOpenSystemSettings(PermissionsService::kInputMonitoringPane));
}

TEST_F(Permissions, ARefreshPublishesAllThreeValuesEvenWhenNothingChanged)
{
    PermissionsService service(session.probes(), clock);
    EXPECT_TRUE(service.allPermissionsGranted());
    QSignalSpy accessibility(&service, &PermissionsService::accessibilityGrantedChanged);
    QSignalSpy microphone(&service, &PermissionsService::microphoneAuthorizationStatusChanged);
    service.refresh();
    EXPECT_EQ(accessibility.count(), 1);
    EXPECT_EQ(microphone.count(), 1);

    session.microphone = MicrophoneAuthorization::denied;
    service.refresh();
    EXPECT_FALSE(service.allPermissionsGranted());
}

TEST_F(Permissions, ARefreshFromAnotherThreadHopsToTheMainThread)
{
    PermissionsService service(session.probes(), clock);
    session.capabilities = {false, false};
    QThread* worker = QThread::create([&] { service.refresh(); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(service.isAccessibilityGranted()); // not yet: the refresh is queued
    QCoreApplication::processEvents();
    EXPECT_FALSE(service.isAccessibilityGranted());
}

TEST_F(Permissions, MissingKeyEventsWithSyntheticInputStartOneFollowUpSeries)
{
    session.capabilities = {true, false};
    PermissionsService service(session.probes(), clock);
    EXPECT_TRUE(service.isInputMonitoringFollowUpScheduled());
    const int readsAfterStart = session.inputReads;
    service.refresh(); // within the series: no second one
    EXPECT_EQ(clock.pendingCount(), 4u);

    // A check notes the session it read, as a refresh does.
    session.capabilities = {true, false, InputSession::noDisplay};
    clock.advance(800ms);
    EXPECT_EQ(service.inputSession(), InputSession::noDisplay);
    session.capabilities = {true, true};
    clock.advance(1ms); // nothing due
    clock.advance(499ms);
    clock.advance(1s);
    // Checks at 0.35, 0.8, 1.3 and 2.0 s; the last two still read again.
    EXPECT_EQ(session.inputReads, readsAfterStart + 1 + 4);
    EXPECT_FALSE(service.isInputMonitoringFollowUpScheduled());
    EXPECT_TRUE(service.isInputMonitoringGranted());
    EXPECT_EQ(service.inputSession(), InputSession::x11);
}

TEST_F(Permissions, WithoutSyntheticInputNoFollowUpStarts)
{
    session.capabilities = {false, false};
    PermissionsService service(session.probes(), clock);
    EXPECT_FALSE(service.isInputMonitoringFollowUpScheduled());
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(Permissions, PollingRunsUntilThirtySecondsAfterTheLastRequestOrUntilAllAreGranted)
{
    session.microphone = MicrophoneAuthorization::denied;
    PermissionsService service(session.probes(), clock);
    service.requestMicrophonePermission();
    EXPECT_EQ(session.openedPanes, QStringList{PermissionsService::kMicrophonePane});
    EXPECT_TRUE(service.isPolling());
    clock.advance(10s);
    service.requestAccessibilityPermission();
    clock.advance(29s);
    EXPECT_TRUE(service.isPolling());
    clock.advance(2s);
    EXPECT_FALSE(service.isPolling());

    service.requestMicrophonePermission();
    clock.advance(3s);
    session.microphone = MicrophoneAuthorization::authorized;
    clock.advance(1s);
    EXPECT_FALSE(service.isPolling());
}

TEST_F(Permissions, TheRelaunchFlagIsSetOnlyWhenARequestLedToARealChange)
{
    PermissionsService service(session.probes(), clock);
    service.requestMicrophonePermission(); // already authorised: only a refresh
    EXPECT_FALSE(service.isPolling());
    EXPECT_TRUE(session.openedPanes.isEmpty());
    EXPECT_FALSE(PermissionsService::shouldRelaunchAfterPermissionsChange());

    session.capabilities = {true, false};
    service.refresh();
    service.requestInputMonitoringPermission();
    clock.advance(5s);
    EXPECT_FALSE(PermissionsService::shouldRelaunchAfterPermissionsChange());
    session.capabilities = {true, true};
    clock.advance(1s);
    EXPECT_TRUE(PermissionsService::shouldRelaunchAfterPermissionsChange());
}

TEST_F(Permissions, APaneTheDesktopCannotOpenAsksForTheHelpInstead)
{
    session.paneAvailable = false;
    PermissionsService service(session.probes(), clock);
    QSignalSpy unavailable(&service, &PermissionsService::settingsPaneUnavailable);
    service.openSystemSettingsURL(PermissionsService::kInputMonitoringPane);
    ASSERT_EQ(unavailable.count(), 1);
    EXPECT_EQ(unavailable.first().first().toString(), PermissionsService::kInputMonitoringPane);
    service.openSystemSettingsURL(QString());
    EXPECT_EQ(unavailable.count(), 1);
}
