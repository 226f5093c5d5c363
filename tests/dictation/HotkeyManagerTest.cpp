// SPDX-License-Identifier: MIT
// The hotkey monitor's decisions, driven key by key through a fake source.
#include "dictation/HotkeyManager.h"

#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/DeveloperLogStore.h"
#include "permissions/PermissionsService.h"
#include "support/DictationFakes.h"
#include "support/FakeHotkeyActions.h"
#include "support/FakeKeyEventSource.h"
#include "support/ManualClock.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

constexpr qint64 kRightOption = 61;
constexpr qint64 kLeftOption = 58;
constexpr qint64 kLeftCommand = 55;
constexpr qint64 kLeftShift = 56;
constexpr qint64 kLeftControl = 59;
constexpr qint64 kV = 9;
constexpr qint64 kD = 2;
constexpr qint64 kEscape = 53;

class Monitor {
public:
    Monitor()
    {
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
        settings->setHotkeyAppRules({});
        settings->setToggleHotkey(KeyCombo::defaultToggleHotkey());
        settings->setProjectFileHotkey(KeyCombo::defaultProjectFileHotkey());
        settings->setClipboardInsertionHotkey(KeyCombo::defaultClipboardInsertionHotkey());
        settings->setClipboardInsertionEnabled(true);
        settings->setDeveloperModeEnabled(false);
        windows.frontmost = ApplicationWindow{7, 70, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        PermissionProbes probes;
        probes.inputCapabilities = [this] { return InputCapabilities{granted, granted}; };
        probes.microphoneAuthorization = [](const QString&) { return MicrophoneAuthorization::authorized; };
        permissions = std::make_unique<PermissionsService>(probes, clock);
        manager = std::make_unique<HotkeyManager>(*settings, *permissions, source, windows, actions);
        manager->start();
    }

    // Runs a script of key events: "+61" and "-61" press and release a
    // modifier key, "k9" presses a key, "r9" is an auto-repeat of it, "u9"
    // releases it. Gives one character per event: 'h' handled, '.' not.
    QString play(const QString& script)
    {
        QString handled;
        for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const qint64 code = step.mid(1).toLongLong();
            test::FakeKeyEventSource::Outcome outcome;
            switch (step.at(0).toLatin1()) {
            case '+':
                outcome = source.modifierDown(code);
                break;
            case '-':
                outcome = source.modifierUp(code);
                break;
            case 'k':
                outcome = source.keyDown(code);
                break;
            case 'r':
                outcome = source.keyDown(code, true);
                break;
            case 'u':
                outcome = source.keyUp(code);
                break;
            default:
                ADD_FAILURE() << "bad step " << step.toStdString();
            }
            handled += outcome.handled ? QLatin1Char('h') : QLatin1Char('.');
        }
        return handled;
    }

    std::unique_ptr<AppSettings> settings;
    test::ManualClock clock;
    std::unique_ptr<PermissionsService> permissions;
    test::FakeKeyEventSource source;
    test::ListedWindows windows;
    test::FakeHotkeyActions actions;
    std::unique_ptr<HotkeyManager> manager;

    bool granted = true;
};

