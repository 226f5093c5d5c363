// SPDX-License-Identifier: MIT
// The hotkey monitor on a real X server: xdotool types into a text field of
// another application, which shows what the monitor let through.
#include "dictation/HotkeyManager.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "permissions/PermissionsService.h"
#include "platform/KeyEventSource.h"
#include "platform/PlatformFactory.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11InputCapabilities.h"
#include "support/FakeHotkeyActions.h"
#include "support/PasteTarget.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

constexpr qint64 kJ = 38;
constexpr qint64 kK = 40;

void xdotool(const QStringList& args)
{
    ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

class MonitorOnX11 : public ::testing::Test {
protected:
    MonitorOnX11()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        // Key combinations whose keys type visible text when they pass.
        settings->setToggleHotkey(KeyCombo{kK, vk::kShiftFlag, QStringLiteral("Shift+K"), std::nullopt});
        settings->setClipboardInsertionHotkey(KeyCombo{kJ, vk::kShiftFlag, QStringLiteral("Shift+J"), std::nullopt});
        settings->setClipboardInsertionEnabled(true);
        source = PlatformFactory::createKeyEventSource();
        permissions = std::make_unique<PermissionsService>(
            PermissionProbes{[] { return probeX11InputCapabilities(); },
                             [](const QString&) { return MicrophoneAuthorization::authorized; },
                             {}},
            clock);
        actions.escape = test::FakeHotkeyActions::Escape::takenWhileRecording;
        actions.recordingChanged = [this] { manager->refreshSwallowableKeys(); };
        manager = std::make_unique<HotkeyManager>(*settings, *permissions, *source, windows, actions);
    }

    ~MonitorOnX11() override { manager->stop(); }

    // Types a period and waits until the field shows it: every key typed
    // before has been decided and, if let through, has arrived.
    void settle()
    {
        const auto dots = target.text().count(QLatin1Char('.'));
        xdotool({QStringLiteral("key"), QStringLiteral("period")});
        ASSERT_TRUE(waitUntil([&] { return target.text().count(QLatin1Char('.')) > dots; }))
            << target.text().toStdString();
    }
    QString typed() const { return QString(target.text()).remove(QLatin1Char('.')); }

    std::unique_ptr<AppSettings> settings;
    SystemClock clock;
    std::unique_ptr<KeyEventSource> source;
    std::unique_ptr<PermissionsService> permissions;
    X11ActiveWindowTracker windows;
    test::FakeHotkeyActions actions;
    std::unique_ptr<HotkeyManager> manager;
    test::PasteTarget target;
};

} // namespace

TEST_F(MonitorOnX11, HotkeysAreSwallowedOnlyWhileTheyActAndOtherKeysReachTheApplication)
{
    ASSERT_TRUE(target.waitUntilActive());
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    // Not recording: the clipboard hotkey is an ordinary key for the
    // application; the toggle hotkey starts and never reaches it.
    xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("shift+j"), QStringLiteral("shift+k")});
    settle();
    EXPECT_EQ(typed(), QStringLiteral("aJ"));
    EXPECT_EQ(actions.calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(actions.startedFor.has_value());
    EXPECT_EQ(actions.startedFor->pid, target.pid());

    // Recording: the clipboard hotkey and Escape are taken, other keys pass.
    actions.calls.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("shift+j"), QStringLiteral("b"), QStringLiteral("Escape")});
    settle();
    EXPECT_EQ(typed(), QStringLiteral("aJb"));
    EXPECT_EQ(actions.calls, (QStringList{QStringLiteral("clipboard"), QStringLiteral("escape")}));

    actions.calls.clear();
    xdotool({QStringLiteral("key"), QStringLiteral("shift+k")});
    settle();
    EXPECT_EQ(actions.calls, QStringList{QStringLiteral("stop")});
    EXPECT_EQ(typed(), QStringLiteral("aJb"));
}

TEST_F(MonitorOnX11, InABlockedApplicationTheHotkeysAreOrdinaryKeys)
{
    ASSERT_TRUE(target.waitUntilActive());
    const auto frontmost = windows.frontmostApplication();
    ASSERT_TRUE(frontmost.has_value());
    ASSERT_FALSE(frontmost->appId.isEmpty());
    settings->setHotkeyAppRules({HotkeyAppRule{frontmost->appId, QStringLiteral("Target"), true, true, true}});
    manager->start();
    ASSERT_TRUE(manager->isWatching());

    xdotool({QStringLiteral("key"), QStringLiteral("shift+k"), QStringLiteral("shift+j")});
    settle();
    EXPECT_EQ(typed(), QStringLiteral("KJ"));
    EXPECT_TRUE(actions.calls.isEmpty());
}
