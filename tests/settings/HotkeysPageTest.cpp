// SPDX-License-Identifier: MIT
// The hotkeys page against the real preferences: the recorder fed with key
// events in the stored vocabulary, every control reaching its preference,
// and the application rules over a scripted list of running applications.
#include "settings/ui/HotkeysPage.h"
#include "core/AppPaths.h"
#include "core/AppSettings.h"
#include "core/HotkeyAppRule.h"
#include "core/KeyDisplayName.h"
#include "core/Localizer.h"
#include "platform/KeyVocabulary.h"
#include "settings/ui/ShortcutRecorder.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;

namespace {

using Type = KeyCombo::Event::Type;

// Key events as the window's key monitor hands them over.
KeyCombo::Event modifier(qint64 code, quint64 flagsAfter)
{
    return {Type::flagsChanged, code, flagsAfter, {}};
}
KeyCombo::Event key(qint64 code, quint64 flags, const QString& name)
{
    return {Type::keyDown, code, flags, name};
}

constexpr qint64 kD = 2;
constexpr qint64 kF5 = 96;
constexpr quint64 kCmd = vk::kCommandFlag;
constexpr quint64 kShift = vk::kShiftFlag;
constexpr quint64 kAlt = vk::kOptionFlag;

class HotkeysPageTest : public ::testing::Test {
protected:
    HotkeysPageTest()
    {
        // Preferences of their own for each test.
        QFile::remove(AppPaths::settingsFilePath());
        AppSettingsEnvironment environment;
        environment.systemDefaultLanguage = InterfaceLanguage::english;
        settings = std::make_unique<AppSettings>(std::move(environment));
        settings->setInterfaceLanguage(InterfaceLanguage::english);
        settings->setHotkeyAppRules({});
    }

    std::unique_ptr<HotkeysPage> makePage()
    {
        return std::make_unique<HotkeysPage>(HotkeysPage::Parts{*settings,
                                                                [this] {
                                                                    ++refreshes;
                                                                    return running;
                                                                },
                                                                [this](const QString& appId) {
                                                                    return desktopIcons.value(appId);
                                                                }},
                                             InterfaceLanguage::english);
    }

    QString text(const char* key) const
    {
        return localizedString(QString::fromLatin1(key), InterfaceLanguage::english);
    }

    std::unique_ptr<AppSettings> settings;
    QList<RunningApplication> running;
    QHash<QString, QImage> desktopIcons;
    int refreshes = 0;
};

QImage square(QColor color)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

} // namespace

// --- The recorder ---

struct RecorderRow {
    const char* name;
    QList<KeyCombo::Event> events;
    KeyCombo expected;
};

class RecorderRows : public HotkeysPageTest, public ::testing::WithParamInterface<RecorderRow> {};

TEST_P(RecorderRows, RecordsWhatTheRowSays)
{
    ShortcutRecorder recorder(*settings);
    settings->setProjectFileHotkey(KeyCombo{kF5, kCmd, QStringLiteral("Cmd+F5"), std::nullopt});
    settings->setClipboardInsertionHotkey(KeyCombo{9, kCmd | kShift, QStringLiteral("Cmd+Shift+V"), std::nullopt});
    recorder.start(ShortcutTarget::voiceInput);
    for (const KeyCombo::Event& event : GetParam().events)
        EXPECT_TRUE(recorder.handle(event)) << "every key event is taken while recording";
    EXPECT_FALSE(recorder.target().has_value());
    EXPECT_FALSE(settings->isCapturingHotkey());
    EXPECT_EQ(settings->toggleHotkey(), GetParam().expected);
}