struct Row {
    const char* name;
    std::function<void(Monitor&)> setup;
    QString script;
    QString handled;
    QStringList calls;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

KeyCombo controlOptionD()
{
    return {kD, vk::kControlFlag | vk::kOptionFlag, QStringLiteral("Ctrl+Option+D"), std::nullopt};
}

const std::vector<Row> kRows = {
    {"right Option alone starts at its press and stops at the next, both presses and releases taken",
     {},
     "+61 -61 +61 -61",
     "hhhh",
     {"start", "stop"}},
    {"Shift held before right Option fires nothing and everything passes", {}, "+56 +61 -61 -56", "....", {}},
    {"Shift pressed after right Option leaves the latch alone and the release is taken",
     {},
     "+61 +56 -56 -61",
     "h..h",
     {"start"}},
    {"left Option alone never fires the right Option toggle", {}, "+58 -58", "..", {}},
    {"Command held, then right Option fires the project-file hotkey and not the toggle",
     {},
     "+55 +61 -61 -55",
     ".h..",
     {"project"}},
    {"right Option, then Command fires only the project-file hotkey", {}, "+61 +55 -55 -61", "hh.h", {"project"}},
    {"during a recording right Option, then Command opens the project search and does not stop",
     [](Monitor& m) { m.actions.recording = true; },
     "+61 +55 -61 -55",
     "hhh.",
     {"project"}},
    {"during a recording right Option alone stops at its release",
     [](Monitor& m) { m.actions.recording = true; },
     "+61 -61",
     "hh",
     {"stop"}},
    {"a character typed with the toggle key held still toggles at the release", {}, "+61 k2 u2 -61", "h..h", {"start"}},
    {"Option with Command from the left keys misses the project-file hotkey that needs right Option",
     {},
     "+58 +55 -55 -58",
     "....",
     {}},
    {"Command-V with no recording passes to the application", {}, "+55 k9 u9 -55", "....", {}},
    {"Command-V during a recording adds one marker per press and takes its repeats without more markers",
     [](Monitor& m) { m.actions.recording = true; },
     "+55 k9 r9 r9 u9 -55",
     ".hhh..",
     {"clipboard"}},
    {"Command-V during a recording passes when clipboard insertion is off",
     [](Monitor& m) {
         m.actions.recording = true;
         m.settings->setClipboardInsertionEnabled(false);
     },
     "+55 k9 u9 -55",
     "....",
     {}},
    {"V with Option and Command is the clipboard hotkey while the project-file hotkey is held",
     [](Monitor& m) { m.actions.recording = true; },
     "+55 +61 k9 u9 -61 -55",
     ".hh...",
     {"project", "clipboard"}},
    {"V with Option and Command is no clipboard hotkey without the project-file latch",
     [](Monitor& m) { m.actions.recording = true; },
     "+58 +55 k9 u9 -55 -58",
     "......",
     {}},
    {"the quick-insert search takes keys first during a recording",
     [](Monitor& m) {
         m.actions.recording = true;
         m.manager->refreshSwallowableKeys();
         m.actions.searchTakesKeys = true;
     },
     "+55 k9 u9 -55",
     ".h..",
     {}},
    {"Escape that the shell acts on is taken, its repeats too, and offered once",
     [](Monitor& m) { m.actions.escape = test::FakeHotkeyActions::Escape::taken; },
     "k53 r53 u53",
     "hh.",
     {"escape"}},
    {"Escape the shell leaves alone passes", {}, "k53 u53", "..", {"escape"}},
    {"a key combination toggle fires with extra Shift held",
     [](Monitor& m) { m.settings->setToggleHotkey(controlOptionD()); },
     "+59 +58 +56 k2 u2 -56 -58 -59",
     "...h....",
     {"start"}},
    {"a held key combination toggle starts once however long it repeats",
     [](Monitor& m) { m.settings->setToggleHotkey(controlOptionD()); },
     "+59 +58 k2 r2 r2 r2 u2 -58 -59",
     "..hhhh...",
     {"start"}},
    {"the clipboard hotkey with extra Shift does not match",
     [](Monitor& m) { m.actions.recording = true; },
     "+55 +56 k9 u9 -56 -55",
     "......",
     {}},
    {"a refused start calls the blocked reaction at the release and starts nothing",
     [](Monitor& m) { m.actions.blocked = true; },
     "+61 -61",
     "hh",
     {"blocked"}},
    {"a refused project-file start is taken and keeps no latch",
     [](Monitor& m) { m.actions.blocked = true; },
     "+55 +61 -61 -55",
     ".h..",
     {"blocked"}},
    {"suppressed hotkeys do nothing and every event passes",
     [](Monitor& m) { m.actions.suppressed = true; },
     "+61 -61 +55 k9 u9 -55",
     "......",
     {}},
    {"while a shortcut is being recorded nothing fires, yet Escape is still offered",
     [](Monitor& m) {
         m.settings->setIsCapturingHotkey(true);
         m.actions.escape = test::FakeHotkeyActions::Escape::taken;
     },
     "+61 -61 k53 u53",
     "..h.",
     {"escape"}},
    {"in selected-only mode an application without a rule gets no hotkeys",
     [](Monitor& m) { m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::selectedOnly); },
     "+61 -61",
     "..",
     {}},
    {"a blocked application gets no hotkeys",
     [](Monitor& m) {
         m.settings->setHotkeyAppRules(
             {HotkeyAppRule{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), true, true, false}});
     },
     "+61 -61",
     "..",
     {}},
    {"a recording that ended another way does not make the next press a stop",
     [](Monitor& m) {
         m.play(QStringLiteral("+61 -61"));
         m.actions.recording = false; // stopped from the main window
     },
     "+61 -61",
     "hh",
     {"start"}},
    {"a start the coordinator refused does not make the next press a stop",
     [](Monitor& m) { m.actions.refuseStart = true; },
     "+61 -61 +61 -61",
     "hhhh",
     {"start", "start"}},
    {"a recording started elsewhere is stopped by the first press",
     [](Monitor& m) { m.actions.recording = true; },
     "+61 -61",
     "hh",
     {"stop"}},
};

