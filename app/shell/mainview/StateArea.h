// SPDX-License-Identifier: MIT
#pragma once

#include "capture/WhisperModel.h"
#include "history/TranscriptionHistoryItem.h"
#include "shell/mainview/ResultCard.h"
#include "widgets/DelayedWork.h"

#include <QWidget>

#include <optional>
#include <utility>

class QVBoxLayout;

namespace qrv {

class AppSettings;
class AudioRecorder;
class Clipboard;
class DictationCoordinator;
class LocalModelCatalog;
class RecordingIndicatorView;
class TranscriptionHistoryStore;

// The middle region of the main window: what the coordinator is doing, or,
// when nothing goes on, what the user has to do next (the start hint, a
// model download, the engine set-up prompt, the last error). Rebuilt when
// its shape changes; the recording indicator is made anew for each
// recording. Its buttons that lead out of the window (settings, key help,
// the result card's actions) are signals; Cancel stops the recognition.
class StateArea final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateArea)
public:
    enum class Content {
        hint,
        download,
        engineNotReady,
        error,
        recording,
        transcribing,
        result,
        // A press was taken; the recording has not begun yet.
        starting,
    };

    // `recorder` gives the waveform its levels (null: a flat line), the
    // result's text is copied to `clipboard` (null: the desktop's own), and
    // `localModels` tells a download of the selected model.
    StateArea(AppSettings& settings, DictationCoordinator& coordinator, const TranscriptionHistoryStore& history,
              const LocalModelCatalog& localModels, AudioRecorder* recorder, Clipboard* clipboard, RunAfter runAfter,
              QWidget* parent = nullptr);

    void refresh();
    // What the main window is doing with the shown result; drawn at the
    // next refresh.
    void setResultActivity(ResultActivity activity) { m_resultActivity = activity; }

    Content content() const { return m_content; }
    RecordingIndicatorView* recordingIndicator() const { return m_indicator; }
    ResultCard* resultCard() const { return m_resultCard; }

    // The selected local model while it downloads, with its progress.
    std::optional<std::pair<WhisperModel, double>> downloadingModel() const;
    // Progress limited to 0...1; a value that is not finite counts as 0.
    static double clampedProgress(double progress);

signals:
    void speechRecognitionSettingsRequested();
    void openAIKeyHelpRequested();
    // The result card's actions.
    void retryRequested(const TranscriptionHistoryItem& item);
    void improveRequested(const TranscriptionHistoryItem& item);
    void downloadRequested(const TranscriptionHistoryItem& item);
    void reportRequested(const TranscriptionHistoryItem& item);
    void deleteRequested(const QUuid& id);

private:
    Content decide() const;
    void rebuild(Content content);
    QWidget* makeIdlePanel(Content content);
    // The turning ring over `caption`, with Cancel when `cancel` is set.
    QWidget* makeWorkingView(const QString& caption, bool cancel);
    QString text(const char* key) const;
    std::optional<QString> engineMessage() const;

    AppSettings& m_settings;
    DictationCoordinator& m_coordinator;
    const TranscriptionHistoryStore& m_history;
    const LocalModelCatalog& m_localModels;
    AudioRecorder* m_recorder;
    Clipboard* m_clipboard;
    RunAfter m_runAfter;
    ResultActivity m_resultActivity = ResultActivity::none;
    QVBoxLayout* m_layout;
    QWidget* m_current = nullptr;
    Content m_content = Content::hint;
    QString m_signature;
    RecordingIndicatorView* m_indicator = nullptr;
    ResultCard* m_resultCard = nullptr;
};

} // namespace qrv
