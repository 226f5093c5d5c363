// SPDX-License-Identifier: MIT
// The preferences store: defaults of a fresh install, strict reads of odd
// stored values, clamps, the one-way migrations of older stored forms, and
// values that survive a restart of the process.
#include "core/AppSettings.h"
#include "core/AppPaths.h"
#include "core/LoginItemSetting.h"
#include "core/PreferenceSchema.h"
#include "platform/XdgAutostartLoginItem.h"
#include "support/TestUtil.h"
#include "tests/core/ProcessRestart.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qrv;

namespace {

using StoredMap = QMap<QString, QVariant>;

// One app start: a settings object over the test's own settings file.
class Launch {
public:
    explicit Launch(bool supportsLocalModels = false)
        : m_loginItem(QStringLiteral("com.kelto.Quorvellantis"), QStringLiteral("Quorvellantis"),
                      QStringLiteral("/usr/bin/quorvellantis"))
    {
        AppSettingsEnvironment environment;
        environment.supportsLocalModels = supportsLocalModels;
        environment.recommendedWhisperModel = QStringLiteral("small");
        environment.systemDefaultLanguage = InterfaceLanguage::ukrainian;
        environment.trimHistory = [this](int limit) { trims.push_back(limit); };
        environment.recordFailure = [this](const StoredDataFailure& f) { failures.push_back(f); };
        settings = std::make_unique<AppSettings>(std::move(environment));
        loginItemSetting = std::make_unique<LoginItemSetting>(&m_loginItem, *settings);
    }

    AppSettings* operator->() { return settings.get(); }