const RecorderRow kRecorderRows[] = {
    {"RightAltAloneIsTheRightAltKey",
     {modifier(vk::kRightOption, kAlt), modifier(vk::kRightOption, 0)},
     {vk::kRightOption, kAlt, QStringLiteral("Right Option"), QList<qint64>{vk::kRightOption}}},
    {"LeftAltAloneIsTheLeftAltKey",
     {modifier(vk::kLeftOption, kAlt), modifier(vk::kLeftOption, 0)},
     {vk::kLeftOption, kAlt, QStringLiteral("Left Option"), QList<qint64>{vk::kLeftOption}}},
    {"AChordKeepsItsLargestFormWhileItsKeysAreReleased",
     {modifier(vk::kRightOption, kAlt), modifier(vk::kRightCommand, kAlt | kCmd), modifier(vk::kRightCommand, kAlt),
      modifier(vk::kRightOption, 0)},
     {-1, kAlt | kCmd, QStringLiteral("Right Option+Right Command"),
      QList<qint64>{vk::kRightOption, vk::kRightCommand}}},
    {"SuperShiftDIsRecordedAtTheKeyPress",
     {modifier(vk::kLeftCommand, kCmd), modifier(vk::kLeftShift, kCmd | kShift), key(kD, kCmd | kShift, "D")},
     {kD, kCmd | kShift, QStringLiteral("Cmd+Shift+D"), std::nullopt}},
    {"ABareFunctionKeyIsAllowed", {key(kF5, 0, "F5")}, {kF5, 0, QStringLiteral("F5"), std::nullopt}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, RecorderRows, ::testing::ValuesIn(kRecorderRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotkeysPageTest, ABareTypingKeyIsRefusedAndTheRecordingGoesOn)
{
    ShortcutRecorder recorder(*settings);
    QSignalSpy refusals(&recorder, &ShortcutRecorder::refused);
    recorder.start(ShortcutTarget::voiceInput);
    const KeyCombo before = settings->toggleHotkey();
    struct Bare {
        qint64 code;
        const char* name;
    };
    for (const Bare bare : {Bare{0, "A"}, Bare{18, "1"}, Bare{vk::kSpace, "Space"}, Bare{vk::kReturn, "Return"},
                            Bare{76, "Keypad Enter"}, Bare{82, "Keypad 0"}}) {
        recorder.handle(key(bare.code, 0, QString::fromLatin1(bare.name)));
        EXPECT_EQ(recorder.target(), ShortcutTarget::voiceInput) << bare.name;
        EXPECT_EQ(settings->toggleHotkey(), before) << bare.name;
    }
    EXPECT_EQ(refusals.size(), 6);
    EXPECT_EQ(refusals.first().at(0).value<ShortcutRecorder::Refusal>(), ShortcutRecorder::Refusal::bareKey);

    // With a modifier the same key is a fine hotkey.
    recorder.handle(key(0, vk::kControlFlag, QStringLiteral("A")));
    EXPECT_EQ(settings->toggleHotkey().keyCode, 0);
    EXPECT_EQ(settings->toggleHotkey().modifiers, vk::kControlFlag);
}

TEST_F(HotkeysPageTest, BareEscapeIsRefusedAndEndsTheRecordingWithoutAChange)
{
    ShortcutRecorder recorder(*settings);
    QSignalSpy refusals(&recorder, &ShortcutRecorder::refused);
    const KeyCombo before = settings->projectFileHotkey();
    recorder.start(ShortcutTarget::projectFileMode);
    recorder.handle(key(vk::kEscape, 0, QStringLiteral("Escape")));
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_FALSE(recorder.target().has_value());
    EXPECT_FALSE(settings->isCapturingHotkey());
    EXPECT_EQ(settings->projectFileHotkey(), before);
}

TEST_F(HotkeysPageTest, TwoHotkeysCanNeverBeEqual)
{
    ShortcutRecorder recorder(*settings);
    QSignalSpy refusals(&recorder, &ShortcutRecorder::refused);
    // The default voice-input hotkey is Right Alt, stored without its key list;
    // recorded Right Alt carries one. Both are the same key.
    recorder.start(ShortcutTarget::projectFileMode);
    recorder.handle(modifier(vk::kRightOption, kAlt));
    recorder.handle(modifier(vk::kRightOption, 0));
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_EQ(refusals.last().at(0).value<ShortcutRecorder::Refusal>(), ShortcutRecorder::Refusal::takenByOtherHotkey);
    EXPECT_EQ(refusals.last().at(2).value<ShortcutTarget>(), ShortcutTarget::voiceInput);
    EXPECT_EQ(recorder.target(), ShortcutTarget::projectFileMode) << "the recording goes on";
    EXPECT_EQ(settings->projectFileHotkey(), KeyCombo::defaultProjectFileHotkey());

    // The clipboard hotkey is Super+V.
    recorder.handle(key(9, kCmd, QStringLiteral("V")));
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals.last().at(2).value<ShortcutTarget>(), ShortcutTarget::clipboardInsertion);

    // Its own current combination is no clash.
    recorder.handle(key(kD, kCmd | kShift, QStringLiteral("D")));
    EXPECT_EQ(settings->projectFileHotkey().keyCode, kD);
    recorder.start(ShortcutTarget::projectFileMode);
    recorder.handle(key(kD, kCmd | kShift, QStringLiteral("D")));
    EXPECT_EQ(refusals.size(), 2);
    EXPECT_FALSE(recorder.target().has_value());
}

TEST_F(HotkeysPageTest, BothAltKeysHeldTogetherMakeAChordSavedWhenTheLastGoesUp)
{
    ShortcutRecorder recorder(*settings);
    recorder.start(ShortcutTarget::voiceInput);
    // The window's key monitor knows each key's own press and release.
    recorder.handle(modifier(vk::kLeftOption, kAlt), true);
    recorder.handle(modifier(vk::kRightOption, kAlt), true);
    recorder.handle(modifier(vk::kLeftOption, kAlt), false);
    EXPECT_EQ(recorder.target(), ShortcutTarget::voiceInput);
    recorder.handle(modifier(vk::kRightOption, 0), false);
    EXPECT_FALSE(recorder.target().has_value());
    EXPECT_EQ(settings->toggleHotkey().modifierKeyCodes, (QList<qint64>{vk::kRightOption, vk::kLeftOption}));

    // From the flags alone the key released first seems still down, so the
    // recording waits for more.
    recorder.start(ShortcutTarget::voiceInput);
    recorder.handle(modifier(vk::kLeftOption, kAlt));
    recorder.handle(modifier(vk::kRightOption, kAlt));
    recorder.handle(modifier(vk::kLeftOption, kAlt));
    recorder.handle(modifier(vk::kRightOption, 0));
    EXPECT_EQ(recorder.target(), ShortcutTarget::voiceInput);
}

TEST_F(HotkeysPageTest, CapsLockAloneChangesNothing)
{
    ShortcutRecorder recorder(*settings);
    const KeyCombo before = settings->toggleHotkey();
    recorder.start(ShortcutTarget::voiceInput);
    recorder.handle(modifier(vk::kCapsLock, 0x10000));
    recorder.handle(modifier(vk::kCapsLock, 0));
    EXPECT_EQ(recorder.target(), ShortcutTarget::voiceInput);
    EXPECT_EQ(settings->toggleHotkey(), before);
}

// --- The page ---

TEST_F(HotkeysPageTest, TheRecordButtonsShowPressAShortcutOnlyOnTheRecordingRowAndMoveBetweenRows)
{
    auto page = makePage();
    QPushButton* voice = page->recordButton(ShortcutTarget::voiceInput);
    QPushButton* project = page->recordButton(ShortcutTarget::projectFileMode);
    QPushButton* clipboard = page->recordButton(ShortcutTarget::clipboardInsertion);
    EXPECT_EQ(voice->text(), QStringLiteral("Right Alt")) << "key names as a PC keyboard labels them";
    EXPECT_EQ(project->text(), QStringLiteral("Right Alt+Super"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("Super+V"));
    EXPECT_EQ(settings->toggleHotkey().displayName, QStringLiteral("Right Option")) << "stored names stay";

    voice->click();
    EXPECT_EQ(voice->text(), text("press_shortcut"));
    EXPECT_TRUE(settings->isCapturingHotkey());
    voice->click();
    EXPECT_EQ(voice->text(), QStringLiteral("Right Alt"));
    EXPECT_FALSE(settings->isCapturingHotkey());

    project->click();
    clipboard->click();
    EXPECT_EQ(project->text(), QStringLiteral("Right Alt+Super"));
    EXPECT_EQ(clipboard->text(), text("press_shortcut"));
    EXPECT_TRUE(settings->isCapturingHotkey());
    page.reset();
    EXPECT_FALSE(settings->isCapturingHotkey()) << "a page that goes ends its recording";
}

TEST_F(HotkeysPageTest, ARefusalIsShownUnderTheRowsAndANewRecordingHidesIt)
{
    auto page = makePage();
    page->recordButton(ShortcutTarget::projectFileMode)->click();
    page->recorder().handle(key(9, kCmd, QStringLiteral("V")));
    EXPECT_FALSE(page->refusalLabel()->isHidden());
    EXPECT_EQ(page->refusalLabel()->text(),
              text("hotkey_refused_taken").arg(QStringLiteral("Super+V"), text("clipboard_insertion_hotkey")));
    page->recorder().handle(key(0, 0, QStringLiteral("A")));
    EXPECT_EQ(page->refusalLabel()->text(), text("hotkey_refused_bare_key").arg(QStringLiteral("A")));
    page->recordButton(ShortcutTarget::voiceInput)->click();
    EXPECT_TRUE(page->refusalLabel()->isHidden());
}

TEST_F(HotkeysPageTest, ARefusalStandsUnderTheRowBeingRecordedAndGoesWhenAValidHotkeyIsTaken)
{
    settings->setClipboardInsertionEnabled(true);
    auto page = makePage();
    const ShortcutTarget targets[] = {ShortcutTarget::voiceInput, ShortcutTarget::projectFileMode,
                                      ShortcutTarget::clipboardInsertion};
    for (const ShortcutTarget target : targets) {
        SCOPED_TRACE(static_cast<int>(target));
        page->recordButton(target)->click();
        page->recorder().handle(key(0, 0, QStringLiteral("A")));
        ASSERT_FALSE(page->refusalLabel()->isHidden());
        // The refusal is the row right below the one being recorded.
        QWidget* row = page->hotkeyRow(target);
        QWidget* refusal = page->refusalLabel();
        ASSERT_EQ(row->parentWidget(), refusal->parentWidget());
        auto* body = qobject_cast<QBoxLayout*>(row->parentWidget()->layout());
        QLayout* holder = body;
        if (!body || body->indexOf(row) < 0) {
            for (QBoxLayout* inner : row->parentWidget()->findChildren<QBoxLayout*>()) {
                if (inner->indexOf(row) >= 0)
                    holder = inner;
            }
        }
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->indexOf(refusal), holder->indexOf(row) + 1);

        // Ctrl+Shift+D is a valid hotkey: it is taken, and the refusal about
        // the bare A goes with it.
        page->recorder().handle(key(kD, vk::kControlFlag | kShift, QStringLiteral("D")));
        EXPECT_EQ(ShortcutRecorder::hotkey(*settings, target).keyCode, kD);
        EXPECT_FALSE(settings->isCapturingHotkey());
        EXPECT_TRUE(page->refusalLabel()->isHidden());
        // Back to a distinct key for the next row.
        ShortcutRecorder::setHotkey(*settings, target, KeyCombo{kF5 + static_cast<int>(target), 0, {}, std::nullopt});
    }
}

TEST_F(HotkeysPageTest, LettingGoOfTheModifiersOfARefusedCombinationRecordsNothing)
{
    // Super+Shift+D is the dictation hotkey already: recorded for the project
    // row it is refused, and the Super and Shift that go up afterwards are no
    // chord of their own.
    settings->setToggleHotkey(KeyCombo{kD, kCmd | kShift, QStringLiteral("Super+Shift+D"), std::nullopt});
    const KeyCombo projectBefore = settings->projectFileHotkey();
    auto page = makePage();
    page->recordButton(ShortcutTarget::projectFileMode)->click();
    auto& recorder = page->recorder();
    recorder.handle(modifier(vk::kLeftCommand, kCmd));
    recorder.handle(modifier(vk::kLeftShift, kCmd | kShift));
    recorder.handle(key(kD, kCmd | kShift, QStringLiteral("D")));
    ASSERT_FALSE(page->refusalLabel()->isHidden());
    recorder.handle(modifier(vk::kLeftCommand, kShift));
    recorder.handle(modifier(vk::kLeftShift, 0));
    EXPECT_EQ(settings->projectFileHotkey(), projectBefore);
    EXPECT_TRUE(settings->isCapturingHotkey()) << "the row still waits for a hotkey";
    EXPECT_FALSE(page->refusalLabel()->isHidden()) << "the refusal stays until a hotkey is taken";

    // A modifier alone, pressed and let go afterwards, is still recorded.
    recorder.handle(modifier(vk::kRightOption, kAlt));
    recorder.handle(modifier(vk::kRightOption, 0));
    EXPECT_EQ(settings->projectFileHotkey().keyCode, vk::kRightOption);
    EXPECT_TRUE(page->refusalLabel()->isHidden());
}

TEST_F(HotkeysPageTest, ResetPutsBackTheThreeDefaultsAndEndsTheRecording)
{
    settings->setToggleHotkey(KeyCombo{kF5, 0, QStringLiteral("F5"), std::nullopt});
    settings->setClipboardInsertionEnabled(false);
    settings->setToggleSilenceTimeoutSeconds(40);
    auto page = makePage();
    page->recordButton(ShortcutTarget::projectFileMode)->click();
    page->resetButton()->click();
    EXPECT_FALSE(settings->isCapturingHotkey());
    EXPECT_EQ(settings->toggleHotkey(), KeyCombo::defaultToggleHotkey());
    EXPECT_EQ(settings->projectFileHotkey(), KeyCombo::defaultProjectFileHotkey());
    EXPECT_EQ(settings->clipboardInsertionHotkey(), KeyCombo::defaultClipboardInsertionHotkey());
    EXPECT_FALSE(settings->clipboardInsertionEnabled()) << "the reset touches only the hotkeys";
    EXPECT_EQ(settings->toggleSilenceTimeoutSeconds(), 40);
    EXPECT_EQ(page->recordButton(ShortcutTarget::voiceInput)->text(), QStringLiteral("Right Alt"));
}

TEST_F(HotkeysPageTest, TheSwitchesReachTheirPreferencesAndClipboardOffDisablesItsRow)
{
    auto page = makePage();
    ASSERT_TRUE(settings->clipboardInsertionEnabled());
    page->clipboardInsertion()->click();
    EXPECT_FALSE(settings->clipboardInsertionEnabled());
    EXPECT_FALSE(page->hotkeyRow(ShortcutTarget::clipboardInsertion)->isEnabled());
    EXPECT_FALSE(page->recordButton(ShortcutTarget::clipboardInsertion)->isEnabled());
    EXPECT_TRUE(page->clipboardInsertion()->isEnabled());
    page->clipboardInsertion()->click();
    EXPECT_TRUE(page->recordButton(ShortcutTarget::clipboardInsertion)->isEnabled());

    const bool paste = settings->autoPasteEnabled();
    page->autoPaste()->click();
    EXPECT_EQ(settings->autoPasteEnabled(), !paste);
    const bool copy = settings->autoCopyResult();
    page->autoCopy()->click();
    EXPECT_EQ(settings->autoCopyResult(), !copy);
    settings->setAutoCopyResult(copy);
    EXPECT_EQ(page->autoCopy()->isChecked(), copy) << "the switch follows the stored value";
}

TEST_F(HotkeysPageTest, TheSilenceTimeoutIsStoredWhenEditingEndsNotOnEveryKeystroke)
{
    settings->setToggleSilenceTimeoutSeconds(60);
    auto page = makePage();
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), qrv::test::kWindowWaitMs));
    QLineEdit* field = page->silenceTimeout();
    EXPECT_EQ(field->text(), QStringLiteral("60"));
    QSignalSpy stored(settings.get(), &AppSettings::toggleSilenceTimeoutSecondsChanged);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("25"));
    EXPECT_EQ(stored.size(), 0) << "nothing is stored while typing, so 2 never passes through";
    EXPECT_EQ(field->text(), QStringLiteral("25"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().at(0).toInt(), 25);
    EXPECT_EQ(settings->toggleSilenceTimeoutSeconds(), 25);

    // Leaving the page with a typed value keeps it, as leaving the field does.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("90"));
    page.reset();
    EXPECT_EQ(settings->toggleSilenceTimeoutSeconds(), 90);
}

