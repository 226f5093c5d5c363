// SPDX-License-Identifier: MIT
// The permission monitor's microphone reading against a real PulseAudio
// daemon of the test's own, which the test stops with SIGSTOP as a stuck
// audio device can leave a sound server: it takes connections and answers
// nothing.
#include "permissions/PermissionsService.h"

#include "permissions/PermissionKind.h"

#include "core/AppSettings.h"
#include "platform/PlatformFactory.h"
#include "platform/SoundServerWatch.h"
#include "support/NextEvent.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <memory>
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
    const std::optional<bool> probing = test::whenTheNextEventRuns([&] { permissions.refresh(); },
                                                                   [&] { return permissions.isProbingMicrophone(); });
    EXPECT_EQ(probing, std::optional(true)) << "the event loop waited for the hung sound server";
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);

    // Its answer still comes: once the probe gives up, or the server wakes.
    server.resume();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
}

TEST(PermissionsWithAHungSoundServer, AProbeGivenUpSaysTheServerIsNotAnsweringNotThatTheInputIsRefused)
{
    test::PrivateSoundServer server(QStringLiteral("not-answering-permissions-pulse"));
    ASSERT_TRUE(server.isReady());
    SystemClock clock;
    PermissionsService permissions(PermissionProbes::session(), clock);
    ASSERT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);

    ASSERT_TRUE(server.hang());
    const auto resume = qScopeGuard([&] { server.resume(); });
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::serverNotAnswering);
    EXPECT_EQ(missingReasonKey(permissions, PermissionKind::microphone),
              QStringLiteral("permission.missing.sound_server_not_answering"));
}

TEST(PermissionsWithOnlyAnOutputsMonitor, TheMicrophoneRowSaysNoneIsConnectedUntilOneIs)
{
    // The monitor replays the speakers: PulseAudio makes it the default
    // input when there is nothing else, and it opens, but it is no microphone.
    test::PrivateSoundServer server(QStringLiteral("monitor-only-permissions-pulse"),
                                    test::PrivateSoundServer::Inputs::monitorOnly);
    ASSERT_TRUE(server.isReady());
    SystemClock clock;
    PermissionsService permissions(PermissionProbes::session(), clock);
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::noMicrophone);
    EXPECT_FALSE(isPermissionGranted(permissions, PermissionKind::microphone));
    EXPECT_EQ(missingReasonKey(permissions, PermissionKind::microphone),
              QStringLiteral("permission.missing.no_microphone"));

    // A microphone connected later counts at the next reading.
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                QStringLiteral("source_name=qrv_connected_later")}),
              0);
    permissions.refresh();
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
    EXPECT_TRUE(missingReasonKey(permissions, PermissionKind::microphone).isEmpty());
}

TEST(PermissionsWithOnlyAnOutputsMonitor, AMonitorDefaultIsReadForTheMicrophoneChosenInTheSettings)
{
    // The default input set to the speakers' monitor (as for a screen
    // recording) while a microphone stays connected: the row reads what a
    // press would record. The microphone chosen in the settings can be
    // recorded, so the row is green; with "System default" it is red and
    // says to choose a microphone.
    test::PrivateSoundServer server(QStringLiteral("monitor-default-permissions-pulse"));
    ASSERT_TRUE(server.isReady());
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("set-default-source"), QStringLiteral("qrv_null_sink.monitor")}),
              0);
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    settings.setSelectedMicrophoneUID(QStringLiteral("qrv_private_microphone"));
    SystemClock clock;
    // Made as the app's entry makes it: the very first reading, taken as the
    // service is made, is already the user's choice.
    PermissionsService permissions(PermissionProbes::session(), clock, &settings);
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized)
        << "the first reading was of the system default";
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
    EXPECT_TRUE(isPermissionGranted(permissions, PermissionKind::microphone));

    // The choice changing is read again, without a refresh asked for.
    settings.setSelectedMicrophoneUID(std::nullopt);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !permissions.isProbingMicrophone()
                   && permissions.microphoneAuthorizationStatus() == MicrophoneAuthorization::defaultInputIsMonitor;
        },
        30s))
        << static_cast<int>(permissions.microphoneAuthorizationStatus());
    EXPECT_FALSE(isPermissionGranted(permissions, PermissionKind::microphone));
    EXPECT_EQ(missingReasonKey(permissions, PermissionKind::microphone),
              QStringLiteral("permission.missing.default_input_is_monitor"));
    EXPECT_EQ(test::PrivateSoundServer::recordStreams(), 0) << "a probe left a stream on the monitor";
}

TEST(PermissionsWithTwoMicrophones, TheDefaultInputStandingInForAChosenMicrophoneThatIsGoneIsNamed)
{
    // The chosen microphone is unplugged; the system default, another
    // microphone, records in its place: granted, and the reading says which
    // microphone records and which is missing.
    test::PrivateSoundServer server(QStringLiteral("stand-in-permissions-pulse"));
    ASSERT_TRUE(server.isReady());
    const auto load = [](const QString& name, const QString& description) {
        QByteArray index;
        test::runProgram(QStringLiteral("pactl"),
                         {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                          QStringLiteral("source_name=") + name, QStringLiteral("description='%1'").arg(description)},
                         &index);
        return QString::fromUtf8(index.trimmed());
    };
    ASSERT_FALSE(load(QStringLiteral("qrv_desk"), QStringLiteral("Desk Microphone")).isEmpty());
    const QString studio = load(QStringLiteral("qrv_studio"), QStringLiteral("Studio Microphone"));
    ASSERT_FALSE(studio.isEmpty());
    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"),
                               {QStringLiteral("set-default-source"), QStringLiteral("qrv_desk")}),
              0);
    AppSettingsEnvironment environment;
    AppSettings settings(std::move(environment));
    settings.setSelectedMicrophoneUID(QStringLiteral("qrv_studio"));
    SystemClock clock;
    PermissionsService permissions(PermissionProbes::session(), clock, &settings);
    // The server's news reach the reading through the app's one watch.
    const std::unique_ptr<SoundServerWatch> soundServer = PlatformFactory::createSoundServerWatch();
    permissions.followSoundServer(*soundServer);
    ASSERT_TRUE(waitUntil([&] { return !permissions.isProbingMicrophone(); }, 30s));
    EXPECT_EQ(permissions.recordingMicrophone(), QStringLiteral("Studio Microphone"));
    EXPECT_TRUE(permissions.missingMicrophone().isEmpty());
    EXPECT_TRUE(grantedNoteKey(permissions, PermissionKind::microphone).isEmpty());

    ASSERT_EQ(test::runProgram(QStringLiteral("pactl"), {QStringLiteral("unload-module"), studio}), 0);
    ASSERT_TRUE(
        waitUntil([&] { return !permissions.isProbingMicrophone() && !permissions.missingMicrophone().isEmpty(); },
                  30s))
        << "the reading did not follow the server";
    EXPECT_EQ(permissions.microphoneAuthorizationStatus(), MicrophoneAuthorization::authorized);
    EXPECT_EQ(permissions.missingMicrophone(), QStringLiteral("Studio Microphone"));
    EXPECT_EQ(permissions.recordingMicrophone(), QStringLiteral("Desk Microphone"));
    EXPECT_EQ(grantedNoteKey(permissions, PermissionKind::microphone),
              QStringLiteral("permission.microphone.stands_in"));
}
