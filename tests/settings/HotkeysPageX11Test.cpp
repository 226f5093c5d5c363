// SPDX-License-Identifier: MIT
// The hotkeys page on a real X server: xdotool presses keys into the shown
// page while its recorder listens, with and without the global hotkey
// monitor watching the same keyboard, and the application list is filled
// from X clients of known WM_CLASS.
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "dictation/HotkeyManager.h"
#include "permissions/PermissionsService.h"
#include "platform/DesktopEntryIcon.h"
#include "platform/KeyEventSource.h"
#include "platform/KeyVocabulary.h"
#include "platform/PlatformFactory.h"
#include "platform/RunningApplications.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11InputCapabilities.h"
#include "settings/ui/HotkeysPage.h"
#include "support/FakeHotkeyActions.h"
#include "support/TestUtil.h"
#include "threads/Clock.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Xlib last: its macros clash with Qt headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace qrv;
using qrv::test::waitUntil;

namespace {

constexpr qint64 kD = 2;

void xdotool(const QStringList& args)
{
    ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

// Presses and releases one key through XTest, nothing else held with it
// (xdotool adds the modifier's first key to a modifier key of its own).
void pressAlone(unsigned long keysym)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const KeyCode keycode = XKeysymToKeycode(display, keysym);
    ASSERT_NE(keycode, 0);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

class HotkeysOnX11 : public ::testing::Test {
protected:
    HotkeysOnX11()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
    }

    void showPage(HotkeysPage::Parts parts)
    {
        page = std::make_unique<HotkeysPage>(std::move(parts), InterfaceLanguage::english);
        page->resize(640, 700);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get(), qrv::test::kWindowWaitMs));
    }

    void showPage() { showPage({*settings, {}, {}}); }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<HotkeysPage> page;
};

} // namespace

TEST_F(HotkeysOnX11, TheRecorderTakesRightAltAloneAndSuperShiftDAndRefusesABareA)
{
    showPage();
    page->recordButton(ShortcutTarget::voiceInput)->click();
    ASSERT_TRUE(settings->isCapturingHotkey());
    pressAlone(XK_Alt_R);
    ASSERT_TRUE(waitUntil([&] { return !settings->isCapturingHotkey(); }));
    EXPECT_EQ(settings->toggleHotkey(), (KeyCombo{vk::kRightOption, vk::kOptionFlag, QStringLiteral("Right Option"),
                                                  QList<qint64>{vk::kRightOption}}));
    EXPECT_EQ(page->recordButton(ShortcutTarget::voiceInput)->text(), QStringLiteral("Right Alt"));

    page->recordButton(ShortcutTarget::projectFileMode)->click();
    xdotool({QStringLiteral("key"), QStringLiteral("super+shift+d")});
    ASSERT_TRUE(waitUntil([&] { return !settings->isCapturingHotkey(); }));
    const KeyCombo project = settings->projectFileHotkey();
    EXPECT_EQ(project.keyCode, kD);
    EXPECT_EQ(project.modifiers, vk::kCommandFlag | vk::kShiftFlag);
    EXPECT_EQ(page->recordButton(ShortcutTarget::projectFileMode)->text(), QStringLiteral("Shift+Super+D"));

    const KeyCombo clipboard = settings->clipboardInsertionHotkey();
    page->recordButton(ShortcutTarget::clipboardInsertion)->click();
    xdotool({QStringLiteral("key"), QStringLiteral("a")});
    ASSERT_TRUE(waitUntil([&] { return page->refusalLabel()->isVisible(); }));
    EXPECT_EQ(page->refusalLabel()->text(),
              localizedString(QStringLiteral("hotkey_refused_bare_key"), InterfaceLanguage::english)
                  .arg(QStringLiteral("A")));
    EXPECT_TRUE(settings->isCapturingHotkey()) << "the recording goes on after a refusal";
    EXPECT_EQ(settings->clipboardInsertionHotkey(), clipboard);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(waitUntil([&] { return !settings->isCapturingHotkey(); }));
    EXPECT_EQ(settings->clipboardInsertionHotkey().keyCode, vk::kV);
    EXPECT_EQ(settings->clipboardInsertionHotkey().modifiers, vk::kControlFlag | vk::kOptionFlag);
}

