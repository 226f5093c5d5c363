// SPDX-License-Identifier: MIT
#include "core/AppSettings.h"
#include "core/Localizer.h"
#include "permissions/PermissionsService.h"
#include "permissions/ui/PermissionRow.h"
#include "permissions/ui/PermissionsOnboardingView.h"
#include "settings/ui/GeneralPage.h"
#include "shell/AppUtilityWindows.h"
#include "shell/WindowHost.h"
#include "shell/mainview/OpenedUtilityWindows.h"
#include "utility_windows/ui/HelpView.h"

#include "support/FakeAppNavigator.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using namespace qrv;

namespace {

// The session as the permission probes read it; tests change it.
struct SheetSession {
    InputCapabilities capabilities{true, true};
    MicrophoneAuthorization microphone = MicrophoneAuthorization::authorized;
    QStringList installedSettings; // the panes a settings program is installed for
    int reads = 0;

    PermissionProbes probes()
    {
        return PermissionProbes{[this] {
                                    ++reads;
                                    return capabilities;
                                },
                                [this](const QString&) { return microphone; }, [](const QString&) { return false; },
                                [this](const QString& pane) { return installedSettings.contains(pane); }};
    }
};

class Sheet : public ::testing::Test {
protected:
    Sheet()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
    }

    SheetSession session;
    test::ManualClock clock;
    PermissionsService permissions{session.probes(), clock};
    std::unique_ptr<AppSettings> settings;
};

} // namespace

