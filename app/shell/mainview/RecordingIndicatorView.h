// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/InsertionFeedbackEvent.h"
#include "widgets/DelayedWork.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace qrv {

class AudioRecorder;

// The live level graph: one rounded bar per level, 4 wide with 3 between,
// max(40 × level, 5) high, from 35 % accent (oldest, left) to full accent
// (newest, right).
class WaveformView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaveformView)
public:
    explicit WaveformView(QWidget* parent = nullptr);
    void setLevels(QList<double> levels);
    const QList<double>& levels() const { return m_levels; }

    static double barHeight(double level);
    static double barOpacity(int index, int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_levels;
};

// The "inserted" bubble laid over the waveform: a green check badge and one
// line of text, truncated at 360 wide.
class InsertionWaveformFeedbackView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InsertionWaveformFeedbackView)
public:
    explicit InsertionWaveformFeedbackView(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered) { m_hovered = hovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString m_text;
    bool m_hovered = false;
};

// Shown in the main window while a dictation records: a pulsing red dot over
// the live waveform, and a bubble for each marker inserted during the
// recording that stays 3.45 s (longer while the pointer rests on it). Made
// anew for each recording. The dot's animation runs only while the indicator
// is shown and repaints only the dot, when its drawn size changes.
class RecordingIndicatorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingIndicatorView)
public:
    static constexpr std::chrono::milliseconds kBubbleDuration{3450};
    static constexpr std::chrono::milliseconds kHoverPoll{150};

    RecordingIndicatorView(AudioRecorder* recorder, InterfaceLanguage language, RunAfter runAfter,
                           QWidget* parent = nullptr);
    ~RecordingIndicatorView() override;

    // A change of the coordinator's insertion event; an absent one changes
    // nothing.
    void insertionFeedbackEventChanged(const std::optional<InsertionFeedbackEvent>& event);

    bool isShowingInsertionFeedback() const { return m_showingFeedback; }
    QString insertionFeedbackText() const { return m_feedbackText; }
    WaveformView* waveform() const { return m_waveform; }
    InsertionWaveformFeedbackView* feedbackView() const { return m_feedback; }
    double dotScale() const;
    // Whether the dot pulses: only while the indicator is shown, so a hidden
    // window costs no repaints.
    bool isPulsing() const;
    // The part of the indicator the dot covers at its largest; the pulse
    // repaints only this part.
    QRect dotArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void presentInsertionFeedback(const InsertionFeedbackEvent& event);
    void hideWhenNotHovered(quint64 generation);
    void layoutChildren();
    QPointF dotCentre() const;
    void pulseChanged();

    QPointer<AudioRecorder> m_recorder;
    InterfaceLanguage m_language;
    RunAfter m_runAfter;
    WaveformView* m_waveform;
    InsertionWaveformFeedbackView* m_feedback;
    QVariantAnimation* m_pulse;
    bool m_showingFeedback = false;
    QString m_feedbackText;
    quint64 m_dismissGeneration = 0; // a newer bubble cancels the older dismissal
    double m_paintedRadius = 0;      // the dot's radius at the last paint
};

} // namespace qrv
