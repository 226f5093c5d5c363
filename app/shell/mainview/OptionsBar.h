// SPDX-License-Identifier: MIT
#pragma once

#include "capture/WhisperModel.h"
#include "core/MarkdownFormattingMode.h"
#include "core/RecognitionLanguage.h"

#include <QList>
#include <QWidget>

class QMenu;

namespace qrv {

class AnimatedFlag;
class AppSettings;
class DictationCoordinator;
class LocalModelCatalog;
class PillButton;
class ProjectMenuClickArea;

// The bottom row of the main window: the record / project-dictation pill,
// the history button, the engine menu (where local models run), the format
// and language menus and the translation toggle. Menus are built when they
// open, in the interface language of that moment. The menus and the
// translation toggle change the settings directly; what belongs to the main
// window (recording, history, settings window) is asked for with a signal.
class OptionsBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsBar)
public:
    // The engine menu lists the installed models of `localModels` and is
    // shown only where local models run.
    OptionsBar(AppSettings& settings, DictationCoordinator& coordinator, const LocalModelCatalog& localModels,
               bool supportsLocalModels, QWidget* parent = nullptr);

    void refresh();

    // Whether the project segment's menu is held open (drawn pressed).
    bool isProjectMenuPressed() const { return m_isProjectMenuPressed; }

    // Whether recording cannot start now (not while recording).
    bool isRecordingUnavailable() const;
    QString recordButtonHelp() const;

    // Menu contents and the actions of their items.
    void buildEngineMenu(QMenu& menu);
    void buildFormatMenu(QMenu& menu);
    void buildLanguageMenu(QMenu& menu);
    QList<WhisperModel> installedWhisperModels() const;
    WhisperModel selectedModel() const;
    void selectCloudEngine();
    void selectLocalEngine();
    void selectLocalModel(WhisperModel model);
    void openSpeechRecognitionSettings();
    void setFormattingMode(MarkdownFormattingMode mode);
    void setRecognitionLanguage(RecognitionLanguage language);
    void toggleTranslation();

    static QString languageLabel(RecognitionLanguage language);
    // The localisation key of a recognition language's full name.
    static const char* recognitionLanguageKey(RecognitionLanguage language);

    PillButton* recordButton() const { return m_record; }
    PillButton* projectSegment() const { return m_projectSegment; }
    // The record segment's colours: 0 idle, 1 recording; a change of the
    // dictation state cross-fades them with an ease-in-out over 0.2 s.
    static constexpr int kSegmentSwitchMilliseconds = 200;
    const AnimatedFlag& recordingLook() const { return *m_recordingLook; }
    ProjectMenuClickArea* projectClickArea() const { return m_projectArea; }
    PillButton* historyButton() const { return m_history; }
    PillButton* engineButton() const { return m_engine; }
    PillButton* formatButton() const { return m_format; }
    PillButton* languageButton() const { return m_language; }
    PillButton* translationButton() const { return m_translation; }

signals:
    void recordToggleRequested();
    void projectFileDictationRequested();
    void historyToggleRequested();
    // A local model was chosen in the engine menu (after it was stored as
    // the selected model, before the engine switches to local).
    void localModelChosen(const QString& modelId);
    void speechRecognitionSettingsRequested();

private:
    void popUp(PillButton* button, void (OptionsBar::*build)(QMenu&));
    void setProjectMenuPressed(bool pressed);
    QString text(const char* key) const;

    AppSettings& m_settings;
    DictationCoordinator& m_coordinator;
    const LocalModelCatalog& m_localModels;
    bool m_supportsLocalModels;
    bool m_isProjectMenuPressed = false;
    PillButton* m_record;
    PillButton* m_projectSegment;
    AnimatedFlag* m_recordingLook;
    ProjectMenuClickArea* m_projectArea;
    PillButton* m_history;
    PillButton* m_engine;
    PillButton* m_format;
    PillButton* m_language;
    PillButton* m_translation;
};

} // namespace qrv
