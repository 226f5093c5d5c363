// SPDX-License-Identifier: MIT
#include "shell/SingleInstance.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

#include <sys/stat.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qrv;
using qrv::test::waitUntil;

TEST(SingleInstance, TheSocketLivesInTheSessionsRuntimeFolder)
{
    EXPECT_EQ(SingleInstance::defaultSocketPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quorvellantis.socket");
}

TEST(SingleInstance, ALaterLaunchAsksTheRunningOneToReopen)
{
    const QString path = test::testTempDir() + QStringLiteral("/one.socket");
    SingleInstance first(path);
    ASSERT_FALSE(first.handOverToRunningInstance()); // nobody runs yet
    ASSERT_TRUE(first.listen());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    // The second launch blocks while it connects: run it beside our event loop.
    auto second = std::async(std::launch::async, [path] { return SingleInstance(path).handOverToRunningInstance(); });
    ASSERT_TRUE(waitUntil([&] {
        return second.wait_for(std::chrono::seconds(0)) == std::future_status::ready && reopened.count() == 1;
    }));
    EXPECT_TRUE(second.get());
}

TEST(SingleInstance, ASocketLeftByACrashedRunIsTakenOver)
{
    const QString path = test::testTempDir() + QStringLiteral("/stale.socket");
    // A bound socket file that nobody listens on any more.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    SingleInstance instance(path);
    EXPECT_FALSE(instance.handOverToRunningInstance());
    EXPECT_TRUE(instance.listen());
}

namespace {
QString probeProgram()
{
    return test::binaryDir() + QStringLiteral("/tests/shell/qrv-single-instance-probe");
}
} // namespace

TEST(SingleInstance, ExactlyOneOfTwentySimultaneousLaunchesSurvives)
{
    const QString path = test::testTempDir() + QStringLiteral("/crowd.socket");
    constexpr int kLaunches = 20;
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < kLaunches; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProgram(probeProgram());
        launches.back()->setArguments({path});
    }
    // All started and waiting, then let go together.
    for (auto& launch : launches)
        launch->start();
    for (auto& launch : launches)
        ASSERT_TRUE(launch->waitForStarted());
    for (auto& launch : launches)
        launch->write("go\n");

    int primaries = 0;
    QProcess* primary = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            int ended = 0;
            for (auto& launch : launches)
                ended += launch->state() == QProcess::NotRunning ? 1 : 0;
            return ended >= kLaunches - 1;
        },
        std::chrono::seconds(60)));
    for (auto& launch : launches) {
        if (launch->state() != QProcess::NotRunning) {
            primary = launch.get();
            continue;
        }
        EXPECT_EQ(launch->readAllStandardOutput().trimmed(), QByteArray("handed-over"));
        EXPECT_EQ(launch->exitCode(), 0);
    }
    ASSERT_NE(primary, nullptr) << "one launch keeps running";
    QByteArray said;
    EXPECT_TRUE(waitUntil([&] {
        said += primary->readAllStandardOutput();
        return said.count("reopen") == kLaunches - 1;
    })) << said.constData();
    primaries = said.startsWith("primary") ? 1 : 0;
    EXPECT_EQ(primaries, 1);
    primary->kill();
    primary->waitForFinished();
}

TEST(SingleInstance, WithoutARuntimeFolderAnotherUsersSocketNeverAnswersForUs)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    const QString shared = test::testTempDir() + QStringLiteral("/shared-tmp");
    QDir().mkpath(shared);
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared));

    // Someone else listens where a fixed name in the shared temp folder would be.
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(shared + QStringLiteral("/quorvellantis.socket")));
    const QString folder = SingleInstance::socketFolder();
    EXPECT_EQ(folder, shared + QStringLiteral("/quorvellantis-") + QString::number(::geteuid()));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    {
        SingleInstance instance;
        EXPECT_TRUE(instance.socketPath().startsWith(folder + QLatin1Char('/')));
        EXPECT_FALSE(instance.handOverToRunningInstance()) << "the stranger is not asked";
        EXPECT_TRUE(instance.listen());
    }

    // A folder of that name owned by another user is not used either.
    if (::geteuid() == 0) {
        const QString theirs = shared + QStringLiteral("/quorvellantis-0");
        QDir(theirs).removeRecursively();
        ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        EXPECT_FALSE(SingleInstance::socketFolder().startsWith(theirs));
        EXPECT_FALSE(SingleInstance::socketFolder().isEmpty()) << "a folder in the home is used instead";
    } else {
        std::printf("[ SKIPPED ] a folder owned by another user needs the superuser to make it\n");
    }

    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("TMPDIR", tmp);
}