TEST_F(HotkeysOnX11, ACombinationThatIsAlreadyTheToggleHotkeyReachesTheRecorderWhileTheMonitorWatches)
{
    settings->setToggleHotkey(
        KeyCombo{kD, vk::kCommandFlag | vk::kShiftFlag, QStringLiteral("Cmd+Shift+D"), std::nullopt});
    std::unique_ptr<KeyEventSource> source = PlatformFactory::createKeyEventSource();
    SystemClock clock;
    PermissionsService permissions(PermissionProbes{[] { return probeX11InputCapabilities(); },
                                                    [](const QString&) { return MicrophoneAuthorization::authorized; },
                                                    {}},
                                   clock);
    X11ActiveWindowTracker windows;
    test::FakeHotkeyActions actions;
    HotkeyManager manager(*settings, permissions, *source, windows, actions);
    manager.start();
    ASSERT_TRUE(manager.isWatching());
    showPage();

    // Recorded for another row it is refused as taken: it reached the recorder.
    page->recordButton(ShortcutTarget::projectFileMode)->click();
    xdotool({QStringLiteral("key"), QStringLiteral("super+shift+d")});
    ASSERT_TRUE(waitUntil([&] { return page->refusalLabel()->isVisible(); }));
    EXPECT_TRUE(actions.calls.isEmpty()) << actions.calls.join(',').toStdString();

    // Recorded for its own row it is taken again, and no dictation starts.
    QSignalSpy saved(&page->recorder(), &ShortcutRecorder::saved);
    page->recordButton(ShortcutTarget::voiceInput)->click();
    xdotool({QStringLiteral("key"), QStringLiteral("super+shift+d")});
    ASSERT_TRUE(waitUntil([&] { return !saved.isEmpty(); }));
    EXPECT_EQ(saved.first().at(0).value<ShortcutTarget>(), ShortcutTarget::voiceInput);
    EXPECT_EQ(settings->toggleHotkey().keyCode, kD);
    EXPECT_TRUE(actions.calls.isEmpty()) << actions.calls.join(',').toStdString();

    // With the recording over the monitor holds the combination again.
    xdotool({QStringLiteral("key"), QStringLiteral("super+shift+d")});
    ASSERT_TRUE(waitUntil([&] { return actions.calls.contains(QStringLiteral("start")); }));
    manager.stop();
}

namespace {

std::unique_ptr<QProcess> startWindow(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->start(test::binaryDir() + QStringLiteral("/tests/platform/qrv-test-window"), arguments);
    EXPECT_TRUE(process->waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return process->canReadLine() || process->state() != QProcess::Running; }));
    EXPECT_EQ(process->readLine().trimmed(), QByteArray("mapped"));
    return process;
}

QColor centre(const QLabel* icon)
{
    const QImage image = icon->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(HotkeysOnX11, TheApplicationListNamesWindowsByDesktopEntryOrClassWithTheirIcons)
{
    // A desktop entry with a green icon file claims one window by its class.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(Qt::green);
    const QString iconPath = data + QStringLiteral("/editor-icon.png");
    ASSERT_TRUE(green.save(iconPath));
    QFile entry(data + QStringLiteral("/applications/org.example.Editor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(
        "[Desktop Entry]\nType=Application\nName=Example Editor\nExec=editor\nStartupWMClass=ExampleEditor\nIcon="
        + iconPath.toUtf8() + "\n");
    entry.close();

    std::vector<std::unique_ptr<QProcess>> clients;
    clients.push_back(startWindow({"ExampleEditor", "editor", "normal", "icon"}));
    clients.push_back(startWindow({"PaintedTool", "painted", "normal", "icon"}));
    clients.push_back(startWindow({"PlainTool", "plain", "normal"}));
    clients.push_back(startWindow({"HiddenHelper", "helper", "normal", "skip-taskbar"}));
    const auto stopClients = qScopeGuard([&] {
        for (const auto& client : clients) {
            client->kill();
            client->waitForFinished();
        }
    });

    settings->setHotkeyAppRules(
        {HotkeyAppRule{QStringLiteral("org.example.Gone"), QStringLiteral("Gone"), true, false, false}});
    std::shared_ptr<RunningApplications> running = PlatformFactory::createRunningApplications();
    showPage({*settings, [running] { return running->list(); },
              [](const QString& appId) { return desktopEntryIcon(appId, 20); }});

    ASSERT_NE(page->ruleCheckBox(QStringLiteral("org.example.Editor")), nullptr);
    ASSERT_NE(page->ruleCheckBox(QStringLiteral("PaintedTool")), nullptr);
    ASSERT_NE(page->ruleCheckBox(QStringLiteral("PlainTool")), nullptr);
    EXPECT_EQ(page->ruleCheckBox(QStringLiteral("HiddenHelper")), nullptr);

    EXPECT_EQ(centre(page->ruleIcon(QStringLiteral("org.example.Editor"))), QColor(Qt::green))
        << "the desktop entry's icon comes first";
    EXPECT_EQ(centre(page->ruleIcon(QStringLiteral("PaintedTool"))), QColor(Qt::blue))
        << "else the window's own icon, the size nearest above 20 px";
    EXPECT_EQ(page->ruleIcon(QStringLiteral("org.example.Gone"))->property("symbol").toString(),
              QStringLiteral("macwindow"))
        << "an application that neither runs nor is installed";

    // A client that quits stays listed, no longer running, after a refresh.
    clients[2]->kill();
    clients[2]->waitForFinished();
    ASSERT_TRUE(waitUntil([&] {
        for (const RunningApplication& application : running->list())
            if (application.appId == QStringLiteral("PlainTool"))
                return false;
        return true;
    }));
    page->refreshButton()->click();
    bool listedNotRunning = false;
    for (const HotkeyAppRule& rule : settings->hotkeyAppRules())
        if (rule.appId == QStringLiteral("PlainTool"))
            listedNotRunning = !rule.isRunning;
    EXPECT_TRUE(listedNotRunning);
}
