// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/InsertionFeedbackEvent.h"
#include "widgets/DelayedWork.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace qrv {

class AnimatedFlag;
class AudioRecorder;
class ScaleFadeEffect;

// The live level graph: one rounded bar per level, 4 wide with 3 between,
// max(40 × level, 5) high, from 35 % accent (oldest, left) to full accent
// (newest, right). Each bar keeps its place as the levels shift and moves
// from the height it shows to its new level with an ease-out over 0.12 s.
// A step of that ease repaints only when a bar's drawn height (in half
// pixels) changes, and at most about 30 times a second.
class WaveformView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaveformView)
public:
    static constexpr int kEaseMilliseconds = 120;

    explicit WaveformView(QWidget* parent = nullptr);
    ~WaveformView() override;
    // The new levels, oldest first; the bars ease towards them.
    void setLevels(QList<double> levels);
    const QList<double>& levels() const { return m_levels; }
    // The level bar `index` is drawn at now: on its way from where it was to
    // levels()[index] while the ease runs.
    double shownLevel(int index) const;
    const AnimatedFlag& ease() const { return *m_ease; }

    static double barHeight(double level);
    static double barOpacity(int index, int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> drawnHeights() const;
    void easeStepped();

    QList<double> m_levels;
    QList<double> m_from; // the level each bar showed when the levels last changed
    AnimatedFlag* m_ease;
    QList<double> m_paintedHeights;
    QElapsedTimer m_sincePaint; // since the last picture of the bars
};

// The "inserted" bubble laid over the waveform: a green check badge and one
// line of text, truncated at 360 wide. The indicator shows and hides it.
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
// is shown and repaints only the dot, when its drawn size changes. The bubble
// springs up from 72 % of its size while fading in, and shrinks and fades out
// over 0.16 s (ease-in-out); it leaves the screen once faded out. With reduced
// motion, or while the indicator is hidden, it comes and goes at once.
class RecordingIndicatorView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingIndicatorView)
public:
    static constexpr std::chrono::milliseconds kBubbleDuration{3450};
    static constexpr std::chrono::milliseconds kHoverPoll{150};
    static constexpr int kBubbleHideMilliseconds = 160;
    static constexpr double kBubbleStartScale = 0.72;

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
    // The bubble's coming and going, and how it is drawn at each step.
    const AnimatedFlag& feedbackFade() const { return *m_feedbackFade; }
    const ScaleFadeEffect& feedbackLook() const { return *m_feedbackLook; }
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
    ScaleFadeEffect* m_feedbackLook;
    AnimatedFlag* m_feedbackFade;
    QVariantAnimation* m_pulse;
    bool m_showingFeedback = false;
    QString m_feedbackText;
    quint64 m_dismissGeneration = 0; // a newer bubble cancels the older dismissal
    double m_paintedRadius = 0;      // the dot's radius at the last paint
};

} // namespace qrv
