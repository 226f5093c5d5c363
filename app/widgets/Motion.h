// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

class QWidget;

namespace qrv {

// The app-wide reduced-motion switch. Qt 6.4 exposes no desktop setting for
// reduced motion (QStyleHints has none, and the platform theme's UI-effects
// hint is off by default on most Linux desktops, so it cannot tell "reduce"
// from "not set"); the app therefore keeps one switch of its own, off by
// default. While it is on, every AnimatedFlag jumps to its end state.
// Main thread only.
namespace motion {
bool isReduced();
void setReduced(bool reduced);

// A damped spring (response 0.22 s, damping fraction 0.72) as an easing
// curve over kSpringMilliseconds: it passes its end by about 4 % and settles
// back, reaching the end exactly at the last step.
inline constexpr int kSpringMilliseconds = 340;
QEasingCurve spring();
} // namespace motion

// A value that follows a two-state flag from 0 (off) to 1 (on) over a fixed
// duration and easing curve, repainting its widget at each step. A change of
// the flag starts from the value shown now, so a quick back-and-forth never
// jumps. The end state is applied at once when motion is reduced or the
// widget is not visible, and a running animation is stopped (at its end
// state) when the widget hides, so no timer runs for a hidden widget.
// Main thread only; owned by (and a child of) its widget.
class AnimatedFlag final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimatedFlag)
public:
    AnimatedFlag(QWidget* widget, int durationMilliseconds, QEasingCurve::Type easing);

    // Sets the flag; animates towards it unless it is already the target.
    void setOn(bool on);
    // Sets the flag and shows its end state at once, with no animation.
    void setOnImmediately(bool on);
    bool isOn() const { return m_on; }
    // The drawn value: 0 off, 1 on, in between while animating.
    qreal value() const { return m_value; }
    // Changes the duration and curve of the next change (a flag whose changes
    // animate differently depending on their cause or direction). The value
    // shown does not move: a fade under way is not re-timed in mid-step.
    void setDuration(int milliseconds);
    void setEasingCurve(const QEasingCurve& easing);
    // Whether each step repaints the whole widget (the default). A widget that
    // repaints only what a step changed turns this off and listens to
    // valueChanged.
    void setRepaintsWidget(bool repaints) { m_repaintsWidget = repaints; }

    const QVariantAnimation& animation() const { return m_animation; }
    // For tests: the animation, to drive it with setCurrentTime.
    QVariantAnimation& animation() { return m_animation; }

signals:
    // After each step of the value, the end one included.
    void valueChanged(qreal value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void jumpToEnd();

    QWidget* m_widget;
    bool m_on = false;
    bool m_reconfiguring = false;
    bool m_repaintsWidget = true;
    qreal m_value = 0.0;
    QVariantAnimation m_animation;
};

} // namespace qrv
