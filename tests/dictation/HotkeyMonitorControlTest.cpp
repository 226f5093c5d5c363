// SPDX-License-Identifier: MIT
// When the global hotkey monitor watches: after the stored key is settled,
// only with both permissions, and the key-event permission requested once
// per loss of synthetic input.
#include "dictation/HotkeyMonitorControl.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/OpenAIKeyStorage.h"
#include "dictation/HotkeyManager.h"
#include "permissions/PermissionsService.h"
#include "support/DictationFakes.h"
#include "support/FakeHotkeyActions.h"
#include "support/FakeKeyEventSource.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

namespace {

class MonitorControl : public ::testing::Test {
protected:
    MonitorControl()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        keyStorage.migrateLegacyKey();
        PermissionProbes probes;
        probes.inputCapabilities = [this] { return InputCapabilities{accessibility, inputMonitoring}; };
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::authorized; };
        probes.openSettingsPane = [this](const QString& pane) {
            openedPanes << pane;
            return true;
        };
        permissions = std::make_unique<PermissionsService>(probes, clock);
        control = std::make_unique<HotkeyMonitorControl>(
            HotkeyMonitorParts{actions, *settings, *permissions, windows, keyStorage, clock});
    }

    // Hands the control a key source it keeps a view of.
    void begin()
    {
        auto owned = std::make_unique<test::FakeKeyEventSource>();
        source = owned.get();
        control->begin(std::move(owned));
    }

    int inputMonitoringRequests() const
    {
        return static_cast<int>(openedPanes.count(PermissionsService::kInputMonitoringPane));
    }

    test::FakeSecretStore keyring;
    OpenAIKeyStorage keyStorage{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    test::ManualClock clock;
    std::unique_ptr<PermissionsService> permissions;
    test::ListedWindows windows;
    test::FakeHotkeyActions actions;
    std::unique_ptr<HotkeyMonitorControl> control;
    test::FakeKeyEventSource* source = nullptr;
    bool accessibility = true;
    bool inputMonitoring = true;
    QStringList openedPanes;
};

} // namespace

TEST_F(MonitorControl, TheMonitorStartsOnlyOnceTheStoredKeyIsSettled)
{
    ASSERT_FALSE(keyStorage.isSettled()); // the keyring answers from the event loop
    begin();
    int startsWhenSettled = -1;
    QObject::connect(&keyStorage, &OpenAIKeyStorage::settled, [&] { startsWhenSettled = source->starts; });
    ASSERT_TRUE(waitUntil([&] { return control->isWatching(); }));
    EXPECT_EQ(startsWhenSettled, 0);
    EXPECT_EQ(source->starts, 1);
}

TEST_F(MonitorControl, AKeyringThatDoesNotAnswerHoldsTheMonitorBackOnlyForAFewSeconds)
{
    // A keyring waiting behind a password prompt nobody answers.
    test::FakeSecretStore silentKeyring;
    silentKeyring.holdReads = true;
    OpenAIKeyStorage silentKey{silentKeyring, test::testTempDir() + QStringLiteral("/silent"), {}};
    silentKey.migrateLegacyKey();
    HotkeyMonitorControl waiting(HotkeyMonitorParts{actions, *settings, *permissions, windows, silentKey, clock});
    auto owned = std::make_unique<test::FakeKeyEventSource>();
    test::FakeKeyEventSource* keys = owned.get();
    waiting.begin(std::move(owned));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_FALSE(silentKey.isSettled());
    EXPECT_FALSE(waiting.isWatching());

    clock.advance(HotkeyMonitorControl::kKeyringWaitLimit - 1ms);
    EXPECT_FALSE(waiting.isWatching());
    clock.advance(1ms);
    EXPECT_TRUE(waiting.isWatching()) << "the hotkeys work without the keyring's answer";
    EXPECT_FALSE(silentKey.hasUsableKey()) << "a cloud dictation now meets the missing-key message";

    // The late answer changes nothing for the running monitor.
    silentKeyring.releaseHeldReads();
    ASSERT_TRUE(waitUntil([&] { return silentKey.isSettled(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(waiting.isWatching());
    EXPECT_EQ(keys->starts, 1);
}

TEST_F(MonitorControl, TheMonitorFollowsThePermissionPairAndTheRequestIsScheduledOncePerLossOfAccessibility)
{
    ASSERT_TRUE(waitUntil([&] { return keyStorage.isSettled(); }));
    QSignalSpy granted(control.get(), &HotkeyMonitorControl::permissionsGranted);
    begin();
    ASSERT_TRUE(waitUntil([&] { return control->isWatching() && granted.count() == 1; }));

    // Key events lost: the monitor stops, the request comes 0.8 s later, once.
    inputMonitoring = false;
    control->handlePermissionChange(true, false);
    EXPECT_FALSE(control->isWatching());
    control->handlePermissionChange(true, false);
    EXPECT_TRUE(control->hasAutoRequestedInputMonitoring());
    clock.advance(799ms);
    EXPECT_EQ(inputMonitoringRequests(), 0);
    clock.advance(1ms);
    EXPECT_EQ(inputMonitoringRequests(), 1);

    // Synthetic input lost, then back: one more request.
    control->handlePermissionChange(false, false);
    EXPECT_FALSE(control->hasAutoRequestedInputMonitoring());
    control->handlePermissionChange(true, false);
    EXPECT_TRUE(control->hasAutoRequestedInputMonitoring());
    clock.advance(800ms);
    EXPECT_EQ(inputMonitoringRequests(), 2);

    // Both back: the monitor watches again.
    inputMonitoring = true;
    control->handlePermissionChange(true, true);
    EXPECT_EQ(granted.count(), 2);
    ASSERT_TRUE(waitUntil([&] { return control->isWatching(); }));
}

TEST_F(MonitorControl, WithoutKeyEventsOfTheSessionOnlyThePermissionsAreFollowed)
{
    inputMonitoring = false;
    control->begin(nullptr);
    EXPECT_EQ(control->manager(), nullptr);
    control->handlePermissionChange(true, false);
    clock.advance(800ms);
    EXPECT_EQ(inputMonitoringRequests(), 1);
    control->refreshSwallowableKeys(); // nothing to refresh, and no crash
    EXPECT_FALSE(control->isWatching());
}
