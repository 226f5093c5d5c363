// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace qrv {

class AnimatedFlag;

// Holds the body of a collapsible section and shows it opening and closing:
// the room it takes grows from nothing to the body's full height (moving what
// lies below down) while the body fades in, and shrinks back while it fades
// out. The body keeps its full height all along and is cut off at the bottom,
// so its rows are never squeezed. Closed, the reveal and its body are hidden
// and take no room. Reduced motion and a hidden section apply the end state
// at once (AnimatedFlag).
// Main thread only; the body becomes its child.
class SectionReveal final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SectionReveal)
public:
    // `topSpacing` is the gap above the body while it is open, grown and
    // shrunk with it.
    SectionReveal(QWidget* body, int topSpacing, int durationMilliseconds, QEasingCurve::Type easing,
                  QWidget* parent = nullptr);
    ~SectionReveal() override;

    void setOpen(bool open);
    bool isOpen() const;
    // How far open it is drawn now: 0 closed, 1 open.
    qreal openness() const;
    // For tests: the fade that moves the openness.
    AnimatedFlag& motion() { return *m_motion; }

    // The height when fully open at the present width: the gap and the
    // whole body.
    int openHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(qreal value);
    // Fixes the height to the openness of the full height at this width.
    void refreshHeight();
    void placeBody();

    QWidget* m_body;
    int m_topSpacing;
    QGraphicsOpacityEffect* m_look;
    AnimatedFlag* m_motion;
};

} // namespace qrv
