// SPDX-License-Identifier: MIT
#include "core/AppSettings.h"

#include "core/AppPaths.h"
#include "core/CoreLog.h"
#include "core/DiagnosticLog.h"
#include "core/DictionaryCategoryIds.h"
#include "core/GraphemeText.h"
#include "core/PreferenceSchema.h"

#include <QTimer>

#include <cmath>

namespace qrv {

namespace {

const QString kSettingsCategory = QStringLiteral("settings");

// Keys of older versions and of one-shot steps; never properties.
const QString kLegacyHotkeyMode = QStringLiteral("hotkeyMode");
const QString kLegacyPushToTalkKey = QStringLiteral("pushToTalkKey");
const QString kLegacyMarkdownEnabled = QStringLiteral("markdownFormattingEnabled");
const QString kLegacyEnabledPresets = QStringLiteral("enabledPresets");
const QString kDidApplyAutoPasteDefault = QStringLiteral("didApplyAutoPasteEnabledDefault");
// Where stored per-application rules that did not read are kept, as found.
const QString kHotkeyAppRulesUnreadable = QStringLiteral("hotkeyAppRulesUnreadable");

// The dictionary categories, and the ids older versions used for four of them.
std::optional<QString> stylePrompt(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return leftGraphemes(trimmed, 800);
}

const QString kRussianLocalPrompt = QStringLiteral(
    "Привет! Как дела? Он сказал: «Сделаем это сегодня — пока есть время».");

} // namespace

AppSettings::AppSettings(AppSettingsEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_settings(AppPaths::openSettings())
{
    if (!m_environment.recordFailure) {
        m_environment.recordFailure = [](const StoredDataFailure& failure) {
            DiagnosticLog::recordError(failure.category, failure.action, failure.path, failure.error, failure.context);
        };
    }
    load();
}

AppSettings::~AppSettings()
{
    m_settings->commit();
}

void AppSettings::record(const QString& action, const ErrorInfo& error, const QMap<QString, QString>& context)
{
    qCWarning(lcCore) << action << error.description;
    if (m_environment.recordFailure)
        m_environment.recordFailure({kSettingsCategory, action, std::nullopt, error, context});
}

TranscriptionEngine AppSettings::defaultEngine() const
{
    return m_environment.supportsLocalModels ? TranscriptionEngine::local : TranscriptionEngine::openai;
}

// The load settles every property in this order; the comments name what
// each step migrates. Nothing here fails: unreadable values count as absent.
void AppSettings::load()
{
    QSettings& s = *m_settings;
    auto boolOf = [this](const QString& key) { return readFlag(key); };
    auto doubleOf = [&](const QString& key) {
        const PreferenceSpec& spec = preferenceSpec(key);
        return clampToRange(spec, readStoredDouble(s, key).value_or(spec.defaultValue.toDouble()));
    };
    auto intOf = [&](const QString& key) {
        const PreferenceSpec& spec = preferenceSpec(key);
        const std::optional<qint64> stored = readStoredInteger(s, key);
        const double value = stored ? static_cast<double>(*stored) : spec.defaultValue.toDouble();
        return static_cast<int>(clampToRange(spec, value));
    };

    // The tray icon is always shown; older versions could store false.
    s.setValue(QStringLiteral("showInMenuBar"), true);

    // Keys that receive their default when absent.
    for (const PreferenceSpec& spec : preferenceSchema()) {
        if (spec.atLoad == LoadWrite::DefaultIfAbsent && spec.defaultValue.isValid() && !s.contains(spec.key))
            s.setValue(spec.key, spec.defaultValue);
    }

    m_alwaysOnTop = boolOf(QStringLiteral("alwaysOnTop"));

    const QString languageCode = readStoredString(s, QStringLiteral("interfaceLanguage"))
                                     .value_or(rawValue(m_environment.systemDefaultLanguage));
    m_interfaceLanguage = interfaceLanguageFromRawValue(languageCode).value_or(InterfaceLanguage::english);

    m_translateToEnglish = boolOf(QStringLiteral("translateToEnglish"));
    m_alwaysUseLocalTranslation = boolOf(QStringLiteral("alwaysUseLocalTranslation"));
    m_autoCopyResult = boolOf(QStringLiteral("autoCopyResult"));

    // Auto-paste is switched on once for everyone (older versions stored off
    // by default); afterwards the user's choice stands.
    if (!readStoredBool(s, kDidApplyAutoPasteDefault).value_or(false)) {
        s.setValue(QStringLiteral("autoPasteEnabled"), true);
        s.setValue(kDidApplyAutoPasteDefault, true);
    } else if (!s.contains(QStringLiteral("autoPasteEnabled"))) {
        s.setValue(QStringLiteral("autoPasteEnabled"), true);
    }
    m_autoPasteEnabled = boolOf(QStringLiteral("autoPasteEnabled"));

    m_clipboardInsertionEnabled = boolOf(QStringLiteral("clipboardInsertionEnabled"));

    m_hotkeyAppActivationMode = readStoredString(s, QStringLiteral("hotkeyAppActivationMode"))
                                        == QStringLiteral("allExceptSelected")
                                    ? HotkeyAppActivationMode::allExceptSelected
                                    : HotkeyAppActivationMode::selectedOnly;

    m_hotkeyAppRules = loadHotkeyAppRules();

    // The push-to-talk hotkey of older versions becomes the toggle hotkey.
    if (readStoredString(s, kLegacyHotkeyMode) == QStringLiteral("pushToTalk")) {
        m_toggleHotkey = loadKeyCombo(kLegacyPushToTalkKey, KeyCombo::defaultToggleHotkey());
        saveKeyCombo(m_toggleHotkey, QStringLiteral("toggleHotkey"));
        s.setValue(kLegacyHotkeyMode, QStringLiteral("migratedToToggle"));
    } else {
        m_toggleHotkey = loadKeyCombo(QStringLiteral("toggleHotkey"), KeyCombo::defaultToggleHotkey());
    }

    // Two older defaults of the project-file hotkey give way to the current
    // one; they are told by their stored name, before it is refreshed.
    bool replaceProjectFileHotkey = false;
    {
        const KeyCombo fallback = KeyCombo::defaultProjectFileHotkey();
        m_projectFileHotkey = loadKeyCombo(QStringLiteral("projectFileHotkey"), fallback);
        if (const auto data = readStoredData(s, QStringLiteral("projectFileHotkey"))) {
            if (const auto stored = KeyCombo::fromJson(*data)) {
                const bool oldShape = stored->keyCode == -1 && stored->modifiers == 0x180000;
                const bool firstForm = stored->displayName == QLatin1String("Cmd+Option")
                                       && !stored->modifierKeyCodes.has_value();
                const bool secondForm = stored->displayName == QLatin1String("Right Option+Right Command")
                                        && stored->modifierKeyCodes == QList<qint64>{54, 61};
                if (oldShape && (firstForm || secondForm)) {
                    m_projectFileHotkey = fallback;
                    replaceProjectFileHotkey = true;
                }
            }
        }
    }

    m_clipboardInsertionHotkey = loadKeyCombo(QStringLiteral("clipboardInsertionHotkey"),
                                              KeyCombo::defaultClipboardInsertionHotkey());

    m_showCorrectionCost = boolOf(QStringLiteral("showCorrectionCost"));
    m_autoAIFixAfterTranscription = boolOf(QStringLiteral("autoAIFixAfterTranscription"));

    // The markdown switch of older versions becomes the formatting mode.
    if (const auto mode = markdownFormattingModeFromRawValue(
            readStoredString(s, QStringLiteral("markdownFormattingMode")).value_or(QString()))) {
        m_markdownFormattingMode = *mode;
    } else {
        const std::optional<bool> legacy = readStoredBool(s, kLegacyMarkdownEnabled);
        m_markdownFormattingMode = legacy.value_or(true) ? MarkdownFormattingMode::markdownRich
                                                         : MarkdownFormattingMode::plain;
        s.setValue(QStringLiteral("markdownFormattingMode"), rawValue(m_markdownFormattingMode));
    }

    m_voiceInputSoundVolumeMultiplier = doubleOf(QStringLiteral("voiceInputSoundVolumeMultiplier"));
    m_insertionFeedbackSoundEnabled = boolOf(QStringLiteral("insertionFeedbackSoundEnabled"));
    m_insertionFeedbackSoundVolumeMultiplier = doubleOf(QStringLiteral("insertionFeedbackSoundVolumeMultiplier"));

    m_toggleSilenceTimeoutSeconds = intOf(QStringLiteral("toggleSilenceTimeoutSeconds"));
    m_silenceThreshold = doubleOf(QStringLiteral("silenceThreshold"));
    m_microphoneGain = doubleOf(QStringLiteral("microphoneGain"));
    m_microphoneGainForAudio.store(m_microphoneGain);
    m_transcriptionHistoryLimit = intOf(QStringLiteral("transcriptionHistoryLimit"));

    m_showExclusionNotifications = boolOf(QStringLiteral("showExclusionNotifications"));
    m_analyticsEnabled = boolOf(QStringLiteral("analyticsEnabled"));

    // A machine that cannot run local models always uses the cloud.
    m_transcriptionEngine = transcriptionEngineFromRawValue(
                                readStoredString(s, QStringLiteral("transcriptionEngine")).value_or(QString()))
                                .value_or(defaultEngine());
    if (!m_environment.supportsLocalModels)
        m_transcriptionEngine = TranscriptionEngine::openai;
    s.setValue(QStringLiteral("transcriptionEngine"), rawValue(m_transcriptionEngine));

    m_recognitionLanguage = recognitionLanguageFromRawValue(
                                readStoredString(s, QStringLiteral("recognitionLanguage")).value_or(QString()))
                                .value_or(RecognitionLanguage::automatic);

    m_selectedMicrophoneUID = readStoredString(s, QStringLiteral("selectedMicrophoneUID"));

    m_whisperModel =
        readStoredString(s, QStringLiteral("whisperModel")).value_or(m_environment.recommendedWhisperModel);

    m_enabledDictionaries = normalizeDictionaryIDs(
        readStoredString(s, QStringLiteral("enabledDictionaries"))
            .value_or(readStoredString(s, kLegacyEnabledPresets).value_or(QString())));

    m_developerModeUnlocked = boolOf(QStringLiteral("developerModeUnlocked"));
    m_developerModeEnabled = boolOf(QStringLiteral("developerModeEnabled"));
    m_developerShowPinnedFilesPanel = boolOf(QStringLiteral("developerShowPinnedFilesPanel"));

    if (replaceProjectFileHotkey)
        saveKeyCombo(m_projectFileHotkey, QStringLiteral("projectFileHotkey"));
    // The rules are written only when the settled list differs from what is
    // stored (a value that did not read is kept aside first, see below).
    const QByteArray settledRules = HotkeyAppRule::encodeList(m_hotkeyAppRules);
    if (readStoredData(s, QStringLiteral("hotkeyAppRules")) != settledRules)
        saveHotkeyAppRules();
    m_settings->commit(QStringLiteral("settings.load"));
}

// --- Hotkeys and rules in the settings file ---

KeyCombo AppSettings::loadKeyCombo(const QString& key, const KeyCombo& defaultValue)
{
    const std::optional<QByteArray> data = readStoredData(*m_settings, key);
    if (!data)
        return defaultValue;
    DecodingError error;
    const std::optional<KeyCombo> combo = KeyCombo::fromJson(*data, &error);
    if (!combo) {
        record(QStringLiteral("settings.hotkey.load"), error.toErrorInfo(),
               {{QStringLiteral("key"), key}, {QStringLiteral("byteCount"), QString::number(data->size())}});
        return defaultValue;
    }
    return combo->refreshingDisplayName();
}

void AppSettings::saveKeyCombo(const KeyCombo& combo, const QString& key)
{
    writeValue(key, combo.toJson());
}

QList<HotkeyAppRule> AppSettings::loadHotkeyAppRules()
{
    const std::optional<QByteArray> data = readStoredData(*m_settings, QStringLiteral("hotkeyAppRules"));
    if (!data)
        return HotkeyAppRule::defaultRules();
    DecodingError error;
    QList<DecodingError> skipped;
    const std::optional<QList<HotkeyAppRule>> rules = HotkeyAppRule::decodeList(*data, &error, &skipped);
    auto recordLoadFailure = [&](const DecodingError& e) {
        record(QStringLiteral("settings.hotkey_app_rules.load"), e.toErrorInfo(),
               {{QStringLiteral("byteCount"), QString::number(data->size())},
                {QStringLiteral("keptAs"), kHotkeyAppRulesUnreadable}});
    };
    // The stored value as found is kept aside before anything replaces it.
    auto keepAside = [&] {
        if (readStoredData(*m_settings, kHotkeyAppRulesUnreadable) != data)
            m_settings->setValue(kHotkeyAppRulesUnreadable, *data);
    };
    if (!rules) {
        keepAside();
        recordLoadFailure(error);
        return HotkeyAppRule::defaultRules();
    }
    // One bad rule is recorded and left out; the others stay.
    if (!skipped.isEmpty())
        keepAside();
    for (const DecodingError& e : skipped)
        recordLoadFailure(e);
    if (rules->isEmpty())
        return HotkeyAppRule::defaultRules();
    return HotkeyAppRule::merge(*rules, HotkeyAppRule::defaultRules());
}

void AppSettings::saveHotkeyAppRules()
{
    writeValue(QStringLiteral("hotkeyAppRules"), HotkeyAppRule::encodeList(m_hotkeyAppRules));
}

// --- Setting a property ---

void AppSettings::writeValue(const QString& key, const QVariant& value)
{
    if (value.isValid())
        m_settings->setValue(key, value);
    else
        m_settings->remove(key);
}

template <typename T, typename Signal>
void AppSettings::publish(T& field, const T& value, Signal signal)
{
    emit aboutToChange();
    field = value;
    emit(this->*signal)(field);
}

#define QRV_SIMPLE_SETTER(Name, Type, field, key, stored)                                                              \
    void AppSettings::set##Name(Type value)                                                                            \
    {                                                                                                                  \
        publish(field, value, &AppSettings::key##Changed);                                                             \
        writeValue(QStringLiteral(#key), stored);                                                                      \
    }

QRV_SIMPLE_SETTER(AlwaysOnTop, bool, m_alwaysOnTop, alwaysOnTop, value)
QRV_SIMPLE_SETTER(InterfaceLanguage, InterfaceLanguage, m_interfaceLanguage, interfaceLanguage, rawValue(value))
QRV_SIMPLE_SETTER(TranslateToEnglish, bool, m_translateToEnglish, translateToEnglish, value)
QRV_SIMPLE_SETTER(AlwaysUseLocalTranslation, bool, m_alwaysUseLocalTranslation, alwaysUseLocalTranslation, value)
QRV_SIMPLE_SETTER(AutoCopyResult, bool, m_autoCopyResult, autoCopyResult, value)
QRV_SIMPLE_SETTER(AutoPasteEnabled, bool, m_autoPasteEnabled, autoPasteEnabled, value)
QRV_SIMPLE_SETTER(ClipboardInsertionEnabled, bool, m_clipboardInsertionEnabled, clipboardInsertionEnabled, value)
QRV_SIMPLE_SETTER(HotkeyAppActivationMode, HotkeyAppActivationMode, m_hotkeyAppActivationMode, hotkeyAppActivationMode,
                  rawValue(value))
QRV_SIMPLE_SETTER(ShowCorrectionCost, bool, m_showCorrectionCost, showCorrectionCost, value)
QRV_SIMPLE_SETTER(AutoAIFixAfterTranscription, bool, m_autoAIFixAfterTranscription, autoAIFixAfterTranscription, value)
QRV_SIMPLE_SETTER(MarkdownFormattingMode, MarkdownFormattingMode, m_markdownFormattingMode, markdownFormattingMode,
                  rawValue(value))
QRV_SIMPLE_SETTER(VoiceInputSoundVolumeMultiplier, double, m_voiceInputSoundVolumeMultiplier,
                  voiceInputSoundVolumeMultiplier, value)
QRV_SIMPLE_SETTER(InsertionFeedbackSoundEnabled, bool, m_insertionFeedbackSoundEnabled, insertionFeedbackSoundEnabled,
                  value)
QRV_SIMPLE_SETTER(InsertionFeedbackSoundVolumeMultiplier, double, m_insertionFeedbackSoundVolumeMultiplier,
                  insertionFeedbackSoundVolumeMultiplier, value)
QRV_SIMPLE_SETTER(ShowExclusionNotifications, bool, m_showExclusionNotifications, showExclusionNotifications, value)
QRV_SIMPLE_SETTER(AnalyticsEnabled, bool, m_analyticsEnabled, analyticsEnabled, value)
QRV_SIMPLE_SETTER(TranscriptionEngine, TranscriptionEngine, m_transcriptionEngine, transcriptionEngine, rawValue(value))
QRV_SIMPLE_SETTER(RecognitionLanguage, RecognitionLanguage, m_recognitionLanguage, recognitionLanguage, rawValue(value))
QRV_SIMPLE_SETTER(SelectedMicrophoneUID, const std::optional<QString>&, m_selectedMicrophoneUID, selectedMicrophoneUID,
                  value ? QVariant(*value) : QVariant())
QRV_SIMPLE_SETTER(WhisperModel, const QString&, m_whisperModel, whisperModel, value)
QRV_SIMPLE_SETTER(EnabledDictionaries, const QString&, m_enabledDictionaries, enabledDictionaries, value)
QRV_SIMPLE_SETTER(DeveloperModeUnlocked, bool, m_developerModeUnlocked, developerModeUnlocked, value)
QRV_SIMPLE_SETTER(DeveloperModeEnabled, bool, m_developerModeEnabled, developerModeEnabled, value)
QRV_SIMPLE_SETTER(DeveloperShowPinnedFilesPanel, bool, m_developerShowPinnedFilesPanel, developerShowPinnedFilesPanel,
                  value)
QRV_SIMPLE_SETTER(ToggleHotkey, const KeyCombo&, m_toggleHotkey, toggleHotkey, value.toJson())
QRV_SIMPLE_SETTER(ProjectFileHotkey, const KeyCombo&, m_projectFileHotkey, projectFileHotkey, value.toJson())
QRV_SIMPLE_SETTER(ClipboardInsertionHotkey, const KeyCombo&, m_clipboardInsertionHotkey, clipboardInsertionHotkey,
                  value.toJson())
QRV_SIMPLE_SETTER(HotkeyAppRules, const QList<HotkeyAppRule>&, m_hotkeyAppRules, hotkeyAppRules,
                  HotkeyAppRule::encodeList(value))

#undef QRV_SIMPLE_SETTER

void AppSettings::setIsCapturingHotkey(bool value)
{
    publish(m_isCapturingHotkey, value, &AppSettings::isCapturingHotkeyChanged);
}

void AppSettings::setIsMainOnboardingActive(bool value)
{
    publish(m_isMainOnboardingActive, value, &AppSettings::isMainOnboardingActiveChanged);
}

bool AppSettings::readFlag(const QString& key) const
{
    return readStoredBool(*m_settings, key).value_or(preferenceSpec(key).defaultValue.toBool());
}

void AppSettings::writeFlag(const QString& key, bool value, void (AppSettings::*signal)(bool))
{
    emit aboutToChange();
    // Stored first, so that whoever the signal reaches reads the new value.
    m_settings->setValue(key, value);
    m_settings->sync();
    emit(this->*signal)(value);
}

bool AppSettings::hasSeenMainOnboarding() const
{
    return readFlag(QStringLiteral("hasSeenMainOnboarding"));
}

void AppSettings::setHasSeenMainOnboarding(bool value)
{
    writeFlag(QStringLiteral("hasSeenMainOnboarding"), value, &AppSettings::hasSeenMainOnboardingChanged);
}

bool AppSettings::hasSeenPermissionsOnboarding() const
{
    return readFlag(QStringLiteral("hasSeenPermissionsOnboarding"));
}

void AppSettings::setHasSeenPermissionsOnboarding(bool value)
{
    writeFlag(QStringLiteral("hasSeenPermissionsOnboarding"), value, &AppSettings::hasSeenPermissionsOnboardingChanged);
}

void AppSettings::setClampedDouble(double& field, double value, const QString& key, void (AppSettings::*signal)(double))
{
    // Nothing produces NaN; if something does, it is neither published nor stored.
    if (std::isnan(value))
        return;
    const double clamped = clampToRange(preferenceSpec(key), value);
    publish(field, value, signal);
    if (clamped != value)
        publish(field, clamped, signal);
    writeValue(key, clamped);
}

void AppSettings::setClampedInt(int& field, int value, const QString& key, void (AppSettings::*signal)(int))
{
    const int clamped = static_cast<int>(clampToRange(preferenceSpec(key), value));
    publish(field, value, signal);
    if (clamped != value)
        publish(field, clamped, signal);
    writeValue(key, clamped);
}

void AppSettings::setToggleSilenceTimeoutSeconds(int value)
{
    setClampedInt(m_toggleSilenceTimeoutSeconds, value, QStringLiteral("toggleSilenceTimeoutSeconds"),
                  &AppSettings::toggleSilenceTimeoutSecondsChanged);
}

void AppSettings::setSilenceThreshold(double value)
{
    setClampedDouble(m_silenceThreshold, value, QStringLiteral("silenceThreshold"),
                     &AppSettings::silenceThresholdChanged);
}

void AppSettings::setMicrophoneGain(double value)
{
    const QString key = QStringLiteral("microphoneGain");
    // The audio thread only ever sees the clamped value.
    if (!std::isnan(value))
        m_microphoneGainForAudio.store(clampToRange(preferenceSpec(key), value), std::memory_order_relaxed);
    setClampedDouble(m_microphoneGain, value, key, &AppSettings::microphoneGainChanged);
}

void AppSettings::setTranscriptionHistoryLimit(int value)
{
    setClampedInt(m_transcriptionHistoryLimit, value, QStringLiteral("transcriptionHistoryLimit"),
                  &AppSettings::transcriptionHistoryLimitChanged);
    // The history is trimmed later, to the limit in force by then.
    QTimer::singleShot(0, this, [this] {
        if (m_environment.trimHistory)
            m_environment.trimHistory(m_transcriptionHistoryLimit);
    });
}

// --- Dictionaries, languages, prompts ---

QString AppSettings::normalizeDictionaryIDs(const QString& selection)
{
    QStringList kept;
    for (const QString& piece : selection.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = canonicalDictionaryCategoryId(piece.trimmed());
        if (dictionaryCategoryIds().contains(id) && !kept.contains(id))
            kept << id;
    }
    return kept.join(QLatin1Char(','));
}

QStringList AppSettings::enabledDictionaryIDs() const
{
    return normalizeDictionaryIDs(m_enabledDictionaries).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void AppSettings::setDictionary(const QString& categoryId, bool enabled)
{
    const QString id = canonicalDictionaryCategoryId(categoryId);
    QStringList ids = enabledDictionaryIDs();
    if (enabled) {
        if (ids.contains(id))
            return;
        ids << id;
    } else {
        ids.removeAll(id);
    }
    setEnabledDictionaries(ids.join(QLatin1Char(',')));
}

RecognitionLanguage AppSettings::effectiveLanguage(RecognitionLanguage language) const
{
    if (language != RecognitionLanguage::automatic)
        return language;
    switch (m_interfaceLanguage) {
    case InterfaceLanguage::russian:
        return RecognitionLanguage::russian;
    case InterfaceLanguage::ukrainian:
        return RecognitionLanguage::ukrainian;
    case InterfaceLanguage::english:
        break;
    }
    return RecognitionLanguage::english;
}

std::optional<QString> AppSettings::localRecognitionPrompt(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
    case RecognitionLanguage::automatic:
        return stylePrompt(kRussianLocalPrompt);
    case RecognitionLanguage::english:
        return stylePrompt(
            QStringLiteral("Hello! How are you? He said: \"Let's do this today — while we have time.\"."));
    case RecognitionLanguage::ukrainian:
        return stylePrompt(QStringLiteral("Привіт! Як справи? Він сказав: \"Зробимо це сьогодні — поки є час\"."));
    }
    return std::nullopt;
}

std::optional<QString> AppSettings::cloudRecognitionPrompt(RecognitionLanguage language)
{
    switch (language) {
    case RecognitionLanguage::russian:
        return stylePrompt(QStringLiteral("Привет! Как дела? Он сказал: «Сделаем это сегодня — пока есть время». "
                                          "Конечно, не всё так просто; нужно учесть погоду."));
    case RecognitionLanguage::english:
        return stylePrompt(QStringLiteral("Hello! How are you? He said: \"Let's do this today — while we have time.\" "
                                          "Of course, it's not that simple; we need to consider the weather."));
    case RecognitionLanguage::ukrainian:
        return stylePrompt(QStringLiteral("Привіт! Як справи? Він сказав: \"Зробимо це сьогодні — поки є час\". "
                                          "Звісно, не все так просто; потрібно врахувати погоду."));
    case RecognitionLanguage::automatic:
        return stylePrompt(
            QStringLiteral("Привет! Как дела? Він сказав: \"Зробимо це сьогодні\". Hello! How are you?"));
    }
    return std::nullopt;
}

// --- Factory reset ---

void AppSettings::registerResetParticipant(QString name, std::function<void()> reset)
{
    m_resetParticipants.emplace_back(std::move(name), std::move(reset));
}

void AppSettings::resetAll()
{
    // Every stored key of the app, those of other parts too.
    m_settings->clear();
    m_settings->sync();
    // The stores that keep their data in memory (and files beside it) forget
    // it too, so nothing comes back at their next save and no recording is
    // left without its history entry.
    for (const auto& [name, reset] : m_resetParticipants) {
        qCInfo(lcCore) << "resetting" << name;
        reset();
    }

    setAlwaysOnTop(false);
    setInterfaceLanguage(m_environment.systemDefaultLanguage);
    setTranslateToEnglish(false);
    setAlwaysUseLocalTranslation(false);
    setAutoCopyResult(false);
    setAutoPasteEnabled(true);
    setClipboardInsertionEnabled(true);
    setHotkeyAppActivationMode(HotkeyAppActivationMode::selectedOnly);
    setHotkeyAppRules(loadHotkeyAppRules());
    setToggleHotkey(KeyCombo::defaultToggleHotkey());
    setProjectFileHotkey(KeyCombo::defaultProjectFileHotkey());
    setClipboardInsertionHotkey(KeyCombo::defaultClipboardInsertionHotkey());
    setIsCapturingHotkey(false);
    setShowCorrectionCost(false);
    setAutoAIFixAfterTranscription(false);
    setMarkdownFormattingMode(MarkdownFormattingMode::markdownRich);
    setVoiceInputSoundVolumeMultiplier(1.0);
    setInsertionFeedbackSoundEnabled(true);
    setInsertionFeedbackSoundVolumeMultiplier(1.0);
    setToggleSilenceTimeoutSeconds(30);
    setSilenceThreshold(0.012);
    setMicrophoneGain(1.0);
    setTranscriptionHistoryLimit(3);
    setShowExclusionNotifications(true);
    setAnalyticsEnabled(true);
    setTranscriptionEngine(defaultEngine());
    setRecognitionLanguage(RecognitionLanguage::automatic);
    setSelectedMicrophoneUID(std::nullopt);
    setWhisperModel(m_environment.recommendedWhisperModel);
    setEnabledDictionaries(QString());
    setDeveloperModeUnlocked(false);
    setDeveloperModeEnabled(false);
    setDeveloperShowPinnedFilesPanel(false);
    m_settings->setValue(QStringLiteral("showInMenuBar"), true);

    m_settings->setValue(kDidApplyAutoPasteDefault, true);
    m_settings->sync();
}

} // namespace qrv

#include "moc_AppSettings.cpp"
