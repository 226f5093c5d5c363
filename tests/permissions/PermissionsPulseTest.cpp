// SPDX-License-Identifier: MIT
// The permission monitor's microphone reading against a real PulseAudio
// daemon of the test's own, which the test stops with SIGSTOP as a stuck
// audio device can leave a sound server: it takes connections and answers
// nothing.
#include "permissions/PermissionsService.h"

#include "core/Clock.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::waitUntil;

TEST(PermissionsWithAHungSoundServer, ARefreshNeverWaitsOnTheServerAndTheLastAnswerStandsMeanwhile)
{
    test::PrivateSoundServer server(QStringLiteral("hung-permissions-pulse"));
    ASSERT_TRUE(server.isReady());
    SystemClock clock;
    PermissionsService permissions(PermissionProbes::session(), clock);
    ASSERT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);

    ASSERT_TRUE(server.hang());
    permissions.refresh();
    std::optional<bool> probingWhenTheNextEventRan;
    QTimer::singleShot(0, [&] { probingWhenTheNextEventRan = permissions.isProbingMicrophone(); });
    ASSERT_TRUE(waitUntil([&] { return probingWhenTheNextEventRan.has_value(); }));
    EXPECT_TRUE(*probingWhenTheNextEventRan) << "the event loop waited for the hung sound server";
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);

    // Its answer still comes: once the probe gives up, or the server wakes.
    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
}
