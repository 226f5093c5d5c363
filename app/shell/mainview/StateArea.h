// SPDX-License-Identifier: MIT
#pragma once

#include "capture/WhisperModel.h"

#include <QWidget>

#include <optional>
#include <utility>

class QVBoxLayout;

namespace qrv {

class ContentView;
class RecordingIndicatorView;
class ResultCard;

// The middle region of the main window: what the coordinator is doing, or,
// when nothing goes on, what the user has to do next (the start hint, a
// model download, the engine set-up prompt, the last error). Rebuilt when
// its shape changes; the recording indicator is made anew for each
// recording.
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
    };

    explicit StateArea(ContentView& view, QWidget* parent = nullptr);

    void refresh();

    Content content() const { return m_content; }
    RecordingIndicatorView* recordingIndicator() const { return m_indicator; }
    ResultCard* resultCard() const { return m_resultCard; }

    // The selected local model while it downloads, with its progress.
    std::optional<std::pair<WhisperModel, double>> downloadingModel() const;
    static QString modelDisplayName(WhisperModel model);
    // Progress limited to 0...1; a value that is not finite counts as 0.
    static double clampedProgress(double progress);

private:
    Content decide() const;
    void rebuild(Content content);
    QWidget* makeIdlePanel(Content content);
    QWidget* makeTranscribingView();

    ContentView& m_view;
    QVBoxLayout* m_layout;
    QWidget* m_current = nullptr;
    Content m_content = Content::hint;
    QString m_signature;
    RecordingIndicatorView* m_indicator = nullptr;
    ResultCard* m_resultCard = nullptr;
};

} // namespace qrv
