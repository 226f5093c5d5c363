// SPDX-License-Identifier: MIT
#pragma once

#include "capture/WhisperModel.h"
#include "core/MarkdownFormattingMode.h"
#include "core/RecognitionLanguage.h"

#include <QList>
#include <QWidget>

class QMenu;

namespace qrv {

class ContentView;
class PillButton;
class ProjectMenuClickArea;

// The bottom row of the main window: the record / project-dictation pill,
// the history button, the engine menu (where local models run), the format
// and language menus and the translation toggle. Menus are built when they
// open, in the interface language of that moment.
class OptionsBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsBar)
public:
    explicit OptionsBar(ContentView& view, QWidget* parent = nullptr);

    void refresh();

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

    PillButton* recordButton() const { return m_record; }
    PillButton* projectSegment() const { return m_projectSegment; }
    ProjectMenuClickArea* projectClickArea() const { return m_projectArea; }
    PillButton* historyButton() const { return m_history; }
    PillButton* engineButton() const { return m_engine; }
    PillButton* formatButton() const { return m_format; }
    PillButton* languageButton() const { return m_language; }
    PillButton* translationButton() const { return m_translation; }

private:
    void popUp(PillButton* button, void (OptionsBar::*build)(QMenu&));

    ContentView& m_view;
    PillButton* m_record;
    PillButton* m_projectSegment;
    ProjectMenuClickArea* m_projectArea;
    PillButton* m_history;
    PillButton* m_engine;
    PillButton* m_format;
    PillButton* m_language;
    PillButton* m_translation;
};

} // namespace qrv