TEST_F(Sheet, DoneCallsItsHostEvenWithAPermissionMissing)
{
    session.microphone = MicrophoneAuthorization::denied;
    permissions.refresh();
    int done = 0;
    PermissionsOnboardingView view(permissions, *settings);
    QObject::connect(&view, &PermissionsOnboardingView::done, [&] { ++done; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    EXPECT_FALSE(view.rows().at(2)->showsGranted());
    view.doneButton()->click();
    EXPECT_EQ(done, 1);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(done, 2) << "Return is the Done button";
    EXPECT_TRUE(view.isVisible()) << "the sheet never closes itself";
}

TEST_F(Sheet, EachMissingRowSaysWhyOnThisSessionAndOffersOnlySettingsThatAreInstalled)
{
    PermissionsOnboardingView view(permissions, *settings);
    const QList<PermissionRow*> rows = view.rows();
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(rows.at(0)->kind(), PermissionKind::accessibility);
    ASSERT_EQ(rows.at(1)->kind(), PermissionKind::inputMonitoring);
    ASSERT_EQ(rows.at(2)->kind(), PermissionKind::microphone);
    EXPECT_EQ(view.checkAgainButton()->text(), QStringLiteral("Check again"));

    const QString sound = PermissionsService::kMicrophonePane;
    const QString keyboard = PermissionsService::kInputMonitoringPane;
    struct Case {
        const char* sentence;
        InputCapabilities capabilities;
        MicrophoneAuthorization microphone;
        QStringList installed;
        // Per row (pasting, hotkeys, microphone): the reason's key, empty
        // while granted, and the button's text, empty when none is shown.
        std::array<const char*, 3> reasons;
        std::array<const char*, 3> buttons;
    };
    const Case cases[] = {
        {"everything granted: no reason and no button, whatever is installed",
         {true, true, InputSession::x11},
         MicrophoneAuthorization::authorized,
         {sound, keyboard},
         {"", "", ""},
         {"", "", ""}},
        {"an X server without XTest: pasting says so and has nothing to open",
         {false, true, InputSession::x11},
         MicrophoneAuthorization::authorized,
         {sound, keyboard},
         {"permission.missing.no_xtest", "", ""},
         {"", "", ""}},
        {"an X server without XInput 2, keyboard settings installed",
         {true, false, InputSession::x11},
         MicrophoneAuthorization::authorized,
         {keyboard},
         {"", "permission.missing.no_xinput2", ""},
         {"", "Open keyboard settings", ""}},
        {"a Wayland session without X11 names the session on both keyboard rows",
         {false, false, InputSession::waylandOnly},
         MicrophoneAuthorization::authorized,
         {},
         {"permission.missing.wayland_only", "permission.missing.wayland_only", ""},
         {"", "", ""}},
        {"no X server at all",
         {false, false, InputSession::noDisplay},
         MicrophoneAuthorization::authorized,
         {keyboard},
         {"permission.missing.no_display", "permission.missing.no_display", ""},
         {"", "Open keyboard settings", ""}},
        {"no sound server, sound settings installed",
         {true, true, InputSession::x11},
         MicrophoneAuthorization::restricted,
         {sound},
         {"", "", "permission.missing.no_sound_server"},
         {"", "", "Open sound settings"}},
        {"a refused input and no sound settings program",
         {true, true, InputSession::x11},
         MicrophoneAuthorization::denied,
         {keyboard},
         {"", "", "permission.missing.input_refused"},
         {"", "", ""}},
        {"a microphone not read yet",
         {true, true, InputSession::x11},
         MicrophoneAuthorization::notDetermined,
         {sound},
         {"", "", "permission.missing.not_checked"},
         {"", "", "Open sound settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        session.capabilities = c.capabilities;
        session.microphone = c.microphone;
        session.installedSettings = c.installed;
        view.checkAgainButton()->click(); // reads the session anew
        for (int i = 0; i < 3; ++i) {
            PermissionRow* row = rows.at(i);
            const QString reason = QString::fromLatin1(c.reasons[size_t(i)]);
            EXPECT_EQ(row->showsGranted(), reason.isEmpty()) << i;
            EXPECT_EQ(row->reasonLabel()->isVisibleTo(row), !reason.isEmpty()) << i;
            if (!reason.isEmpty()) {
                EXPECT_EQ(row->reasonLabel()->text(), localizedString(reason, InterfaceLanguage::english)) << i;
            }
            const QString button = QString::fromLatin1(c.buttons[size_t(i)]);
            EXPECT_EQ(row->actionButton()->isVisibleTo(row), !button.isEmpty()) << i;
            if (!button.isEmpty()) {
                EXPECT_EQ(row->actionButton()->text(), button) << i;
                EXPECT_EQ(row->actionButton()->toolTip(), button) << i;
            }
        }
    }

    // The rows speak the interface language, named by what they are here.
    settings->setInterfaceLanguage(InterfaceLanguage::russian);
    EXPECT_EQ(rows.at(2)->reasonLabel()->text(), QStringLiteral("Ещё не проверено: нажмите «Проверить снова»."));
    EXPECT_EQ(rows.at(2)->actionButton()->text(), QStringLiteral("Открыть настройки звука"));
}

TEST_F(Sheet, TheSettingsButtonOpensThemAndWatchesForTheChange)
{
    session.capabilities = {true, false, InputSession::x11};
    session.installedSettings = {PermissionsService::kInputMonitoringPane};
    permissions.refresh();
    PermissionsOnboardingView view(permissions, *settings);
    PermissionRow* hotkeys = view.rows().at(1);
    ASSERT_TRUE(hotkeys->actionButton()->isVisibleTo(hotkeys));
    hotkeys->actionButton()->click();
    EXPECT_TRUE(permissions.isPolling()) << "the row turns green by itself once the session changes";
    session.capabilities = {true, true, InputSession::x11};
    clock.advance(PermissionsService::kPollingInterval);
    EXPECT_TRUE(hotkeys->showsGranted());
    EXPECT_FALSE(hotkeys->actionButton()->isVisibleTo(hotkeys));
    EXPECT_FALSE(hotkeys->reasonLabel()->isVisibleTo(hotkeys));
}

TEST_F(Sheet, ShowingTheSheetReadsThePermissionsOnce)
{
    PermissionsOnboardingView view(permissions, *settings);
    session.capabilities = {false, false}; // changed while nothing looked
    const int before = session.reads;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    EXPECT_EQ(session.reads, before + 1);
    EXPECT_FALSE(view.rows().at(0)->showsGranted());
    view.hide();
    view.show();
    EXPECT_EQ(session.reads, before + 1);
}

TEST_F(Sheet, TheMainWindowsDoneRecordsTheSheetAsSeenAndClosesIt)
{
    session.microphone = MicrophoneAuthorization::denied;
    permissions.refresh();
    WindowHost registry(*settings);
    test::FakeAppNavigator navigator;
    AppUtilityWindows host(*settings, permissions, registry, navigator);
    OpenedUtilityWindows windows(*settings, &permissions, host);
    QSignalSpy ended(&windows, &OpenedUtilityWindows::permissionsWindowEnded);

    windows.openPermissions();
    HostedWindow* window = registry.window(AppWindow::permissionsSheet);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(500, 390));
    EXPECT_EQ(window->windowTitle(), localizedString(QStringLiteral("permissions_title"), InterfaceLanguage::english));
    EXPECT_TRUE(windows.isPermissionsShown());
    auto* view = qobject_cast<PermissionsOnboardingView*>(window->content());
    ASSERT_NE(view, nullptr);

    view->doneButton()->click();
    EXPECT_TRUE(settings->hasSeenPermissionsOnboarding());
    EXPECT_FALSE(registry.isOpen(AppWindow::permissionsSheet));
    EXPECT_FALSE(windows.isPermissionsShown());
    EXPECT_EQ(ended.count(), 1);
}

namespace {

// A desktop whose default input replays the speakers, with two microphones:
// the microphone is granted once one of them is the choice.
MicrophoneReading monitorDefaultBesideMicrophones(const QString& chosen)
{
    const std::vector<AudioInputSource> microphones{{QStringLiteral("usb_mic"), QStringLiteral("Desk USB Microphone")},
                                                    {QStringLiteral("headset_mic"), QStringLiteral("Headset")}};
    const bool chosenListed = std::any_of(microphones.begin(), microphones.end(),
                                          [&](const AudioInputSource& source) { return source.name == chosen; });
    MicrophoneReading reading(chosenListed       ? MicrophoneAuthorization::authorized
                              : chosen.isEmpty() ? MicrophoneAuthorization::defaultInputIsMonitor
                                                 : MicrophoneAuthorization::chosenMicrophoneMissing);
    reading.microphones = microphones;
    if (reading.status == MicrophoneAuthorization::chosenMicrophoneMissing)
        reading.missingMicrophone = QStringLiteral("Studio Microphone");
    return reading;
}

struct MicrophoneWindow {
    const char* name;
    // Makes the window and returns its microphone row.
    std::function<PermissionRow*(PermissionsService&, AppSettings&, std::unique_ptr<QWidget>&)> make;
};

PermissionRow* microphoneRowOf(const QList<PermissionRow*>& rows)
{
    for (PermissionRow* row : rows) {
        if (row->kind() == PermissionKind::microphone)
            return row;
    }
    return nullptr;
}

const MicrophoneWindow kMicrophoneWindows[] = {
    {"ThePermissionsSheet",
     [](PermissionsService& permissions, AppSettings& settings, std::unique_ptr<QWidget>& window) {
         auto* view = new PermissionsOnboardingView(permissions, settings);
         window.reset(view);
         return microphoneRowOf(view->rows());
     }},
    {"SettingsGeneral",
     [](PermissionsService& permissions, AppSettings& settings, std::unique_ptr<QWidget>& window) {
         auto* page = new GeneralPage(GeneralPage::Parts{settings, nullptr, nullptr, &permissions, nullptr},
                                      settings.interfaceLanguage());
         window.reset(page);
         return microphoneRowOf(page->permissionRows());
     }},
    {"TheHelpWindow",
     [](PermissionsService& permissions, AppSettings& settings, std::unique_ptr<QWidget>& window) {
         auto* help = new HelpView(permissions, settings);
         window.reset(help);
         return microphoneRowOf(help->permissionRows());
     }},
};

class MicrophoneChoiceInARow : public ::testing::TestWithParam<MicrophoneWindow> {};

} // namespace

// Every window with the microphone's row lets the user choose the microphone
// right where the row says what is wrong; the choice is stored as the
// Microphone page stores it and the row follows the reading of it.
TEST_P(MicrophoneChoiceInARow, ChoosingAListedMicrophoneStoresItAndTurnsTheRowGreen)
{
    AppSettingsEnvironment environment;
    environment.systemDefaultLanguage = InterfaceLanguage::english;
    AppSettings settings(std::move(environment));
    settings.setInterfaceLanguage(InterfaceLanguage::english);
    test::ManualClock clock;
    PermissionProbes probes{[] {
                                return InputCapabilities{true, true};
                            },
                            monitorDefaultBesideMicrophones, [](const QString&) { return false; },
                            [](const QString&) { return false; }};
    PermissionsService permissions(probes, clock, &settings);
    std::unique_ptr<QWidget> window;
    PermissionRow* row = GetParam().make(permissions, settings, window);
    ASSERT_NE(row, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), qrv::test::kWindowWaitMs));

    EXPECT_FALSE(row->showsGranted());
    QComboBox* picker = row->microphonePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible()) << "the row does not offer the microphones";
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Desk USB Microphone"));
    EXPECT_EQ(picker->currentIndex(), -1) << "nothing is chosen behind the user's back";

    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(settings.selectedMicrophoneUID(), std::optional<QString>(QStringLiteral("usb_mic")));
    EXPECT_TRUE(row->showsGranted());
    EXPECT_FALSE(picker->isVisible());

    // The chosen microphone unplugged: named in the row, which offers the
    // others again.
    settings.setSelectedMicrophoneUID(QStringLiteral("studio_mic"));
    EXPECT_FALSE(row->showsGranted());
    EXPECT_TRUE(row->reasonLabel()->text().contains(QStringLiteral("“Studio Microphone”")))
        << row->reasonLabel()->text().toStdString();
    EXPECT_TRUE(picker->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Windows, MicrophoneChoiceInARow, ::testing::ValuesIn(kMicrophoneWindows),
                         [](const ::testing::TestParamInfo<MicrophoneWindow>& info) {
                             return std::string(info.param.name);
                         });