    XdgAutostartLoginItem m_loginItem;
    std::vector<int> trims;
    std::vector<StoredDataFailure> failures;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<LoginItemSetting> loginItemSetting;
};

// The settings file as the next process reads it (as text).
StoredMap storedValues()
{
    test::restartFromDisk();
    QSettings file(AppPaths::settingsFilePath(), QSettings::IniFormat);
    StoredMap map;
    for (const QString& key : file.allKeys())
        map.insert(key, file.value(key));
    return map;
}

// A settings file left by an earlier run, found on disk by the next start.
void writeStored(const StoredMap& values)
{
    static int count = 0;
    const QString scratch = test::testTempDir() + QStringLiteral("/before-%1.conf").arg(++count);
    {
        QSettings file(scratch, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            file.setValue(it.key(), it.value());
    }
    test::freshConfigFolder();
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    if (!values.isEmpty()) {
        ASSERT_TRUE(QFile::copy(scratch, AppPaths::settingsFilePath()));
    }
}

class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { test::freshConfigFolder(); }
};

TEST_F(AppSettingsTest, AFreshInstallWritesExactlyTheSettledKeys)
{
    {
        Launch app;
        EXPECT_TRUE(app->showInMenuBar());
        EXPECT_FALSE(app->alwaysOnTop());
        EXPECT_EQ(app->interfaceLanguage(), InterfaceLanguage::ukrainian);
        EXPECT_TRUE(app->autoPasteEnabled());
        EXPECT_TRUE(app->clipboardInsertionEnabled());
        EXPECT_EQ(app->hotkeyAppActivationMode(), HotkeyAppActivationMode::selectedOnly);
        EXPECT_EQ(app->hotkeyAppRules(), HotkeyAppRule::defaultRules());
        EXPECT_EQ(app->toggleHotkey(), KeyCombo::defaultToggleHotkey());
        EXPECT_EQ(app->projectFileHotkey(), KeyCombo::defaultProjectFileHotkey());
        EXPECT_EQ(app->clipboardInsertionHotkey(), KeyCombo::defaultClipboardInsertionHotkey());
        EXPECT_EQ(app->markdownFormattingMode(), MarkdownFormattingMode::markdownRich);
        EXPECT_EQ(app->toggleSilenceTimeoutSeconds(), 30);
        EXPECT_DOUBLE_EQ(app->silenceThreshold(), 0.012);
        EXPECT_DOUBLE_EQ(app->microphoneGain(), 1.0);
        EXPECT_EQ(app->transcriptionHistoryLimit(), 3);
        EXPECT_EQ(app->transcriptionEngine(), TranscriptionEngine::openai);
        EXPECT_EQ(app->recognitionLanguage(), RecognitionLanguage::automatic);
        EXPECT_EQ(app->selectedMicrophoneUID(), std::nullopt);
        EXPECT_EQ(app->whisperModel(), QStringLiteral("small"));
        EXPECT_EQ(app->enabledDictionaries(), QString());
        EXPECT_TRUE(app.loginItemSetting->launchAtLogin()) << "the first launch registers the login entry";
        EXPECT_EQ(app.loginItemSetting->launchAtLoginError(), std::nullopt);
        EXPECT_TRUE(app.failures.empty());
    }
    const StoredMap stored = storedValues();
    EXPECT_THAT(stored.keys(),
                ::testing::UnorderedElementsAreArray(
                    QStringList{"showInMenuBar", "autoPasteEnabled", "didApplyAutoPasteEnabledDefault",
                                "clipboardInsertionEnabled", "markdownFormattingMode",
                                "voiceInputSoundVolumeMultiplier", "insertionFeedbackSoundEnabled",
                                "insertionFeedbackSoundVolumeMultiplier", "showExclusionNotifications",
                                "analyticsEnabled", "transcriptionEngine", "didApplyLaunchAtLoginDefault",
                                "hotkeyAppActivationMode", "hotkeyAppRules"}));
    EXPECT_EQ(stored.value("markdownFormattingMode").toString(), "markdownRich");
    EXPECT_EQ(stored.value("transcriptionEngine").toString(), "openai");
    EXPECT_EQ(stored.value("hotkeyAppActivationMode").toString(), "selectedOnly");
    EXPECT_EQ(stored.value("voiceInputSoundVolumeMultiplier").toString(), "1");
    EXPECT_EQ(stored.value("analyticsEnabled").toString(), "true");
    EXPECT_EQ(HotkeyAppRule::decodeList(stored.value("hotkeyAppRules").toByteArray()), HotkeyAppRule::defaultRules());
}

TEST_F(AppSettingsTest, AMachineForLocalModelsDefaultsToTheLocalEngine)
{
    Launch app(/*supportsLocalModels=*/true);
    EXPECT_EQ(app->transcriptionEngine(), TranscriptionEngine::local);
}

// An odd stored value: how it loads, and what the file holds afterwards.
struct OddValueRow {
    const char* name;
    const char* key;
    QVariant stored;
    QVariant expectedProperty;
    QVariant expectedStoredAfter; // invalid: the key is gone
};

class OddStoredValues : public AppSettingsTest, public ::testing::WithParamInterface<OddValueRow> {};

TEST_P(OddStoredValues, LoadAsTheTableSays)
{
    const OddValueRow& row = GetParam();
    writeStored({{row.key, row.stored}});
    {
        Launch app;
        EXPECT_EQ(app->property(row.key), row.expectedProperty);
    }
    EXPECT_EQ(storedValues().value(row.key), row.expectedStoredAfter);
}

QVariant v(const char* text)
{
    return QString::fromUtf8(text);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OddStoredValues,
    ::testing::Values(
        OddValueRow{"ATimeoutBelowTheRangeLoadsClampedAndStaysStored", "toggleSilenceTimeoutSeconds", 5, 10, v("5")},
        OddValueRow{"ATimeoutAboveTheRangeLoadsClamped", "toggleSilenceTimeoutSeconds", 900, 600, v("900")},
        OddValueRow{"ATimeoutStoredAsTextIsAbsent", "toggleSilenceTimeoutSeconds", v("soon"), 30, v("soon")},
        OddValueRow{"ATimeoutWithAFractionIsAbsent", "toggleSilenceTimeoutSeconds", 45.5, 30, v("45.5")},
        OddValueRow{"AWholeTimeoutWrittenAsADecimalCounts", "toggleSilenceTimeoutSeconds", v("45.0"), 45, v("45.0")},
        OddValueRow{"AThresholdAboveTheRangeLoadsClamped", "silenceThreshold", 1, 0.05, v("1")},
        OddValueRow{"AThresholdStoredAsABoolIsAbsent", "silenceThreshold", true, 0.012, v("true")},
        OddValueRow{"AGainThatIsNotANumberIsAbsent", "microphoneGain", v("nan"), 1.0, v("nan")},
        OddValueRow{"AGainAboveTheRangeLoadsClamped", "microphoneGain", 7, 5.0, v("7")},
        OddValueRow{"AHistoryLimitOfZeroLoadsAsOne", "transcriptionHistoryLimit", 0, 1, v("0")},
        OddValueRow{"AnUnknownRecognitionLanguageIsAutomaticAndStaysStored", "recognitionLanguage", v("de"),
                    QVariant::fromValue(RecognitionLanguage::automatic), v("de")},
        OddValueRow{"AnUnknownInterfaceLanguageIsEnglish", "interfaceLanguage", v("fr"),
                    QVariant::fromValue(InterfaceLanguage::english), v("fr")},
        OddValueRow{"ABoolStoredAsTextIsAbsent", "alwaysOnTop", v("yes"), false, v("yes")},
        OddValueRow{"ABoolDefaultingToTrueStoredAsANumberIsAbsent", "clipboardInsertionEnabled", 0, true, v("0")},
        OddValueRow{"AnUnknownActivationModeIsSelectedOnlyAndStaysStored", "hotkeyAppActivationMode", v("all"),
                    QVariant::fromValue(HotkeyAppActivationMode::selectedOnly), v("all")},
        OddValueRow{"AnUnknownMarkdownModeIsReplacedByRich", "markdownFormattingMode", v("rich"),
                    QVariant::fromValue(MarkdownFormattingMode::markdownRich), v("markdownRich")},
        OddValueRow{"ALocalEngineOnAMachineWithoutLocalModelsBecomesOpenAI", "transcriptionEngine", v("local"),
                    QVariant::fromValue(TranscriptionEngine::openai), v("openai")},
        OddValueRow{"ADictionarySelectionLoadsNormalisedAndIsNotRewritten", "enabledDictionaries",
                    v(" developer,marketing,,security,developer,astrology"), v("development,marketing,security"),
                    v(" developer,marketing,,security,developer,astrology")},
        OddValueRow{"AStoredWhisperModelIsTakenAsItIs", "whisperModel", v("turbo"), v("turbo"), v("turbo")},
        OddValueRow{"AMicrophoneStoredAsAListIsAbsent", "selectedMicrophoneUID", QStringList{"a", "b"},
                    QVariant::fromValue(std::optional<QString>()), QStringList{"a", "b"}},
        OddValueRow{"AVolumeStoredAsTextIsAbsent", "voiceInputSoundVolumeMultiplier", v("loud"), 1.0, v("loud")},
        OddValueRow{"AVolumeIsNotClamped", "insertionFeedbackSoundVolumeMultiplier", 3.5, 3.5, v("3.5")},
        OddValueRow{"TheTrayIconCannotBeHidden", "showInMenuBar", false, true, v("true")}),
    [](const auto& info) { return std::string(info.param.name); });

// A value set in one run is what the next run loads.
struct RoundTripRow {
    const char* property;
    QVariant value;
};

TEST_F(AppSettingsTest, EverySetValueSurvivesARestart)
{
    const KeyCombo combo{12, 0x100000 | 0x20000, QStringLiteral("Cmd+Shift+Q"), std::nullopt};
    HotkeyAppRule custom{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), false, true, false};
    const std::vector<RoundTripRow> rows = {
        {"alwaysOnTop", true},
        {"interfaceLanguage", QVariant::fromValue(InterfaceLanguage::russian)},
        {"translateToEnglish", true},
        {"alwaysUseLocalTranslation", true},
        {"autoCopyResult", true},
        {"autoPasteEnabled", false},
        {"clipboardInsertionEnabled", false},
        {"hotkeyAppActivationMode", QVariant::fromValue(HotkeyAppActivationMode::allExceptSelected)},
        {"toggleHotkey", QVariant::fromValue(combo)},
        {"projectFileHotkey", QVariant::fromValue(combo)},
        {"clipboardInsertionHotkey", QVariant::fromValue(combo)},
        {"showCorrectionCost", true},
        {"autoAIFixAfterTranscription", true},
        {"markdownFormattingMode", QVariant::fromValue(MarkdownFormattingMode::markdown)},
        {"voiceInputSoundVolumeMultiplier", 0.25},
        {"insertionFeedbackSoundEnabled", false},
        {"insertionFeedbackSoundVolumeMultiplier", 2.5},
        {"toggleSilenceTimeoutSeconds", 120},
        {"silenceThreshold", 0.02},
        {"microphoneGain", 2.5},
        {"transcriptionHistoryLimit", 20},
        {"showExclusionNotifications", false},
        {"analyticsEnabled", false},
        {"transcriptionEngine", QVariant::fromValue(TranscriptionEngine::local)},
        {"recognitionLanguage", QVariant::fromValue(RecognitionLanguage::ukrainian)},
        {"selectedMicrophoneUID", QVariant::fromValue(std::optional<QString>(QStringLiteral("alsa_input.usb-mic")))},
        {"whisperModel", v("medium")},
        {"enabledDictionaries", v("security,design")},
        {"developerModeUnlocked", true},
        {"developerModeEnabled", true},
        {"developerShowPinnedFilesPanel", true},
        {"hasSeenMainOnboarding", true},
        {"hasSeenPermissionsOnboarding", true},
    };
    {
        Launch app(/*supportsLocalModels=*/true);
        for (const RoundTripRow& row : rows)
            ASSERT_TRUE(app->setProperty(row.property, row.value)) << row.property;
        QList<HotkeyAppRule> rules = app->hotkeyAppRules();
        rules << custom;
        app->setHotkeyAppRules(rules);
    }
    test::restartFromDisk();
    Launch again(/*supportsLocalModels=*/true);
    for (const RoundTripRow& row : rows)
        EXPECT_EQ(again->property(row.property), row.value) << row.property;
    EXPECT_TRUE(again->hotkeyAppRules().contains(custom));
    EXPECT_EQ(again->hotkeyAppRules().size(), HotkeyAppRule::defaultRules().size() + 1);
    EXPECT_TRUE(again.failures.empty());
}