class HotkeyDecision : public ::testing::TestWithParam<Row> {};

TEST_P(HotkeyDecision, EventsAreTakenAndCallbacksRunAsTheRowSays)
{
    const Row& row = GetParam();
    Monitor m;
    if (row.setup)
        row.setup(m);
    m.actions.calls.clear();
    EXPECT_EQ(m.play(row.script), row.handled);
    EXPECT_EQ(m.actions.calls, row.calls);
}

INSTANTIATE_TEST_SUITE_P(Rows, HotkeyDecision, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

struct RuleRow {
    const char* name;
    std::optional<QString> id;
    HotkeyAppActivationMode mode;
    bool allowed;
};

TEST(HotkeyAppRules, FirstRuleForTheIdDecidesByTheModesOwnFlag)
{
    const QList<HotkeyAppRule> rules{
        {QStringLiteral("org.example.Enabled"), QStringLiteral("E"), true, false, false},
        {QStringLiteral("org.example.Blocked"), QStringLiteral("B"), false, true, false},
        {QStringLiteral("org.example.Blocked"), QStringLiteral("B2"), true, false, true},
    };
    const std::vector<RuleRow> rows{
        {"no id, all except selected", std::nullopt, HotkeyAppActivationMode::allExceptSelected, true},
        {"no id, selected only", std::nullopt, HotkeyAppActivationMode::selectedOnly, false},
        {"no rule, all except selected", QStringLiteral("org.example.Other"),
         HotkeyAppActivationMode::allExceptSelected, true},
        {"no rule, selected only", QStringLiteral("org.example.Other"), HotkeyAppActivationMode::selectedOnly, false},
        {"enabled rule, selected only", QStringLiteral("org.example.Enabled"), HotkeyAppActivationMode::selectedOnly,
         true},
        {"first blocked rule wins, all except selected", QStringLiteral("org.example.Blocked"),
         HotkeyAppActivationMode::allExceptSelected, false},
        {"first rule not enabled wins, selected only", QStringLiteral("org.example.Blocked"),
         HotkeyAppActivationMode::selectedOnly, false},
        {"ids compare exactly", QStringLiteral("org.example.enabled"), HotkeyAppActivationMode::selectedOnly, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(HotkeyManager::isHotkeyAllowed(row.id, row.mode, rules), row.allowed) << row.name;
}

TEST(HotkeyMonitor, AnApplicationWithoutAnIdIsAllowedOnlyInAllExceptSelectedMode)
{
    Monitor m;
    m.windows.frontmost = ApplicationWindow{9, 0, QString(), QStringLiteral("Untitled")};
    m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::selectedOnly);
    EXPECT_EQ(m.play(QStringLiteral("+61 -61")), QStringLiteral(".."));
    m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    EXPECT_EQ(m.play(QStringLiteral("+61 -61")), QStringLiteral("hh"));
    EXPECT_EQ(m.actions.calls, QStringList{QStringLiteral("start")});
    ASSERT_TRUE(m.actions.startedFor);
    EXPECT_EQ(m.actions.startedFor->windowId, 9u);
}

TEST(HotkeyMonitor, ChangingAHotkeyClearsEveryFlag)
{
    Monitor m;
    m.play(QStringLiteral("+55 +61"));
    ASSERT_TRUE(m.manager->isToggleRecording() || m.manager->isProjectFileHotkeyDown());
    EXPECT_TRUE(m.manager->isProjectFileHotkeyDown());
    EXPECT_FALSE(m.manager->pressedModifierKeyCodes().isEmpty());
    m.settings->setClipboardInsertionHotkey(KeyCombo{kD, vk::kCommandFlag, QStringLiteral("Cmd+D"), std::nullopt});
    EXPECT_FALSE(m.manager->isToggleRecording());
    EXPECT_FALSE(m.manager->isToggleHotkeyDown());
    EXPECT_FALSE(m.manager->isProjectFileHotkeyDown());
    EXPECT_TRUE(m.manager->pressedModifierKeyCodes().isEmpty());

    Monitor t;
    // A press and release start; the key held again is a press under way.
    t.play(QStringLiteral("+61 -61 +61"));
    EXPECT_TRUE(t.manager->isToggleRecording());
    EXPECT_TRUE(t.manager->isToggleHotkeyDown());
    t.settings->setToggleHotkey(controlOptionD());
    EXPECT_FALSE(t.manager->isToggleRecording());
    EXPECT_FALSE(t.manager->isToggleHotkeyDown());
}

TEST(HotkeyMonitor, AHeldModifierStaysPressedWhileItsTwinIsReleased)
{
    Monitor m;
    m.play(QStringLiteral("+55 +54"));
    EXPECT_EQ(m.manager->pressedModifierKeyCodes(), (QSet<qint64>{54, 55}));
    m.play(QStringLiteral("-54")); // Command still held by the left key
    EXPECT_EQ(m.manager->pressedModifierKeyCodes(), (QSet<qint64>{54, 55}));
    m.play(QStringLiteral("-55"));
    EXPECT_TRUE(m.manager->pressedModifierKeyCodes().isEmpty());
}

TEST(HotkeyMonitor, TakenEscapeClearsTheFlagsButKeepsTheHeldKeys)
{
    Monitor m;
    m.actions.escape = test::FakeHotkeyActions::Escape::taken;
    m.play(QStringLiteral("+61 -61 +61"));
    ASSERT_TRUE(m.manager->isToggleRecording());
    m.play(QStringLiteral("k53"));
    EXPECT_FALSE(m.manager->isToggleRecording());
    EXPECT_FALSE(m.manager->isToggleHotkeyDown());
    EXPECT_EQ(m.manager->pressedModifierKeyCodes(), QSet<qint64>{kRightOption});
}

TEST(HotkeyMonitor, KeysAreHeldBackOnlyWhileTheyMayHaveToBeSwallowed)
{
    Monitor m;
    // Modifier-only defaults: nothing to hold back while idle.
    EXPECT_TRUE(m.source.swallowable.isEmpty());
    m.actions.recording = true;
    m.manager->refreshSwallowableKeys();
    // Escape alone; Command-V, also with the held project-file hotkey's Option.
    EXPECT_EQ(m.source.swallowable.size(), 3);
    EXPECT_TRUE(m.source.isSwallowable(kEscape));
    EXPECT_TRUE(m.source.isSwallowable(kV, vk::kCommandFlag));
    EXPECT_TRUE(m.source.isSwallowable(kV, vk::kCommandFlag | vk::kOptionFlag));
    m.manager->setProjectSearchTakesKeys(true);
    EXPECT_TRUE(m.source.keyboardSwallowable);
    m.manager->setProjectSearchTakesKeys(false);
    EXPECT_FALSE(m.source.keyboardSwallowable);

    m.actions.recording = false;
    m.settings->setToggleHotkey(controlOptionD());
    EXPECT_EQ(m.source.swallowable, (QList<SwallowableKey>{{kD, vk::kControlFlag | vk::kOptionFlag}}));

    // What is held back and taken never reaches the application.
    EXPECT_TRUE(m.source.modifierDown(kLeftControl).handled == false);
    m.source.modifierDown(kLeftOption);
    const auto press = m.source.keyDown(kD);
    EXPECT_TRUE(press.handled);
    EXPECT_TRUE(press.swallowed);

    m.manager->stop();
    EXPECT_FALSE(m.source.isRunning());
    EXPECT_TRUE(m.source.swallowable.isEmpty());
}

TEST(HotkeyMonitor, WhileAShortcutIsRecordedNoKeyIsHeldBackAndTheHotkeyPassesToTheRecorder)
{
    Monitor m;
    m.settings->setToggleHotkey(controlOptionD());
    m.actions.recording = true;
    m.manager->refreshSwallowableKeys();
    m.manager->setProjectSearchTakesKeys(true);
    const QList<SwallowableKey> held{{kD, vk::kControlFlag | vk::kOptionFlag},
                                     {kEscape, 0},
                                     {kV, vk::kCommandFlag | vk::kOptionFlag},
                                     {kV, vk::kCommandFlag}};
    ASSERT_EQ(m.source.swallowable, held);

    m.settings->setIsCapturingHotkey(true);
    EXPECT_TRUE(m.source.swallowable.isEmpty()) << "every grab goes while recording a shortcut";
    EXPECT_FALSE(m.source.keyboardSwallowable);
    m.actions.recording = false;
    m.source.modifierDown(kLeftControl);
    m.source.modifierDown(kLeftOption);
    const auto press = m.source.keyDown(kD);
    EXPECT_FALSE(press.handled);
    EXPECT_FALSE(press.swallowed) << "the focused settings window gets the combination";

    m.actions.recording = true;
    m.settings->setIsCapturingHotkey(false);
    EXPECT_EQ(m.source.swallowable, held) << "the grabs come back";
    EXPECT_TRUE(m.source.keyboardSwallowable);
}

TEST(HotkeyMonitor, StartsOnlyWithBothPermissions)
{
    Monitor m;
    m.manager->stop();
    m.granted = false;
    m.manager->start();
    EXPECT_FALSE(m.manager->isWatching());
    EXPECT_FALSE(m.source.isRunning());
    m.granted = true;
    m.manager->start();
    EXPECT_TRUE(m.manager->isWatching());
    EXPECT_TRUE(m.source.isRunning());
}

TEST(HotkeyMonitor, ClipboardHotkeyEventsAreRecordedOnlyInDeveloperMode)
{
    Monitor m;
    DeveloperLogStore::shared().setEntries({});
    m.play(QStringLiteral("+55 k9 u9 -55"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DeveloperLogStore::shared().entries().isEmpty());

    m.settings->setDeveloperModeEnabled(true);
    m.play(QStringLiteral("+55 k9 u9 -55 k2 u2"));
    QCoreApplication::processEvents();
    const auto entries = DeveloperLogStore::shared().entries();
    ASSERT_EQ(entries.size(), 1);
    const QStringList lines = entries.front().message.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 20);
    EXPECT_EQ(lines[0], QStringLiteral("Clipboard insertion hotkey event"));
    EXPECT_EQ(lines[1], QStringLiteral("Decision: passed through"));
    EXPECT_EQ(lines[2], QStringLiteral("Reason: clipboard insertion hotkey is only active during recording"));
    EXPECT_EQ(lines[3], QStringLiteral("Event type: 10"));
    EXPECT_EQ(lines[4], QStringLiteral("Event keyCode: 9"));
    EXPECT_EQ(lines[5], QStringLiteral("Event flags: Command"));
    EXPECT_EQ(lines[6], QStringLiteral("Raw flags: 1048576"));
    EXPECT_EQ(lines[7], QStringLiteral("Clipboard hotkey: Cmd+V"));
    EXPECT_EQ(lines[9], QStringLiteral("Clipboard modifiers: Command"));
    EXPECT_EQ(lines[11], QStringLiteral("Project file modifiers: Command+Option"));
    // The reset before the record emptied the held keys.
    EXPECT_EQ(lines[13], QStringLiteral("Pressed modifier keyCodes: <empty>"));
    EXPECT_EQ(lines[15], QStringLiteral("Recording active: false"));
    EXPECT_EQ(lines[17], QStringLiteral("Frontmost app: Editor"));
    EXPECT_EQ(lines[18], QStringLiteral("Frontmost bundle: org.example.Editor"));
    EXPECT_EQ(lines[19], QStringLiteral("Frontmost allowed: true"));
}

TEST(HotkeyMonitor, ModifierWordsAreNamedInTheirFixedOrder)
{
    EXPECT_EQ(HotkeyManager::modifierNames(0), QStringLiteral("<none>"));
    EXPECT_EQ(HotkeyManager::modifierNames(vk::kControlFlag | vk::kCommandFlag | vk::kShiftFlag | vk::kOptionFlag),
              QStringLiteral("Command+Shift+Option+Control"));
    EXPECT_EQ(HotkeyManager::modifierNames(0x10000), QStringLiteral("<none>"));
}

} // namespace

TEST(HotkeyMonitor, EachHotkeyPressTheApplicationRulesRefuseLeavesOneDeveloperLogRecord)
{
    Monitor m;
    m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::selectedOnly); // the editor is not listed
    DeveloperLogStore::shared().setEntries({});
    m.play(QStringLiteral("+61 -61"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DeveloperLogStore::shared().entries().isEmpty()) << "only developer mode writes the log";

    m.settings->setDeveloperModeEnabled(true);
    struct Row {
        const char* sentence;
        QString script;
        int records;
    };
    const Row rows[] = {
        {"the dictation key alone", QStringLiteral("+61 -61"), 1},
        {"the project combination, Super first", QStringLiteral("+55 +61 -61 -55"), 1},
        // Right Alt alone is the dictation key: that press is the refused one.
        {"the project combination, right Alt first", QStringLiteral("+61 +55 -55 -61"), 1},
        {"typing that is no hotkey", QStringLiteral("k2 u2 +56 k2 u2 -56"), 0},
        {"the left Alt key is not the right one", QStringLiteral("+58 -58"), 0},
    };
    for (const Row& row : rows) {
        DeveloperLogStore::shared().setEntries({});
        EXPECT_EQ(m.play(row.script), QString(row.script.count(QLatin1Char(' ')) + 1, QLatin1Char('.')))
            << row.sentence;
        QCoreApplication::processEvents();
        int refused = 0;
        for (const auto& entry : DeveloperLogStore::shared().entries()) {
            const QStringList lines = entry.message.split(QLatin1Char('\n'));
            if (lines.first() != QStringLiteral("Hotkey refused by the per-application rules"))
                continue;
            ++refused;
            ASSERT_EQ(lines.size(), 2) << row.sentence;
            EXPECT_EQ(lines[1], QStringLiteral("Application: org.example.Editor; rule mode: selectedOnly"))
                << row.sentence;
        }
        EXPECT_EQ(refused, row.records) << row.sentence;
    }
    m.settings->setDeveloperModeEnabled(false);
}

// A refused press is told to the actions, developer mode or not, once per
// press of a hotkey and never for typing, with the application it was in.
TEST(HotkeyMonitor, EachRefusedHotkeyPressIsToldWithItsApplication)
{
    Monitor m;
    m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::selectedOnly); // the editor is not listed
    struct Row {
        const char* sentence;
        QString script;
        size_t told;
    };
    const Row rows[] = {
        {"the dictation key alone", QStringLiteral("+61 -61"), 1},
        {"the project combination", QStringLiteral("+55 +61 -61 -55"), 1},
        {"typing that is no hotkey", QStringLiteral("k2 u2 +56 k2 u2 -56"), 0},
        {"the left Alt key is not the right one", QStringLiteral("+58 -58"), 0},
    };
    for (const Row& row : rows) {
        m.actions.refusedIn.clear();
        m.play(row.script);
        ASSERT_EQ(m.actions.refusedIn.size(), row.told) << row.sentence;
        for (const auto& app : m.actions.refusedIn) {
            ASSERT_TRUE(app.has_value()) << row.sentence;
            EXPECT_EQ(app->appId, QStringLiteral("org.example.Editor")) << row.sentence;
        }
        EXPECT_TRUE(m.actions.calls.isEmpty()) << row.sentence;
    }
    // Where the hotkeys work, nothing is refused.
    m.settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    m.actions.refusedIn.clear();
    m.play(QStringLiteral("+61 -61"));
    EXPECT_TRUE(m.actions.refusedIn.empty());
}
