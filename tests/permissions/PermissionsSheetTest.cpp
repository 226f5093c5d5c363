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
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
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

namespace {

// A device's description as a sound server may hand it over: markup, and
// far longer than any window.
QString taggedLongName()
{
    return QStringLiteral("<b>Mic</b><h1>x</h1><hr>") + QString(10000, QLatin1Char('m'));
}

// The chosen microphone is gone; the one other microphone has that name.
MicrophoneReading longNamedMicrophones(const QString&)
{
    MicrophoneReading reading(MicrophoneAuthorization::chosenMicrophoneMissing);
    reading.microphones = {{QStringLiteral("long_mic"), taggedLongName()}};
    reading.missingMicrophone = taggedLongName();
    return reading;
}

struct RowWindowInALanguage {
    MicrophoneWindow window;
    InterfaceLanguage language;
};

void PrintTo(const RowWindowInALanguage& row, std::ostream* out)
{
    *out << row.window.name << '-' << rawValue(row.language).toStdString();
}

class RowWindows : public ::testing::TestWithParam<RowWindowInALanguage> {
protected:
    RowWindows()
    {
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(GetParam().language);
    }

    // The window over a session whose microphone is read by `probe`, shown
    // at the size it asks for, and its microphone row.
    PermissionRow* show(std::function<MicrophoneReading(const QString&)> probe)
    {
        PermissionProbes probes{[] {
                                    return InputCapabilities{true, true};
                                },
                                std::move(probe), [](const QString&) { return false; },
                                [](const QString&) { return false; }};
        permissions = std::make_unique<PermissionsService>(probes, clock, settings.get());
        PermissionRow* row = GetParam().window.make(*permissions, *settings, window);
        window->resize(window->sizeHint());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), qrv::test::kWindowWaitMs));
        QCoreApplication::processEvents();
        return row;
    }

    InterfaceLanguage language() const { return GetParam().language; }
    QString text(const QString& key) const { return localizedString(key, language()); }

    test::ManualClock clock;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<QWidget> window;
};

std::vector<RowWindowInALanguage> rowWindowsInEachLanguage()
{
    std::vector<RowWindowInALanguage> all;
    for (const MicrophoneWindow& window : kMicrophoneWindows)
        for (InterfaceLanguage language :
             {InterfaceLanguage::english, InterfaceLanguage::russian, InterfaceLanguage::ukrainian})
            all.push_back({window, language});
    return all;
}

} // namespace

// A microphone whose name holds markup and runs to 10,000 characters: the
// row names it as text, shortened in its middle, whole in the tooltip, and
// the window stays the size of a window; its other controls (the language
// box on Settings → General) are not pushed off its edge.
TEST_P(RowWindows, ALongDeviceNameWithMarkupIsShownAsTextWithinTheWindow)
{
    settings->setSelectedMicrophoneUID(QStringLiteral("gone_mic"));
    PermissionRow* row = show(longNamedMicrophones);
    ASSERT_NE(row, nullptr);
    const std::string where = std::string(GetParam().window.name) + '-' + rawValue(language()).toStdString();

    QLabel* reason = row->reasonLabel();
    ASSERT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->textFormat(), Qt::PlainText) << "the name would be read as markup";
    EXPECT_TRUE(reason->text().contains(QStringLiteral("<b>Mic</b>"))) << reason->text().left(200).toStdString();
    EXPECT_TRUE(reason->text().contains(QChar(0x2026))) << "shortened in its middle";
    EXPECT_TRUE(reason->text().endsWith(
        text(QStringLiteral("permission.missing.chosen_microphone_missing")).section(QStringLiteral("%1"), 1)));
    EXPECT_TRUE(reason->toolTip().contains(taggedLongName().toHtmlEscaped())) << "the whole name, as text";

    QComboBox* picker = row->microphonePicker();
    ASSERT_TRUE(picker->isVisible());
    ASSERT_EQ(picker->count(), 1);
    EXPECT_TRUE(picker->itemText(0).startsWith(QStringLiteral("<b>Mic</b>")));
    EXPECT_LT(picker->itemText(0).size(), 200);

    EXPECT_LE(window->width(), 1024) << where;
    EXPECT_LE(window->height(), 768) << where;
    test::expectReadable(window.get(), language(),
                         test::englishTexts({QStringLiteral("utility_windows"), QStringLiteral("settings_general")}),
                         where);
    // The row in sight in the picture, where the window scrolls (help).
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) {
            area->ensureWidgetVisible(row);
            break;
        }
    }
    const QString path = test::artifactsDir(QStringLiteral("permissions"))
                         + QStringLiteral("/long-device-name-%1.png").arg(QString::fromStdString(where));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
}

