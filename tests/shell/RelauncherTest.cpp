// SPDX-License-Identifier: MIT
#include "shell/Relauncher.h"

#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

struct Started {
    QString program;
    QStringList arguments;
};

QString settingsPath()
{
    return test::testTempDir() + QStringLiteral("/relaunch.ini");
}

struct Row {
    const char* name;
    bool flagLeftFromEarlierRun;
    bool requestedDuringRun;
    bool userQuit;
    bool sessionEnding;
    bool relaunches;
};

class RelaunchDecision : public ::testing::TestWithParam<Row> {};

} // namespace

TEST_P(RelaunchDecision, FollowsTheFlagOfThisRunOnly)
{
    const Row row = GetParam();
    QFile::remove(settingsPath());
    QSettings store(settingsPath(), QSettings::IniFormat);
    store.setValue(Relauncher::kFlagKey, row.flagLeftFromEarlierRun);

    QList<Started> started;
    Relauncher relauncher(store, QStringLiteral("/opt/app/quorvellantis"), 4242,
                          [&](const QString& program, const QStringList& arguments) {
                              started.append({program, arguments});
                              return true;
                          });
    relauncher.clearStaleFlag();
    if (row.requestedDuringRun)
        store.setValue(Relauncher::kFlagKey, true); // a permission request of this run
    if (row.userQuit)
        relauncher.clearFlag();
    if (row.sessionEnding)
        relauncher.noteSessionEnding();

    EXPECT_EQ(relauncher.relaunchIfRequested(), row.relaunches);
    ASSERT_EQ(started.size(), row.relaunches ? 1 : 0);
    if (row.relaunches) {
        EXPECT_EQ(started.first().program, QStringLiteral("/bin/sh"));
        EXPECT_EQ(started.first().arguments.value(0), QStringLiteral("-c"));
    }
    // The flag is consumed whatever happened: a relaunched app never relaunches again.
    EXPECT_FALSE(store.value(Relauncher::kFlagKey).toBool());
    EXPECT_FALSE(relauncher.relaunchIfRequested());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelaunchDecision,
    ::testing::Values(Row{"a request of this run relaunches once at termination", false, true, false, false, true},
                      Row{"a quit chosen by the user never relaunches", false, true, true, false, false},
                      Row{"a flag left over from an earlier run is stale", true, false, false, false, false},
                      Row{"a request during a session that is ending does not relaunch", false, true, false, true,
                          false},
                      Row{"without any request nothing happens", false, false, false, false, false}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Relauncher, TheCommandQuotesThePathAndWaitsForTheProcess)
{
    EXPECT_EQ(Relauncher::relaunchCommand(QStringLiteral("/home/o'neil/My App/quorvellantis"), 77),
              QStringLiteral(
                  "while kill -0 77 2>/dev/null; do sleep 0.1; done; exec '/home/o'\\''neil/My App/quorvellantis'"));
}

TEST(Relauncher, TheShellStartsTheAppOnlyAfterTheOldProcessHasEnded)
{
    // A stand-in for the app in a folder with a quote in its name.
    const QString folder = test::testTempDir() + QStringLiteral("/it's here");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = test::testTempDir() + QStringLiteral("/relaunched");
    const QString app = folder + QStringLiteral("/app");
    {
        QFile script(app);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
    }
    QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess oldApp; // plays the terminating app
    oldApp.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(oldApp.waitForStarted());

    QSettings store(test::testTempDir() + QStringLiteral("/real.ini"), QSettings::IniFormat);
    store.setValue(Relauncher::kFlagKey, true);
    Relauncher relauncher(store, app, oldApp.processId());
    ASSERT_TRUE(relauncher.relaunchIfRequested());

    EXPECT_FALSE(waitUntil([&] { return QFile::exists(marker); }, std::chrono::milliseconds(1500)))
        << "the app was started while the old process still ran";
    oldApp.kill();
    oldApp.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
}
