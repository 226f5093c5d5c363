// SPDX-License-Identifier: MIT
#pragma once

#include "dictation/InsertionFeedbackEvent.h"
#include "projects/PinnedProjectFile.h"

#include <QObject>

#include <optional>

namespace qrv {

class AppSettings;
class QuickInsertPanel;
class RecordingInsertions;
class SoundPlayer;
class TranscriptionState;

// What the user inserts while a dictation records, as the coordinator takes
// it: a clipboard snippet or a project file is taken only while the
// dictation records (a file only in a project-file dictation), the
// quick-insert panel offers the project's files, and each insertion is
// confirmed by its sound and the feedback bubble (insertionFeedbackEvent()).
// The markers themselves are RecordingInsertions'.
//
// Main thread only. The settings, the coordinator's state, the insertions,
// the panel and the sound player outlive it.
class InsertionsDuringRecording final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsertionsDuringRecording)
public:
    // `sounds` and `panel` may be null: no sound is played, no file list is
    // shown.
    InsertionsDuringRecording(const AppSettings& settings, const TranscriptionState& state,
                              RecordingInsertions& insertions, SoundPlayer* sounds, QuickInsertPanel* panel,
                              QObject* parent = nullptr);

    // The dictation takes project files (the project-file hotkey started it
    // or was pressed during it).
    bool isProjectFileMode() const { return m_projectFileMode; }
    void setProjectFileMode(bool value) { m_projectFileMode = value; }

    void setQuickInsertPanel(QuickInsertPanel* panel) { m_panel = panel; }
    QuickInsertPanel* quickInsertPanel() const { return m_panel; }

    void insertClipboard();
    void insertProjectFile(const PinnedProjectFile& file, bool insertPath);
    // Shows the panel in a project-file dictation with a project open;
    // closes it otherwise.
    void showQuickInsertPanel();
    void closeQuickInsertPanel();

    const std::optional<InsertionFeedbackEvent>& insertionFeedbackEvent() const { return m_feedbackEvent; }

signals:
    void insertionFeedbackEventChanged();

private:
    void showFeedback(const QString& text);

    const AppSettings& m_settings;
    const TranscriptionState& m_state;
    RecordingInsertions& m_insertions;
    SoundPlayer* m_sounds;
    QuickInsertPanel* m_panel;
    bool m_projectFileMode = false;
    std::optional<InsertionFeedbackEvent> m_feedbackEvent;
};

} // namespace qrv
