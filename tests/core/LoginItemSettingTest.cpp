// SPDX-License-Identifier: MIT
// Launch at login: the autostart entry it writes and removes, the default of
// a first launch, the user's choice kept across launches, failures published.
#include "core/LoginItemSetting.h"
#include "core/AppSettings.h"
#include "platform/XdgAutostartLoginItem.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qrv;

namespace {

class LoginItemSettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::freshConfigFolder();
        launch();
    }

    // The app quits and starts again, reading what it left on disk.
    void relaunch()
    {
        m_login.reset();
        m_settings.reset();
        test::restartFromDisk();
        launch();
    }

    void launch()
    {
        m_settings = std::make_unique<AppSettings>(AppSettingsEnvironment{});
        m_login = std::make_unique<LoginItemSetting>(&m_loginItem, *m_settings);
    }

    XdgAutostartLoginItem m_loginItem{QStringLiteral("com.kelto.Quorvellantis"), QStringLiteral("Quorvellantis"),
                                      QStringLiteral("/opt/qrv/quorvellantis")};
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<LoginItemSetting> m_login;
};

TEST_F(LoginItemSettingTest, LaunchAtLoginSwitchesTheAutostartEntry)
{
    LoginItemSetting& s = *m_login;
    ASSERT_TRUE(s.launchAtLogin()) << "a first launch registers the entry";
    QFile entry(m_loginItem.entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray content = entry.readAll();
    EXPECT_THAT(content.toStdString(), ::testing::HasSubstr("Exec=/opt/qrv/quorvellantis\n"));
    EXPECT_THAT(content.toStdString(), ::testing::HasSubstr("Type=Application\n"));

    s.setLaunchAtLogin(false);
    EXPECT_FALSE(s.launchAtLogin());
    EXPECT_FALSE(QFile::exists(m_loginItem.entryPath()));
    EXPECT_EQ(s.launchAtLoginError(), std::nullopt);

    // A later launch keeps the user's choice.
    relaunch();
    EXPECT_FALSE(m_login->launchAtLogin());

    m_login->setLaunchAtLogin(true);
    EXPECT_TRUE(m_login->launchAtLogin());
    QSignalSpy errors(m_login.get(), &LoginItemSetting::launchAtLoginErrorChanged);
    m_login->setLaunchAtLogin(true);
    EXPECT_TRUE(m_login->launchAtLogin());
    EXPECT_EQ(m_login->launchAtLoginError(), std::nullopt);
}

TEST_F(LoginItemSettingTest, AFailedRegistrationIsPublishedAndSuccessClearsIt)
{
    m_login->setLaunchAtLogin(false);
    // A file where the autostart folder should be: the entry cannot be written.
    const QString folder = QFileInfo(m_loginItem.entryPath()).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_login->setLaunchAtLogin(true);
    EXPECT_FALSE(m_login->launchAtLogin());
    EXPECT_EQ(m_login->launchAtLoginError(), QStringLiteral("settings.launch_at_login.register_failed"));

    ASSERT_TRUE(QFile::remove(folder));
    m_login->setLaunchAtLogin(true);
    EXPECT_TRUE(m_login->launchAtLogin());
    EXPECT_EQ(m_login->launchAtLoginError(), std::nullopt);
}

// Launch at login is applied by default only to a set-up app: the first
// start writes no entry while setup runs, finishing setup writes it.
TEST(LoginItemSetting, TheFirstLaunchDefaultWaitsForTheEndOfSetup)
{
    test::freshConfigFolder();
    XdgAutostartLoginItem item(QStringLiteral("com.kelto.Quorvellantis"), QStringLiteral("Quorvellantis"),
                               QStringLiteral("/opt/qrv/quorvellantis"));
    bool setupDone = false;
    {
        AppSettings settings{AppSettingsEnvironment{}};
        LoginItemSetting login(&item, settings, [&setupDone] { return setupDone; });
        EXPECT_FALSE(login.launchAtLogin());
        EXPECT_FALSE(QFile::exists(item.entryPath()));
    }
    // A second start before setup is finished still writes nothing.
    test::restartFromDisk();
    AppSettings settings{AppSettingsEnvironment{}};
    LoginItemSetting login(&item, settings, [&setupDone] { return setupDone; });
    EXPECT_FALSE(QFile::exists(item.entryPath()));

    setupDone = true;
    login.setupFinished();
    EXPECT_TRUE(login.launchAtLogin());
    EXPECT_TRUE(QFile::exists(item.entryPath()));
    // The default applies once: switched off, a later setup leaves it off.
    login.setLaunchAtLogin(false);
    login.setupFinished();
    EXPECT_FALSE(login.launchAtLogin());
}

// A program inside a build tree (a folder with a CMake cache above it) is
// never registered by default, but the user may still switch it on.
TEST(LoginItemSetting, AProgramInABuildTreeStartsAtLoginOnlyWhenAskedTo)
{
    test::freshConfigFolder();
    const QString build = test::testTempDir() + QStringLiteral("/checkout/build");
    ASSERT_TRUE(QDir().mkpath(build + QStringLiteral("/app/shell")));
    QFile cache(build + QStringLiteral("/CMakeCache.txt"));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.close();
    XdgAutostartLoginItem item(QStringLiteral("com.kelto.Quorvellantis"), QStringLiteral("Quorvellantis"),
                               build + QStringLiteral("/app/shell/quorvellantis"));
    ASSERT_TRUE(item.startsBuildTreeProgram());
    EXPECT_FALSE(
        XdgAutostartLoginItem(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("/usr/bin/quorvellantis"))
            .startsBuildTreeProgram());

    AppSettings settings{AppSettingsEnvironment{}};
    LoginItemSetting login(&item, settings, [] { return true; });
    login.setupFinished();
    EXPECT_FALSE(login.launchAtLogin());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(login.launchAtLoginError(), std::nullopt);

    login.setLaunchAtLogin(true);
    EXPECT_TRUE(login.launchAtLogin());
    EXPECT_TRUE(QFile::exists(item.entryPath()));
}

TEST(LoginItemSetting, WithoutALoginEntryLaunchAtLoginIsOffAndCannotBeSwitched)
{
    test::freshConfigFolder();
    AppSettings settings{AppSettingsEnvironment{}};
    LoginItemSetting login(nullptr, settings);
    EXPECT_FALSE(login.launchAtLogin());
    login.setLaunchAtLogin(true);
    EXPECT_FALSE(login.launchAtLogin());
    EXPECT_EQ(login.launchAtLoginError(), std::nullopt);
    settings.resetAll();
    EXPECT_FALSE(login.launchAtLogin());
}

} // namespace
