// SPDX-License-Identifier: MIT
#pragma once

#include "core/AppConfigSecretStore.h"
#include "core/HotkeyAppActivationMode.h"
#include "core/HotkeyAppRule.h"
#include "core/InterfaceLanguage.h"
#include "core/KeyCombo.h"
#include "core/MarkdownFormattingMode.h"
#include "core/RecognitionLanguage.h"
#include "core/SettingsFile.h"
#include "core/TranscriptionEngine.h"

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qrv {

// What AppSettings needs of the rest of the app, handed in by whoever creates
// the one instance (the app shell), so that the settings depend on no layer
// above them and tests can present other machines.
struct AppSettingsEnvironment {
    // The machine profile: whether local models run here, and the raw value
    // of the Whisper model recommended for it.
    bool supportsLocalModels = false;
    QString recommendedWhisperModel;
    // The interface language of a first launch and of a reset.
    InterfaceLanguage systemDefaultLanguage = systemDefaultInterfaceLanguage();
    // Trims the transcription history to a limit (runs queued on the main thread).
    std::function<void(int limit)> trimHistory;
    // Records failures on stored data; the diagnostics log when not given.
    StoredDataFailureRecorder recordFailure;
};

// The one preferences object of the app. Each persisted property lives in the
// settings file (AppPaths::openSettings()) under its own name; the table of
// keys, kinds, defaults and clamps is in PreferenceSchema. The load migrates
// older stored forms, clamps, and writes what it settles; afterwards the
// properties are the truth and every set is written through at once.
//
// A set emits `aboutToChange`, then the property's change signal, stores the
// value, then runs the property's follow-up (history trim, ...). Numeric
// properties are clamped on load and on every set: an out-of-range set is
// published as given, then again clamped, and only the clamped value stored.
//
// Main thread only, except microphoneGainForAudioThread().
class AppSettings final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppSettings)

    // Always true: the tray icon cannot be hidden (the app has no other way in).
    Q_PROPERTY(bool showInMenuBar READ showInMenuBar CONSTANT)
    Q_PROPERTY(bool alwaysOnTop READ alwaysOnTop WRITE setAlwaysOnTop NOTIFY alwaysOnTopChanged)
    Q_PROPERTY(qrv::InterfaceLanguage interfaceLanguage READ interfaceLanguage WRITE setInterfaceLanguage NOTIFY
                   interfaceLanguageChanged)
    Q_PROPERTY(
        bool translateToEnglish READ translateToEnglish WRITE setTranslateToEnglish NOTIFY translateToEnglishChanged)
    Q_PROPERTY(bool alwaysUseLocalTranslation READ alwaysUseLocalTranslation WRITE setAlwaysUseLocalTranslation NOTIFY
                   alwaysUseLocalTranslationChanged)
    Q_PROPERTY(bool autoCopyResult READ autoCopyResult WRITE setAutoCopyResult NOTIFY autoCopyResultChanged)
    Q_PROPERTY(bool autoPasteEnabled READ autoPasteEnabled WRITE setAutoPasteEnabled NOTIFY autoPasteEnabledChanged)
    Q_PROPERTY(bool clipboardInsertionEnabled READ clipboardInsertionEnabled WRITE setClipboardInsertionEnabled NOTIFY
                   clipboardInsertionEnabledChanged)
    Q_PROPERTY(qrv::HotkeyAppActivationMode hotkeyAppActivationMode READ hotkeyAppActivationMode WRITE
                   setHotkeyAppActivationMode NOTIFY hotkeyAppActivationModeChanged)
    Q_PROPERTY(QList<qrv::HotkeyAppRule> hotkeyAppRules READ hotkeyAppRules WRITE setHotkeyAppRules NOTIFY
                   hotkeyAppRulesChanged)
    Q_PROPERTY(qrv::KeyCombo toggleHotkey READ toggleHotkey WRITE setToggleHotkey NOTIFY toggleHotkeyChanged)
    Q_PROPERTY(qrv::KeyCombo projectFileHotkey READ projectFileHotkey WRITE setProjectFileHotkey NOTIFY
                   projectFileHotkeyChanged)
    Q_PROPERTY(qrv::KeyCombo clipboardInsertionHotkey READ clipboardInsertionHotkey WRITE setClipboardInsertionHotkey
                   NOTIFY clipboardInsertionHotkeyChanged)
    Q_PROPERTY(bool isCapturingHotkey READ isCapturingHotkey WRITE setIsCapturingHotkey NOTIFY isCapturingHotkeyChanged)
    Q_PROPERTY(bool isMainOnboardingActive READ isMainOnboardingActive WRITE setIsMainOnboardingActive NOTIFY
                   isMainOnboardingActiveChanged)
    Q_PROPERTY(
        bool showCorrectionCost READ showCorrectionCost WRITE setShowCorrectionCost NOTIFY showCorrectionCostChanged)
    Q_PROPERTY(bool autoAIFixAfterTranscription READ autoAIFixAfterTranscription WRITE setAutoAIFixAfterTranscription
                   NOTIFY autoAIFixAfterTranscriptionChanged)
    Q_PROPERTY(qrv::MarkdownFormattingMode markdownFormattingMode READ markdownFormattingMode WRITE
                   setMarkdownFormattingMode NOTIFY markdownFormattingModeChanged)
    Q_PROPERTY(double voiceInputSoundVolumeMultiplier READ voiceInputSoundVolumeMultiplier WRITE
                   setVoiceInputSoundVolumeMultiplier NOTIFY voiceInputSoundVolumeMultiplierChanged)
    Q_PROPERTY(bool insertionFeedbackSoundEnabled READ insertionFeedbackSoundEnabled WRITE
                   setInsertionFeedbackSoundEnabled NOTIFY insertionFeedbackSoundEnabledChanged)
    Q_PROPERTY(double insertionFeedbackSoundVolumeMultiplier READ insertionFeedbackSoundVolumeMultiplier WRITE
                   setInsertionFeedbackSoundVolumeMultiplier NOTIFY insertionFeedbackSoundVolumeMultiplierChanged)
    Q_PROPERTY(int toggleSilenceTimeoutSeconds READ toggleSilenceTimeoutSeconds WRITE setToggleSilenceTimeoutSeconds
                   NOTIFY toggleSilenceTimeoutSecondsChanged)
    Q_PROPERTY(double silenceThreshold READ silenceThreshold WRITE setSilenceThreshold NOTIFY silenceThresholdChanged)
    Q_PROPERTY(double microphoneGain READ microphoneGain WRITE setMicrophoneGain NOTIFY microphoneGainChanged)
    Q_PROPERTY(int transcriptionHistoryLimit READ transcriptionHistoryLimit WRITE setTranscriptionHistoryLimit NOTIFY
                   transcriptionHistoryLimitChanged)
    Q_PROPERTY(bool showExclusionNotifications READ showExclusionNotifications WRITE setShowExclusionNotifications
                   NOTIFY showExclusionNotificationsChanged)
    Q_PROPERTY(bool analyticsEnabled READ analyticsEnabled WRITE setAnalyticsEnabled NOTIFY analyticsEnabledChanged)
    Q_PROPERTY(qrv::TranscriptionEngine transcriptionEngine READ transcriptionEngine WRITE setTranscriptionEngine NOTIFY
                   transcriptionEngineChanged)
    Q_PROPERTY(qrv::RecognitionLanguage recognitionLanguage READ recognitionLanguage WRITE setRecognitionLanguage NOTIFY
                   recognitionLanguageChanged)
    Q_PROPERTY(std::optional<QString> selectedMicrophoneUID READ selectedMicrophoneUID WRITE setSelectedMicrophoneUID
                   NOTIFY selectedMicrophoneUIDChanged)
    Q_PROPERTY(QString whisperModel READ whisperModel WRITE setWhisperModel NOTIFY whisperModelChanged)
    Q_PROPERTY(QString enabledDictionaries READ enabledDictionaries WRITE setEnabledDictionaries NOTIFY
                   enabledDictionariesChanged)
    Q_PROPERTY(bool developerModeUnlocked READ developerModeUnlocked WRITE setDeveloperModeUnlocked NOTIFY
                   developerModeUnlockedChanged)
    Q_PROPERTY(bool developerModeEnabled READ developerModeEnabled WRITE setDeveloperModeEnabled NOTIFY
                   developerModeEnabledChanged)
    Q_PROPERTY(bool developerShowPinnedFilesPanel READ developerShowPinnedFilesPanel WRITE
                   setDeveloperShowPinnedFilesPanel NOTIFY developerShowPinnedFilesPanelChanged)
    Q_PROPERTY(bool hasSeenMainOnboarding READ hasSeenMainOnboarding WRITE setHasSeenMainOnboarding NOTIFY
                   hasSeenMainOnboardingChanged)
    Q_PROPERTY(bool hasSeenPermissionsOnboarding READ hasSeenPermissionsOnboarding WRITE setHasSeenPermissionsOnboarding
                   NOTIFY hasSeenPermissionsOnboardingChanged)

