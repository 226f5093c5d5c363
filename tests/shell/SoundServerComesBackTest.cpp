// SPDX-License-Identifier: MIT
// The app's own composition (the permission monitor as the entry makes it,
// the app delegate with its services) on a desktop whose sound server is not
// running: the idle app waits for it without waking, and when a PulseAudio
// daemon of the test's own starts in its runtime folder, the microphone row
// and the recorder's device list follow it at once, with no refresh asked
// for and no clock moved; they follow it going and coming back twenty
// times, and leave no thread, descriptor or stream behind.
#include "shell/AppDelegate.h"

#include "capture/AudioRecorder.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "core/OpenAIKeyStorage.h"
#include "permissions/PermissionsService.h"
#include "shell/AppServices.h"
#include "shell/Relauncher.h"
#include "shell/SetupGate.h"
#include "shell/ToastPresenter.h"
#include "shell/UpdateState.h"
#include "support/FakeSecretStore.h"
#include "support/ManualClock.h"
#include "support/PrivateSoundServer.h"
#include "support/SessionServices.h"
#include "support/TestUtil.h"
#include "threads/BackgroundWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace qrv;
using namespace std::chrono_literals;
using qrv::test::PrivateSoundServer;
using qrv::test::waitUntil;

namespace {

const QString kServer = QStringLiteral("comes-back-pulse");
const QString kMicrophone = QStringLiteral("qrv_private_microphone");

// The process's threads that talk to the sound server (libpulse main loops).
QStringList soundServerThreads()
{
    QStringList threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "qrv-pulse")
            threads << task;
    }
    return threads;
}

// How many times those threads have woken up (switched in) so far.
qint64 soundServerWakeUps()
{
    qint64 total = 0;
    for (const QString& task : soundServerThreads()) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

int entries(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

class AppWithoutASoundServer : public ::testing::Test {
protected:
    AppWithoutASoundServer()
    {
        // The desktop's sound server is the test's own, not running yet.
        qputenv("PULSE_SERVER", ("unix:" + PrivateSoundServer::socketPath(kServer)).toUtf8());
        {
            const auto store = AppPaths::openSettings();
            store->setValue(SetupGate::kSetupCompletedVersionKey, 1);
            store->sync();
        }
        settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        openAIKey.migrateLegacyKey();
        relauncher = std::make_unique<Relauncher>(settings->store(), QStringLiteral("/nonexistent/app"), 1,
                                                  [](const QString&, const QStringList&) { return true; });
        // As the entry makes them: the permissions over the settings, then
        // the delegate with the app's services.
        permissions = std::make_unique<PermissionsService>(PermissionProbes::session(), clock, settings.get());
        delegate = std::make_unique<AppDelegate>(AppDelegateParts{*settings, openAIKey, *permissions,
                                                                  test::thisMachine(), updateState, clock, *relauncher,
                                                                  toasts, DeveloperLogStore::shared(), nullptr});
        delegate->start();
    }

    ~AppWithoutASoundServer() override
    {
        delegate.reset();
        permissions.reset();
        server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qunsetenv("PULSE_SERVER");
    }

    AudioRecorder& recorder() { return delegate->services().recorder(); }

    // No question to the sound server is out, and no thread of one runs.
    bool settled()
    {
        return !permissions->isProbingMicrophone() && !recorder().isAskingServer() && !recorder().isListingMicrophones()
               && background::runningThreads() == 0;
    }

    bool followsAServer()
    {
        const QList<MicrophoneDevice> devices = recorder().availableMicrophones();
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [](const MicrophoneDevice& device) { return device.id == kMicrophone; });
        return permissions->microphoneAuthorizationStatus() == MicrophoneAuthorization::authorized && listed
               && settled();
    }

    bool followsNoServer()
    {
        return permissions->microphoneAuthorizationStatus() == MicrophoneAuthorization::restricted
               && recorder().microphoneListUnreadable() && settled();
    }

    std::optional<PrivateSoundServer> server;
    test::FakeSecretStore keyring;
    OpenAIKeyStorage openAIKey{keyring, test::testTempDir(), {}};
    std::unique_ptr<AppSettings> settings;
    // Never moved: nothing the app does on its clock (the launch's checks,
    // polling) reads the microphone again; only the sound server's news can.
    test::ManualClock clock;
    UpdateState updateState;
    ToastPresenter toasts{clock};
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace

TEST_F(AppWithoutASoundServer, TheIdleAppWaitsForTheServerWithoutWakingUp)
{
    ASSERT_TRUE(waitUntil([&] { return followsNoServer(); }, 30s))
        << "row " << int(permissions->microphoneAuthorizationStatus()) << ", list unreadable "
        << recorder().microphoneListUnreadable();
    ASSERT_FALSE(soundServerThreads().isEmpty()) << "nothing follows the sound server";

    // Four seconds of the idle app, counted: a watch that tries the server
    // again every second wakes its thread at least four times.
    const qint64 before = soundServerWakeUps();
    QElapsedTimer span;
    span.start();
    while (span.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(soundServerWakeUps() - before, 0) << "the sound server's threads woke while there was no server";
    EXPECT_EQ(permissions->microphoneAuthorizationStatus(), MicrophoneAuthorization::restricted);
}

TEST_F(AppWithoutASoundServer, TheRowAndTheDeviceListFollowAServerThatComesAndGoesTwentyTimesLeavingNothingBehind)
{
    ASSERT_TRUE(waitUntil([&] { return followsNoServer(); }, 30s));
    // The settings' level meter is asked for while there is no server: it
    // opens by itself once the server is there.
    recorder().startMonitoring(QString());

    const auto comeAndGo = [&](int round) {
        server.emplace(kServer);
        ASSERT_TRUE(server->isReady()) << "round " << round;
        ASSERT_TRUE(waitUntil([&] { return followsAServer(); }, 30s))
            << "round " << round << ": row " << int(permissions->microphoneAuthorizationStatus()) << ", "
            << recorder().availableMicrophones().size() << " device(s)";
        ASSERT_TRUE(waitUntil([&] { return recorder().isMonitoring() && !recorder().isMonitorOpening(); }, 30s))
            << "round " << round << ": the meter did not come back";
        // The meter's stream is the only one; the probes' are closed.
        ASSERT_TRUE(waitUntil([] { return PrivateSoundServer::recordStreams() == 1; }))
            << "round " << round << ": " << PrivateSoundServer::recordStreams() << " record stream(s)";
        server->kill();
        server.reset();
        ASSERT_TRUE(waitUntil([&] { return followsNoServer() && !recorder().isMonitoring(); }, 30s))
            << "round " << round << ": row " << int(permissions->microphoneAuthorizationStatus())
            << ", list unreadable " << recorder().microphoneListUnreadable();
        // The meter waits for a microphone again, by itself.
    };

    ASSERT_NO_FATAL_FAILURE(comeAndGo(0));
    const int threads = int(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    const int descriptors = entries(QStringLiteral("/proc/self/fd"));
    for (int round = 1; round <= 20; ++round)
        ASSERT_NO_FATAL_FAILURE(comeAndGo(round));
    // A thread of the last round may still be ending: what stays is a leak.
    const auto threadsNow = [] {
        return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    };
    EXPECT_TRUE(waitUntil([&] { return threadsNow() <= threads; }, 10s))
        << threadsNow() << " thread(s), " << threads << " before the twenty rounds";
    EXPECT_TRUE(waitUntil([&] { return entries(QStringLiteral("/proc/self/fd")) <= descriptors; }, 10s))
        << entries(QStringLiteral("/proc/self/fd")) << " descriptor(s), " << descriptors << " before the twenty rounds";
}
