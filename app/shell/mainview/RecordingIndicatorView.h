// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "dictation/InsertionFeedbackEvent.h"
#include "widgets/DelayedWork.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QTimer;

namespace qrv {

class AnimatedFlag;
class AudioRecorder;
class ScaleFadeEffect;

// The live level graph: one rounded bar per level, 4 wide with 3 between,
// max(40 × level, 5) high, from 35 % accent (oldest, left) to full accent
// (newest, right). Each bar keeps its place as the levels shift and moves
// from the height it shows to its new level with an ease-out over 0.12 s.
// The ease has no timer of its own: it is drawn at the frames its indicator
// shows (showFrame), and a frame repaints the bars only when a bar's drawn
// height (in half pixels) changed. With reduced motion, or while hidden,
// the bars take their new levels at once. Times are on one steady clock, in
// milliseconds; main thread only.
class WaveformView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WaveformView)
public:
    static constexpr std::chrono::milliseconds kEaseDuration{120};

    explicit WaveformView(QWidget* parent = nullptr);
    // The new levels, oldest first, arriving at `now`; the bars ease towards
    // them from there.
    void setLevels(QList<double> levels, std::chrono::milliseconds now);
    const QList<double>& levels() const { return m_levels; }
    // The bars as at `now`; repaints them if a drawn height changed.
    void showFrame(std::chrono::milliseconds now);
    // Whether the bars are still on their way to the levels.
    bool isEasing() const { return m_easing; }
    // The level bar `index` was drawn at in the last frame: on its way from
    // where it was to levels()[index] while the ease runs.
    double shownLevel(int index) const;

    static double barHeight(double level);
    static double barOpacity(int index, int count);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QList<double> drawnHeights() const;
    QRect barsArea() const;
    // A bar `height` high in `color`, antialiased as at `devicePosition`
    // (device pixels) on a device of `ratio`; made once and kept.
    const QImage& barImage(double height, QPointF devicePosition, double ratio, const QColor& color);

    QList<double> m_levels;
    QList<double> m_from; // the level each bar showed when the levels last changed
    std::chrono::milliseconds m_easeStart{0};
    double m_progress = 1.0; // of the ease at the last frame, eased
    bool m_easing = false;
    QList<double> m_paintedHeights;
    QHash<quint64, QImage> m_barImages; // by height and place within a pixel
    QColor m_barColor;                  // the colour and pixel ratio they were made in
    double m_barRatio = 0;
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
// anew for each recording. While the indicator is shown, one timer shows a
// frame about 30 times a second: the dot's pulse and the bars' ease are both
// drawn at those frames, so they share one repaint, and each repaints only
// its own part, and only when its drawn size changed. Hidden, nothing runs.
// The bubble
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
    static constexpr std::chrono::milliseconds kFrameInterval{33};
    static constexpr std::chrono::milliseconds kPulsePeriod{1400};
    // The dot's size at `sincePulseStart` into its pulse: from 1.0 to 1.5 and
    // back over kPulsePeriod, on an ease-in-out sine.
    static double pulseScale(std::chrono::milliseconds sincePulseStart);
    // The dot's size at the last frame.
    double dotScale() const { return m_dotScale; }
    // Whether the frames run (the dot pulses, the bars ease): only while the
    // indicator is shown, so a hidden window costs no timer and no repaints.
    bool isPulsing() const;
    // Draws the indicator as at `now` (the steady clock the frame timer reads,
    // in milliseconds); the frame timer calls it.
    void showFrame(std::chrono::milliseconds now);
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
    static std::chrono::milliseconds clockNow();

    QPointer<AudioRecorder> m_recorder;
    InterfaceLanguage m_language;
    RunAfter m_runAfter;
    WaveformView* m_waveform;
    InsertionWaveformFeedbackView* m_feedback;
    ScaleFadeEffect* m_feedbackLook;
    AnimatedFlag* m_feedbackFade;
    QTimer* m_frames;
    std::chrono::milliseconds m_pulseStart{0};
    double m_dotScale = 1.0;
    bool m_showingFeedback = false;
    QString m_feedbackText;
    quint64 m_dismissGeneration = 0; // a newer bubble cancels the older dismissal
    double m_paintedRadius = 0;      // the dot's radius at the last paint
};

} // namespace qrv