// The "seen" flags are shared with other holders of the settings file (the
// setup window writes one): what they write is read at once, what the
// settings write is on disk at once, and a factory reset forgets both.
TEST_F(AppSettingsTest, TheSeenFlagsAreReadThroughTheSettingsFile)
{
    Launch app;
    EXPECT_FALSE(app->hasSeenMainOnboarding());
    EXPECT_FALSE(app->hasSeenPermissionsOnboarding());

    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenPermissionsOnboarding"), true);
    EXPECT_TRUE(app->hasSeenPermissionsOnboarding()) << "written by another holder of the file";

    QSignalSpy seen(app.settings.get(), &AppSettings::hasSeenMainOnboardingChanged);
    std::optional<bool> readInSignal;
    QObject::connect(app.settings.get(), &AppSettings::hasSeenMainOnboardingChanged, app.settings.get(),
                     [&] { readInSignal = app->hasSeenMainOnboarding(); });
    app->setHasSeenMainOnboarding(true);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(readInSignal, true) << "whoever hears of the change reads the new value";
    QFile file(AppPaths::settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("hasSeenMainOnboarding=true")) << "on disk without a sync by the caller";

    // A value of another kind counts as absent, as for every preference.
    AppPaths::openSettings()->setValue(QStringLiteral("hasSeenPermissionsOnboarding"), QStringLiteral("yes"));
    EXPECT_FALSE(app->hasSeenPermissionsOnboarding());

    app->resetAll();
    EXPECT_FALSE(app->hasSeenMainOnboarding());
    EXPECT_FALSE(app->hasSeenPermissionsOnboarding());
}