TEST_F(HotkeysPageTest, ATimeoutTextIsReadAsItsNumeralsWithinTenToSixHundred)
{
    struct Row {
        const char* text;
        int seconds;
    };
    for (const Row row : {Row{"25", 25}, Row{"2 5s", 25}, Row{"25a", 25}, Row{"", 10}, Row{"5", 10}, Row{"9999", 600},
                          Row{"1234567890123456789012345", 10}, Row{"abc", 10}, Row{"600", 600}}) {
        EXPECT_EQ(HotkeysPage::silenceTimeoutFromText(QString::fromUtf8(row.text)), row.seconds) << row.text;
    }
    EXPECT_EQ(HotkeysPage::silenceTimeoutFromText(QStringLiteral("\u0663\u0660")), 10)
        << "numerals that are no ASCII digits";

    auto page = makePage();
    page->silenceTimeout()->setText(QStringLiteral("9999"));
    page->silenceTimeout()->setModified(true);
    emit page->silenceTimeout()->editingFinished();
    EXPECT_EQ(settings->toggleSilenceTimeoutSeconds(), 600);
    EXPECT_EQ(page->silenceTimeout()->text(), QStringLiteral("600")) << "the field shows what was stored";
}

TEST_F(HotkeysPageTest, TheApplicationRulesFollowTheModeAndTheRunningApplications)
{
    settings->setHotkeyAppActivationMode(HotkeyAppActivationMode::allExceptSelected);
    settings->setHotkeyAppRules(
        {HotkeyAppRule{QStringLiteral("org.example.Old"), QStringLiteral("Old Tool"), true, false, true}});
    QImage windowIcon = square(Qt::blue);
    running = {RunningApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), true, windowIcon},
               RunningApplication{QStringLiteral("PlainTool"), QStringLiteral("PlainTool"), true, windowIcon},
               RunningApplication{QStringLiteral("HiddenHelper"), QStringLiteral("Helper"), false, {}}};
    desktopIcons.insert(QStringLiteral("org.example.Editor"), square(Qt::red));
    auto page = makePage();
    EXPECT_EQ(refreshes, 1) << "the page refreshes the list when it is built";

    const QList<HotkeyAppRule> rules = settings->hotkeyAppRules();
    QStringList ids;
    for (const HotkeyAppRule& rule : rules)
        ids << rule.appId;
    EXPECT_TRUE(ids.contains(QStringLiteral("org.example.Editor")));
    EXPECT_TRUE(ids.contains(QStringLiteral("PlainTool")));
    EXPECT_FALSE(ids.contains(QStringLiteral("HiddenHelper"))) << "background windows get no rule";
    ASSERT_NE(page->ruleCheckBox(QStringLiteral("org.example.Old")), nullptr);

    // Icons: the desktop entry's first, else the window's, else the symbol.
    QLabel* editorIcon = page->ruleIcon(QStringLiteral("org.example.Editor"));
    ASSERT_NE(editorIcon, nullptr);
    EXPECT_EQ(editorIcon->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(page->ruleIcon(QStringLiteral("PlainTool"))->pixmap().toImage().pixelColor(10, 10), QColor(Qt::blue));
    EXPECT_EQ(page->ruleIcon(QStringLiteral("org.example.Old"))->property("symbol").toString(),
              QStringLiteral("macwindow"));

    // allExceptSelected: a tick blocks the application.
    QCheckBox* editor = page->ruleCheckBox(QStringLiteral("org.example.Editor"));
    EXPECT_FALSE(editor->isChecked());
    EXPECT_EQ(editor->toolTip(), text("hotkey_apps_selected_means_blocked"));
    editor->click();
    auto ruleOf = [&](const QString& id) {
        for (const HotkeyAppRule& rule : settings->hotkeyAppRules())
            if (rule.appId == id)
                return rule;
        return HotkeyAppRule{};
    };
    EXPECT_TRUE(ruleOf(QStringLiteral("org.example.Editor")).isBlocked);
    EXPECT_FALSE(ruleOf(QStringLiteral("org.example.Editor")).isEnabled) << "a new application is not yet allowed";

    // selectedOnly shows the other flag; switching changes no rule.
    page->activationMode()->setCurrentIndex(1);
    emit page->activationMode()->activated(1);
    EXPECT_EQ(settings->hotkeyAppActivationMode(), HotkeyAppActivationMode::selectedOnly);
    QCheckBox* again = page->ruleCheckBox(QStringLiteral("org.example.Editor"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isChecked()) << "selectedOnly shows isEnabled";
    EXPECT_EQ(again->toolTip(), text("hotkey_apps_selected_means_allowed"));
    EXPECT_TRUE(ruleOf(QStringLiteral("org.example.Editor")).isBlocked);
    again->click();
    EXPECT_TRUE(ruleOf(QStringLiteral("org.example.Editor")).isEnabled);
    EXPECT_TRUE(ruleOf(QStringLiteral("org.example.Editor")).isBlocked);

    // An application that quit stays listed, no longer running.
    running.removeFirst();
    page->refreshButton()->click();
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(ruleOf(QStringLiteral("org.example.Editor")).isRunning);
    EXPECT_TRUE(ruleOf(QStringLiteral("org.example.Editor")).isEnabled) << "its flags are kept";
}

TEST_F(HotkeysPageTest, AnApplicationKnownUnderSeveralIdsHasOneRowAndOneTick)
{
    settings->setHotkeyAppRules(HotkeyAppRule::defaultRules());
    running = {RunningApplication{QStringLiteral("org.telegram.desktop"), QStringLiteral("Telegram"), true, {}}};
    auto page = makePage();

    // One row per application, each read by its own name.
    QStringList names;
    for (QWidget* row : page->ruleRows())
        names << QAccessible::queryAccessibleInterface(row->findChild<QCheckBox*>())->text(QAccessible::Name);
    EXPECT_EQ(names, (QStringList{"ChatGPT", "Claude", "Codex", "Cursor", "Firefox", "Google Chrome", "Telegram",
                                  "WhatsApp"}));
    QWidget* telegram = page->ruleRow(QStringLiteral("TelegramDesktop"));
    ASSERT_NE(telegram, nullptr);
    EXPECT_EQ(page->ruleRow(QStringLiteral("telegram-desktop")), telegram);
    EXPECT_EQ(page->ruleRow(QStringLiteral("org.telegram.desktop")), telegram);
    // The running id comes first and the row is marked running, also for
    // whoever reads it aloud.
    EXPECT_EQ(telegram->findChild<QLabel*>(QStringLiteral("qrv-hotkey-app-ids"))->text(),
              QStringLiteral("org.telegram.desktop, telegram-desktop, TelegramDesktop"));
    EXPECT_NE(telegram->findChild<QLabel*>(QStringLiteral("qrv-hotkey-app-running")), nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page->ruleCheckBox(QStringLiteral("telegram-desktop")))
                  ->text(QAccessible::Description),
              text("hotkey_apps_selected_means_allowed") + QStringLiteral(". ") + text("hotkey_apps_running_now"));

    // The one tick stands for every id of the application.
    auto flags = [&](const char* name) {
        QList<bool> enabled;
        for (const HotkeyAppRule& rule : settings->hotkeyAppRules())
            if (rule.displayName == QLatin1String(name))
                enabled << rule.isEnabled;
        return enabled;
    };
    EXPECT_TRUE(page->ruleCheckBox(QStringLiteral("Cursor"))->isChecked());
    page->ruleCheckBox(QStringLiteral("Cursor"))->click();
    EXPECT_EQ(flags("Cursor"), (QList<bool>{false, false}));
    EXPECT_EQ(flags("Telegram"), (QList<bool>{true, true, true})) << "other applications are left alone";

    // A list stored with only some of an application's ids ticked shows a
    // half tick, and a click ticks them all.
    QList<HotkeyAppRule> mixed = settings->hotkeyAppRules();
    for (HotkeyAppRule& rule : mixed)
        if (rule.appId == QLatin1String("TelegramDesktop"))
            rule.isEnabled = false;
    settings->setHotkeyAppRules(mixed);
    QCheckBox* half = page->ruleCheckBox(QStringLiteral("org.telegram.desktop"));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->checkState(), Qt::PartiallyChecked);
    half->click();
    EXPECT_EQ(flags("Telegram"), (QList<bool>{true, true, true}));
    EXPECT_EQ(page->ruleCheckBox(QStringLiteral("org.telegram.desktop"))->checkState(), Qt::Checked);
}
