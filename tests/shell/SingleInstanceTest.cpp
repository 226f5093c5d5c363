// SPDX-License-Identifier: MIT
#include "shell/SingleInstance.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>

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