TEST_F(AppSettingsTest, TheTrayIconPropertyIsReadOnly)
{
    Launch app;
    const QMetaObject* meta = app->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty("showInMenuBar"));
    EXPECT_FALSE(property.isWritable());
    EXPECT_FALSE(app->setProperty("showInMenuBar", false));
    EXPECT_TRUE(app->showInMenuBar());
}

TEST_F(AppSettingsTest, AnOutOfRangeSetIsPublishedThenClampedAndOnlyTheClampedValueStored)
{
    Launch app;
    QSignalSpy gain(app.settings.get(), &AppSettings::microphoneGainChanged);
    // The will-change signal comes before each new value is in place.
    std::vector<double> seenBeforeChange;
    QObject::connect(app.settings.get(), &AppSettings::aboutToChange,
                     [&] { seenBeforeChange.push_back(app->microphoneGain()); });
    // The audio thread never gets the out-of-range value, not even briefly.
    std::vector<double> seenByAudio;
    QObject::connect(app.settings.get(), &AppSettings::microphoneGainChanged,
                     [&] { seenByAudio.push_back(app->microphoneGainForAudioThread()); });
    app->setMicrophoneGain(7);
    ASSERT_EQ(gain.size(), 2);
    EXPECT_DOUBLE_EQ(gain.at(0).at(0).toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(gain.at(1).at(0).toDouble(), 5.0);
    EXPECT_EQ(seenBeforeChange, (std::vector<double>{1.0, 7.0}));
    EXPECT_DOUBLE_EQ(app->microphoneGain(), 5.0);
    EXPECT_EQ(seenByAudio, (std::vector<double>{5.0, 5.0}));
    EXPECT_DOUBLE_EQ(app->microphoneGainForAudioThread(), 5.0);
    EXPECT_EQ(app->store().value("microphoneGain").toDouble(), 5.0);

    gain.clear();
    app->setMicrophoneGain(2.0);
    EXPECT_EQ(gain.size(), 1) << "an in-range value is published once";

    gain.clear();
    app->setMicrophoneGain(std::nan(""));
    app->setSilenceThreshold(std::nan(""));
    EXPECT_EQ(gain.size(), 0) << "NaN is neither published nor stored";
    EXPECT_DOUBLE_EQ(app->microphoneGain(), 2.0);
    EXPECT_DOUBLE_EQ(app->silenceThreshold(), 0.012);
}

TEST_F(AppSettingsTest, AHistoryLimitSetIsClampedAndTrimsTheHistoryLater)
{
    Launch app;
    app->setTranscriptionHistoryLimit(0);
    EXPECT_EQ(app->transcriptionHistoryLimit(), 1);
    EXPECT_EQ(app->store().value("transcriptionHistoryLimit").toInt(), 1);
    EXPECT_TRUE(app.trims.empty()) << "the trim is queued, not run inside the set";
    app->setTranscriptionHistoryLimit(7);
    ASSERT_TRUE(test::waitUntil([&] { return app.trims.size() == 2; }));
    EXPECT_EQ(app.trims, (std::vector<int>{7, 7})) << "each queued trim reads the limit in force";
}

TEST_F(AppSettingsTest, ClearingTheMicrophoneRemovesItsKey)
{
    Launch app;
    app->setSelectedMicrophoneUID(QStringLiteral("alsa_input.usb"));
    EXPECT_TRUE(app->store().contains("selectedMicrophoneUID"));
    app->setSelectedMicrophoneUID(std::nullopt);
    EXPECT_FALSE(app->store().contains("selectedMicrophoneUID"));
}

// --- Migrations: a stored "before" gives an expected "after" ---

QByteArray comboJson(qint64 keyCode, quint64 modifiers, const char* name, std::optional<QList<qint64>> sides)
{
    return KeyCombo{keyCode, modifiers, QString::fromUtf8(name), std::move(sides)}.toJson();
}

TEST_F(AppSettingsTest, APushToTalkHotkeyBecomesTheToggleHotkeyOnce)
{
    const QByteArray pushToTalk = comboJson(62, 0x40000, "Right Control", QList<qint64>{62});
    writeStored({{"hotkeyMode", v("pushToTalk")}, {"pushToTalkKey", pushToTalk}});
    const KeyCombo expected{62, 0x40000, QStringLiteral("Right Control"), QList<qint64>{62}};
    {
        Launch app;
        EXPECT_EQ(app->toggleHotkey(), expected);
    }
    StoredMap after = storedValues();
    EXPECT_EQ(after.value("hotkeyMode").toString(), "migratedToToggle");
    EXPECT_EQ(after.value("pushToTalkKey").toByteArray(), pushToTalk) << "the old key stays";
    EXPECT_EQ(KeyCombo::fromJson(after.value("toggleHotkey").toByteArray()), expected);

    // The next launch reads "toggleHotkey" and leaves it alone.
    writeStored({{"hotkeyMode", v("migratedToToggle")},
                 {"pushToTalkKey", pushToTalk},
                 {"toggleHotkey", comboJson(61, 0x80000, "Right Option", std::nullopt)}});
    Launch again;
    EXPECT_EQ(again->toggleHotkey(), KeyCombo::defaultToggleHotkey());
}

TEST_F(AppSettingsTest, APushToTalkModeWithoutAKeyGivesTheDefaultToggle)
{
    writeStored({{"hotkeyMode", v("pushToTalk")}});
    {
        Launch app;
        EXPECT_EQ(app->toggleHotkey(), KeyCombo::defaultToggleHotkey());
    }
    const StoredMap after = storedValues();
    EXPECT_EQ(after.value("hotkeyMode").toString(), "migratedToToggle");
    EXPECT_EQ(KeyCombo::fromJson(after.value("toggleHotkey").toByteArray()), KeyCombo::defaultToggleHotkey());
}

struct ProjectComboRow {
    const char* name;
    QByteArray stored;
    bool replaced;
};

class ProjectFileHotkeyMigration : public AppSettingsTest, public ::testing::WithParamInterface<ProjectComboRow> {};

TEST_P(ProjectFileHotkeyMigration, ReplacesOnlyTheTwoOlderDefaults)
{
    writeStored({{"projectFileHotkey", GetParam().stored}});
    KeyCombo loaded;
    {
        Launch app;
        loaded = app->projectFileHotkey();
    }
    const QByteArray after = storedValues().value("projectFileHotkey").toByteArray();
    if (GetParam().replaced) {
        EXPECT_EQ(loaded, KeyCombo::defaultProjectFileHotkey());
        EXPECT_EQ(KeyCombo::fromJson(after), KeyCombo::defaultProjectFileHotkey());
    } else {
        EXPECT_EQ(after, GetParam().stored) << "kept as stored";
        EXPECT_EQ(loaded, KeyCombo::fromJson(GetParam().stored)->refreshingDisplayName());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProjectFileHotkeyMigration,
    ::testing::Values(
        ProjectComboRow{"CmdOptionWithoutSides", comboJson(-1, 0x180000, "Cmd+Option", std::nullopt), true},
        ProjectComboRow{"RightOptionRightCommand",
                        comboJson(-1, 0x180000, "Right Option+Right Command", QList<qint64>{54, 61}), true},
        ProjectComboRow{"TheSameNameWithTheSidesReversedIsKept",
                        comboJson(-1, 0x180000, "Right Option+Right Command", QList<qint64>{61, 54}), false},
        ProjectComboRow{"CmdOptionWithOneMoreModifierIsKept", comboJson(-1, 0x1A0000, "Cmd+Option", std::nullopt),
                        false},
        ProjectComboRow{"AUserChoiceIsKept", comboJson(40, 0x100000, "Cmd+K", std::nullopt), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppSettingsTest, AutoPasteIsSwitchedOnOnceForAnOlderInstallThenTheChoiceStands)
{
    writeStored({{"autoPasteEnabled", false}});
    {
        Launch app;
        EXPECT_TRUE(app->autoPasteEnabled());
        app->setAutoPasteEnabled(false);
    }
    EXPECT_EQ(storedValues().value("didApplyAutoPasteEnabledDefault").toString(), "true");
    test::restartFromDisk();
    Launch again;
    EXPECT_FALSE(again->autoPasteEnabled());
}

struct MarkdownRow {
    const char* name;
    StoredMap before;
    MarkdownFormattingMode expected;
};

class MarkdownMigration : public AppSettingsTest, public ::testing::WithParamInterface<MarkdownRow> {};

TEST_P(MarkdownMigration, TheOlderSwitchBecomesAMode)
{
    writeStored(GetParam().before);
    {
        Launch app;
        EXPECT_EQ(app->markdownFormattingMode(), GetParam().expected);
    }
    EXPECT_EQ(storedValues().value("markdownFormattingMode").toString(), rawValue(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MarkdownMigration,
    ::testing::Values(
        MarkdownRow{"SwitchedOffGivesPlain", {{"markdownFormattingEnabled", false}}, MarkdownFormattingMode::plain},
        MarkdownRow{"SwitchedOnGivesRich", {{"markdownFormattingEnabled", true}}, MarkdownFormattingMode::markdownRich},
        MarkdownRow{"NeitherKeyGivesRich", {}, MarkdownFormattingMode::markdownRich},
        MarkdownRow{"AStoredModeWins",
                    {{"markdownFormattingMode", v("markdown")}, {"markdownFormattingEnabled", false}},
                    MarkdownFormattingMode::markdown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppSettingsTest, TheOlderDictionaryKeyIsReadWhenTheNewOneIsAbsent)
{
    writeStored({{"enabledPresets", v("designer,aiPrompting")}});
    Launch app;
    EXPECT_EQ(app->enabledDictionaries(), QStringLiteral("design,ai-llm"));
}

TEST_F(AppSettingsTest, UnreadableHotkeysAndRulesAreRecordedAndGiveTheDefaults)
{
    const QByteArray noName = R"({"keyCode":61,"modifiers":524288})";
    writeStored({{"toggleHotkey", noName}, {"hotkeyAppRules", QByteArray("[{\"bundleIdentifier\":\"a\"}, ")}});
    Launch app;
    EXPECT_EQ(app->toggleHotkey(), KeyCombo::defaultToggleHotkey());
    EXPECT_EQ(app->hotkeyAppRules(), HotkeyAppRule::defaultRules());
    ASSERT_EQ(app.failures.size(), 2u);
    EXPECT_EQ(app.failures[0].action, QStringLiteral("settings.hotkey_app_rules.load"));
    EXPECT_EQ(app.failures[1].action, QStringLiteral("settings.hotkey.load"));
    EXPECT_EQ(app.failures[1].context.value("key"), QStringLiteral("toggleHotkey"));
    EXPECT_EQ(app.failures[1].context.value("byteCount"), QString::number(noName.size()));
    EXPECT_EQ(app.failures[1].category, QStringLiteral("settings"));
}

TEST_F(AppSettingsTest, StoredRulesAreMergedWithTheBuiltInOnes)
{
    const QByteArray stored = R"([{"bundleIdentifier":"firefox","displayName":"Firefox","isEnabled":false}])";
    writeStored({{"hotkeyAppRules", stored}});
    Launch app;
    const QList<HotkeyAppRule> rules = app->hotkeyAppRules();
    EXPECT_EQ(rules.size(), HotkeyAppRule::defaultRules().size());
    EXPECT_EQ(rules.first().displayName, QStringLiteral("ChatGPT"));
    EXPECT_EQ(rules.last().displayName, QStringLiteral("WhatsApp"));
    const auto firefox = std::find_if(rules.begin(), rules.end(),
                                      [](const HotkeyAppRule& r) { return r.appId == "firefox"; });
    ASSERT_NE(firefox, rules.end());
    EXPECT_FALSE(firefox->isEnabled) << "the stored rule keeps its marks";
}

// --- Strict reads ---

struct StrictReadRow {
    const char* name;
    QVariant stored;
    std::optional<bool> asBool;
    std::optional<qint64> asInteger;
    std::optional<double> asDouble;
};

TEST(PreferenceSchema, ReadsOnlyValuesOfTheRightKind)
{
    const std::vector<StrictReadRow> rows = {
        {"true as text", v("true"), true, {}, {}},
        {"a typed bool", true, true, {}, {}},
        {"YES is not a bool", v("YES"), {}, {}, {}},
        {"a whole number", v("30"), {}, 30, 30.0},
        {"a whole number written with a decimal point", v("30.0"), {}, 30, 30.0},
        {"a fraction", v("0.5"), {}, {}, 0.5},
        {"a typed double", 2.25, {}, {}, 2.25},
        {"infinity", v("inf"), {}, {}, {}},
        {"text", v("thirty"), {}, {}, {}},
        {"empty text", v(""), {}, {}, {}},
        {"a list", QStringList{"1", "2"}, {}, {}, {}},
    };
    int n = 0;
    for (const StrictReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // As this process wrote it (typed), and as the next one reads it (text).
        const QString written = test::testTempDir() + QStringLiteral("/strict-%1.conf").arg(++n);
        const QString onDisk = written + QStringLiteral(".copy");
        QSettings settings(written, QSettings::IniFormat);
        settings.setValue("k", row.stored);
        settings.sync();
        ASSERT_TRUE(QFile::copy(written, onDisk));
        QSettings reread(onDisk, QSettings::IniFormat);
        for (const QSettings* s : {&settings, &reread}) {
            EXPECT_EQ(readStoredBool(*s, "k"), row.asBool);
            EXPECT_EQ(readStoredInteger(*s, "k"), row.asInteger);
            EXPECT_EQ(readStoredDouble(*s, "k"), row.asDouble);
        }
    }
}

TEST(PreferenceSchema, EveryPreferenceHasOneRowAndEveryClampedOneARange)
{
    QSet<QString> keys;
    for (const PreferenceSpec& spec : preferenceSchema()) {
        EXPECT_FALSE(keys.contains(spec.key)) << spec.key.toStdString();
        keys.insert(spec.key);
        EXPECT_EQ(spec.minimum.has_value(), spec.maximum.has_value());
        // Every row names a real property of AppSettings.
        EXPECT_GE(AppSettings::staticMetaObject.indexOfProperty(spec.key.toLatin1()), 0) << spec.key.toStdString();
    }
    EXPECT_EQ(keys.size(), 35);
}

} // namespace
