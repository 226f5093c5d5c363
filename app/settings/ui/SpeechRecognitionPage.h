// SPDX-License-Identifier: MIT
#pragma once

#include "capture/HardwareProfile.h"
#include "core/InterfaceLanguage.h"
#include "widgets/Confirmation.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qrv {

class AnalyticsService;
class AppSettings;
class DictionariesSection;
class HistorySection;
class TranslationModelStore;
class LocalWhisperService;
class OpenAIKeyEntry;
class OpenAIKeyStorage;
class ExclusionRulesSection;
class OpenAIKeySection;
class TranscriptionFilterStore;
class TranscriptionHistoryStore;
class WhisperModelStore;
class WhisperModelsSection;

// The speech-recognition page of the settings window, section by section:
// the OpenAI key, the local Whisper models, local translation with its
// models, the recognition language, the automatic AI fix and the markdown
// mode. Each section talks to its own store or service; the page keeps no
// state of its own beyond its widgets.
class SpeechRecognitionPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpeechRecognitionPage)

public:
    struct Parts {
        AppSettings& settings;
        OpenAIKeyStorage& openAIKey;
        OpenAIKeyEntry& keyEntry;
        WhisperModelStore& whisperModels;
        LocalWhisperService& whisperService;
        TranslationModelStore& translation;
        HardwareProfile profile;
        PresentConfirmation confirm;
        // The exclusion rules; null leaves their editor out.
        TranscriptionFilterStore* rules = nullptr;
        // The history section is shown when the history is given.
        TranscriptionHistoryStore* history = nullptr;
        AnalyticsService* analytics = nullptr;
        RunAfter runAfter = timerRunAfter();
    };

    SpeechRecognitionPage(Parts parts, InterfaceLanguage language, QWidget* parent = nullptr);

    OpenAIKeySection* keySection() const { return m_keySection; }
    WhisperModelsSection* modelsSection() const { return m_models; }
    QCheckBox* alwaysLocalTranslation() const { return m_alwaysLocal; }
    QComboBox* recognitionLanguage() const { return m_language; }
    QCheckBox* autoAIFix() const { return m_autoAIFix; }
    QWidget* needsKeyWarning() const { return m_needsKey; }
    QComboBox* markdownMode() const { return m_markdown; }
    ExclusionRulesSection* rulesSection() const { return m_rules; }
    QPushButton* translationAction(int index) const;
    QProgressBar* translationProgress(int index) const;
    QLabel* translationStatus() const { return m_translationStatus; }
    DictionariesSection* dictionaries() const { return m_dictionaries; }
    HistorySection* history() const { return m_history; }

signals:
    // The key section's help button: how to get an OpenAI key.
    void keyHelpRequested();

private:
    QWidget* translationSection();
    QWidget* recognitionLanguageSection();
    QWidget* aiCorrectionSection();
    QWidget* markdownSection();
    void refreshTranslation();
    void refreshAIFix();
    QString text(const char* key) const;

    Parts m_parts;
    InterfaceLanguage m_interfaceLanguage;
    OpenAIKeySection* m_keySection = nullptr;
    WhisperModelsSection* m_models = nullptr;
    QCheckBox* m_alwaysLocal = nullptr;
    QComboBox* m_language = nullptr;
    QCheckBox* m_autoAIFix = nullptr;
    QWidget* m_needsKey = nullptr;
    QComboBox* m_markdown = nullptr;
    struct TranslationRow {
        QWidget* mark = nullptr;
        QPushButton* action = nullptr;
        QWidget* notOnServer = nullptr;
        QProgressBar* progress = nullptr;
    };
    TranslationRow m_translationRows[2];
    QLabel* m_translationStatus = nullptr;
    ExclusionRulesSection* m_rules = nullptr;
    DictionariesSection* m_dictionaries = nullptr;
    HistorySection* m_history = nullptr;
};

} // namespace qrv