// The chosen microphone is gone and the system's default input, another
// microphone, records in its place: the row is green, as a press records,
// and says which microphone that is.
TEST_P(RowWindows, AGreenRowNamesTheMicrophoneThatStandsInForTheChosenOne)
{
    settings->setSelectedMicrophoneUID(QStringLiteral("studio_mic"));
    PermissionRow* row = show([](const QString&) {
        MicrophoneReading reading(MicrophoneAuthorization::authorized);
        reading.microphones = {{QStringLiteral("usb_mic"), QStringLiteral("Desk USB Microphone")}};
        reading.missingMicrophone = QStringLiteral("Studio Microphone");
        reading.recordingMicrophone = QStringLiteral("Desk USB Microphone");
        return reading;
    });
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->showsGranted());
    ASSERT_TRUE(row->reasonLabel()->isVisible()) << "nothing says which microphone records";
    EXPECT_EQ(row->reasonLabel()->text(),
              text(QStringLiteral("permission.microphone.stands_in")).arg(QStringLiteral("Desk USB Microphone")));
    EXPECT_FALSE(row->microphonePicker()->isVisible());
    const QString path =
        test::artifactsDir(QStringLiteral("permissions"))
        + QStringLiteral("/stand-in-%1-%2.png").arg(QString::fromLatin1(GetParam().window.name), rawValue(language()));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();

    // The chosen one recording again: nothing more to say.
    window.reset();
    permissions.reset();
    row = show([](const QString&) {
        MicrophoneReading reading(MicrophoneAuthorization::authorized);
        reading.microphones = {{QStringLiteral("studio_mic"), QStringLiteral("Studio Microphone")}};
        reading.recordingMicrophone = QStringLiteral("Studio Microphone");
        return reading;
    });
    EXPECT_TRUE(row->showsGranted());
    EXPECT_FALSE(row->reasonLabel()->isVisibleTo(window.get()));
}

// With no microphone at all, nothing offers a choice there is not: neither
// the sentence nor a list.
TEST_P(RowWindows, WithNoMicrophoneAtAllTheRowOffersNoChoice)
{
    const QString chooses[] = {QStringLiteral("choose"), QStringLiteral("выбер"), QStringLiteral("вибер")};
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "a chosen microphone that is gone" : "the system default");
        settings->setSelectedMicrophoneUID(chosen ? std::optional<QString>(QStringLiteral("studio_mic"))
                                                  : std::nullopt);
        window.reset();
        permissions.reset();
        PermissionRow* row = show([chosen](const QString&) {
            MicrophoneReading reading(chosen ? MicrophoneAuthorization::chosenMicrophoneMissing
                                             : MicrophoneAuthorization::noMicrophone);
            if (chosen)
                reading.missingMicrophone = QStringLiteral("Studio Microphone");
            return reading;
        });
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->showsGranted());
        const QString reason = row->reasonLabel()->text();
        ASSERT_FALSE(reason.isEmpty());
        for (const QString& choose : chooses)
            EXPECT_FALSE(reason.contains(choose, Qt::CaseInsensitive)) << reason.toStdString();
        if (chosen) {
            EXPECT_TRUE(reason.contains(QStringLiteral("Studio Microphone")));
        }
        EXPECT_FALSE(row->microphonePicker()->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, RowWindows, ::testing::ValuesIn(rowWindowsInEachLanguage()),
                         [](const ::testing::TestParamInfo<RowWindowInALanguage>& info) {
                             return std::string(info.param.window.name) + '_'
                                    + rawValue(info.param.language).toStdString();
                         });