public:
    // Loads every preference (see the .cpp for the order).
    explicit AppSettings(AppSettingsEnvironment environment, QObject* parent = nullptr);
    ~AppSettings() override;

    // --- Properties ---
    bool showInMenuBar() const { return true; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    void setAlwaysOnTop(bool value);
    InterfaceLanguage interfaceLanguage() const { return m_interfaceLanguage; }
    void setInterfaceLanguage(InterfaceLanguage value);
    bool translateToEnglish() const { return m_translateToEnglish; }
    void setTranslateToEnglish(bool value);
    bool alwaysUseLocalTranslation() const { return m_alwaysUseLocalTranslation; }
    void setAlwaysUseLocalTranslation(bool value);
    bool autoCopyResult() const { return m_autoCopyResult; }
    void setAutoCopyResult(bool value);
    bool autoPasteEnabled() const { return m_autoPasteEnabled; }
    void setAutoPasteEnabled(bool value);
    bool clipboardInsertionEnabled() const { return m_clipboardInsertionEnabled; }
    void setClipboardInsertionEnabled(bool value);
    HotkeyAppActivationMode hotkeyAppActivationMode() const { return m_hotkeyAppActivationMode; }
    void setHotkeyAppActivationMode(HotkeyAppActivationMode value);
    QList<HotkeyAppRule> hotkeyAppRules() const { return m_hotkeyAppRules; }
    void setHotkeyAppRules(const QList<HotkeyAppRule>& value);
    KeyCombo toggleHotkey() const { return m_toggleHotkey; }
    void setToggleHotkey(const KeyCombo& value);
    KeyCombo projectFileHotkey() const { return m_projectFileHotkey; }
    void setProjectFileHotkey(const KeyCombo& value);
    KeyCombo clipboardInsertionHotkey() const { return m_clipboardInsertionHotkey; }
    void setClipboardInsertionHotkey(const KeyCombo& value);
    bool isCapturingHotkey() const { return m_isCapturingHotkey; }
    void setIsCapturingHotkey(bool value);
    bool isMainOnboardingActive() const { return m_isMainOnboardingActive; }
    void setIsMainOnboardingActive(bool value);
    bool showCorrectionCost() const { return m_showCorrectionCost; }
    void setShowCorrectionCost(bool value);
    bool autoAIFixAfterTranscription() const { return m_autoAIFixAfterTranscription; }
    void setAutoAIFixAfterTranscription(bool value);
    MarkdownFormattingMode markdownFormattingMode() const { return m_markdownFormattingMode; }
    void setMarkdownFormattingMode(MarkdownFormattingMode value);
    double voiceInputSoundVolumeMultiplier() const { return m_voiceInputSoundVolumeMultiplier; }
    void setVoiceInputSoundVolumeMultiplier(double value);
    bool insertionFeedbackSoundEnabled() const { return m_insertionFeedbackSoundEnabled; }
    void setInsertionFeedbackSoundEnabled(bool value);
    double insertionFeedbackSoundVolumeMultiplier() const { return m_insertionFeedbackSoundVolumeMultiplier; }
    void setInsertionFeedbackSoundVolumeMultiplier(double value);
    int toggleSilenceTimeoutSeconds() const { return m_toggleSilenceTimeoutSeconds; }
    void setToggleSilenceTimeoutSeconds(int value);
    double silenceThreshold() const { return m_silenceThreshold; }
    void setSilenceThreshold(double value);
    double microphoneGain() const { return m_microphoneGain; }
    void setMicrophoneGain(double value);
    // The gain for the audio thread: lock-free, never torn, never allocates.
    double microphoneGainForAudioThread() const { return m_microphoneGainForAudio.load(std::memory_order_relaxed); }
    int transcriptionHistoryLimit() const { return m_transcriptionHistoryLimit; }
    void setTranscriptionHistoryLimit(int value);
    bool showExclusionNotifications() const { return m_showExclusionNotifications; }
    void setShowExclusionNotifications(bool value);
    bool analyticsEnabled() const { return m_analyticsEnabled; }
    void setAnalyticsEnabled(bool value);
    TranscriptionEngine transcriptionEngine() const { return m_transcriptionEngine; }
    void setTranscriptionEngine(TranscriptionEngine value);
    RecognitionLanguage recognitionLanguage() const { return m_recognitionLanguage; }
    void setRecognitionLanguage(RecognitionLanguage value);
    std::optional<QString> selectedMicrophoneUID() const { return m_selectedMicrophoneUID; }
    // Nothing removes the key (the system default input).
    void setSelectedMicrophoneUID(const std::optional<QString>& value);
    QString whisperModel() const { return m_whisperModel; }
    void setWhisperModel(const QString& value);
    // Stored as given; read through enabledDictionaryIDs() for the canonical list.
    QString enabledDictionaries() const { return m_enabledDictionaries; }
    void setEnabledDictionaries(const QString& value);
    bool developerModeUnlocked() const { return m_developerModeUnlocked; }
    void setDeveloperModeUnlocked(bool value);
    bool developerModeEnabled() const { return m_developerModeEnabled; }
    void setDeveloperModeEnabled(bool value);
    bool developerShowPinnedFilesPanel() const { return m_developerShowPinnedFilesPanel; }
    void setDeveloperShowPinnedFilesPanel(bool value);
    // Whether the tour of the main window / the permissions window was seen.
    // Read from the settings file at every call (other holders of the file,
    // the setup window among them, write these keys too); a set is written
    // and synced at once. resetAll() clears them with the rest of the file.
    bool hasSeenMainOnboarding() const;
    void setHasSeenMainOnboarding(bool value);
    bool hasSeenPermissionsOnboarding() const;
    void setHasSeenPermissionsOnboarding(bool value);

    // --- Operations ---
    // Stores `hotkeyAppRules`; a failure is recorded, the stored rules stay.
    void saveHotkeyAppRules();

    // Reads a stored hotkey; data that do not decode are recorded and give
    // the default.
    KeyCombo loadKeyCombo(const QString& key, const KeyCombo& defaultValue);
    void saveKeyCombo(const KeyCombo& combo, const QString& key);
    // The stored rules merged with the built-in ones.
    QList<HotkeyAppRule> loadHotkeyAppRules();

    // The canonical form of a dictionary selection: known category ids (older
    // ids renamed), each once, in first-seen order, joined by ",".
    static QString normalizeDictionaryIDs(const QString& selection);
    // The enabled dictionary categories in stored order.
    QStringList enabledDictionaryIDs() const;
    void setDictionary(const QString& categoryId, bool enabled);

    // `automatic` resolves to the interface language; others stay.
    RecognitionLanguage effectiveLanguage(RecognitionLanguage language) const;
    // The style prompt of each engine for a language; nothing when blank.
    static std::optional<QString> localRecognitionPrompt(RecognitionLanguage language);
    static std::optional<QString> cloudRecognitionPrompt(RecognitionLanguage language);

    // A store of another part of the app that keeps data of its own (the key,
    // the login entry, history, recordings, projects...) and must forget it
    // on a factory reset. Reset participants run in the order they registered.
    void registerResetParticipant(QString name, std::function<void()> reset);
    // Factory reset: the stored preferences, then every registered store,
    // then every property back to its default and written.
    void resetAll();

    // The settings file.
    SettingsFile& store() { return *m_settings; }

signals:
    // Fires before any property takes a new value.
    void aboutToChange();

    void alwaysOnTopChanged(bool value);
    void interfaceLanguageChanged(qrv::InterfaceLanguage value);
    void translateToEnglishChanged(bool value);
    void alwaysUseLocalTranslationChanged(bool value);
    void autoCopyResultChanged(bool value);
    void autoPasteEnabledChanged(bool value);
    void clipboardInsertionEnabledChanged(bool value);
    void hotkeyAppActivationModeChanged(qrv::HotkeyAppActivationMode value);
    void hotkeyAppRulesChanged(const QList<qrv::HotkeyAppRule>& value);
    void toggleHotkeyChanged(const qrv::KeyCombo& value);
    void projectFileHotkeyChanged(const qrv::KeyCombo& value);
    void clipboardInsertionHotkeyChanged(const qrv::KeyCombo& value);
    void isCapturingHotkeyChanged(bool value);
    void isMainOnboardingActiveChanged(bool value);
    void showCorrectionCostChanged(bool value);
    void autoAIFixAfterTranscriptionChanged(bool value);
    void markdownFormattingModeChanged(qrv::MarkdownFormattingMode value);
    void voiceInputSoundVolumeMultiplierChanged(double value);
    void insertionFeedbackSoundEnabledChanged(bool value);
    void insertionFeedbackSoundVolumeMultiplierChanged(double value);
    void toggleSilenceTimeoutSecondsChanged(int value);
    void silenceThresholdChanged(double value);
    void microphoneGainChanged(double value);
    void transcriptionHistoryLimitChanged(int value);
    void showExclusionNotificationsChanged(bool value);
    void analyticsEnabledChanged(bool value);
    void transcriptionEngineChanged(qrv::TranscriptionEngine value);
    void recognitionLanguageChanged(qrv::RecognitionLanguage value);
    void selectedMicrophoneUIDChanged(const std::optional<QString>& value);
    void whisperModelChanged(const QString& value);
    void enabledDictionariesChanged(const QString& value);
    void developerModeUnlockedChanged(bool value);
    void developerModeEnabledChanged(bool value);
    void developerShowPinnedFilesPanelChanged(bool value);
    void hasSeenMainOnboardingChanged(bool value);
    void hasSeenPermissionsOnboardingChanged(bool value);

private:
    void load();
    void record(const QString& action, const ErrorInfo& error, const QMap<QString, QString>& context = {});
    TranscriptionEngine defaultEngine() const;

    // The common set: announce, publish, store, follow up.
    template <typename T, typename Signal>
    void publish(T& field, const T& value, Signal signal);
    void writeValue(const QString& key, const QVariant& value);
    bool readFlag(const QString& key) const;
    void writeFlag(const QString& key, bool value, void (AppSettings::*signal)(bool));
    void setClampedDouble(double& field, double value, const QString& key, void (AppSettings::*signal)(double));
    void setClampedInt(int& field, int value, const QString& key, void (AppSettings::*signal)(int));

    AppSettingsEnvironment m_environment;
    std::unique_ptr<SettingsFile> m_settings;
    std::vector<std::pair<QString, std::function<void()>>> m_resetParticipants;

    bool m_alwaysOnTop = false;
    InterfaceLanguage m_interfaceLanguage = InterfaceLanguage::english;
    bool m_translateToEnglish = false;
    bool m_alwaysUseLocalTranslation = false;
    bool m_autoCopyResult = false;
    bool m_autoPasteEnabled = true;
    bool m_clipboardInsertionEnabled = true;
    HotkeyAppActivationMode m_hotkeyAppActivationMode = HotkeyAppActivationMode::selectedOnly;
    QList<HotkeyAppRule> m_hotkeyAppRules;
    KeyCombo m_toggleHotkey;
    KeyCombo m_projectFileHotkey;
    KeyCombo m_clipboardInsertionHotkey;
    bool m_isCapturingHotkey = false;
    bool m_isMainOnboardingActive = false;
    bool m_showCorrectionCost = false;
    bool m_autoAIFixAfterTranscription = false;
    MarkdownFormattingMode m_markdownFormattingMode = MarkdownFormattingMode::markdownRich;
    double m_voiceInputSoundVolumeMultiplier = 1.0;
    bool m_insertionFeedbackSoundEnabled = true;
    double m_insertionFeedbackSoundVolumeMultiplier = 1.0;
    int m_toggleSilenceTimeoutSeconds = 30;
    double m_silenceThreshold = 0.012;
    double m_microphoneGain = 1.0;
    // The gain as the audio thread reads it: always within its range.
    std::atomic<double> m_microphoneGainForAudio{1.0};
    static_assert(std::atomic<double>::is_always_lock_free, "the audio thread reads the gain without a lock");
    int m_transcriptionHistoryLimit = 3;
    bool m_showExclusionNotifications = true;
    bool m_analyticsEnabled = true;
    TranscriptionEngine m_transcriptionEngine = TranscriptionEngine::openai;
    RecognitionLanguage m_recognitionLanguage = RecognitionLanguage::automatic;
    std::optional<QString> m_selectedMicrophoneUID;
    QString m_whisperModel;
    QString m_enabledDictionaries;
    bool m_developerModeUnlocked = false;
    bool m_developerModeEnabled = false;
    bool m_developerShowPinnedFilesPanel = false;
};

} // namespace qrv
