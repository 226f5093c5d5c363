// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainOnboarding.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qrv {

class AnimatedFlag;

// The tour's speech bubble: the step's message, back / counter / next (or
// done), and a round close button on its top-trailing corner. The outline
// carries an arrow towards the control, except for a centred step.
class MainOnboardingCallout final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainOnboardingCallout)
public:
    static constexpr int kMargin = 9; // room for the close button over the corner

    MainOnboardingCallout(const MainOnboardingStep& step, int currentIndex, int totalCount, InterfaceLanguage language,
                          bool canGoBack, double arrowOffset, const MainOnboardingBubbleGeometry& geometry,
                          QWidget* parent);

    // The bubble's own rectangle inside the widget.
    QRectF bubbleRect() const;

signals:
    void backClicked();
    void nextClicked();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainOnboardingStep m_step;
    double m_arrowOffset;
    MainOnboardingBubbleGeometry m_geometry;
};

// Lies over the whole main window while a step is shown: swallows clicks,
// dims everything but a rounded hole around the step's control, and holds
// the bubble. The tour fades in over 0.18 s when it starts, each new step's
// bubble fades in over 0.16 s, and the tour fades out over 0.16 s when it
// ends (all ease-out); a fading-out overlay lets clicks through. The bubble
// grows from 96 % of its size about its centre as it fades in and shrinks
// back as it fades out.
class MainOnboardingOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainOnboardingOverlay)
public:
    static constexpr int kAppearMilliseconds = 180;
    static constexpr int kStepMilliseconds = 160;
    static constexpr int kDisappearMilliseconds = 160;
    static constexpr qreal kCalloutStartScale = 0.96;

    explicit MainOnboardingOverlay(QWidget* parent);
    ~MainOnboardingOverlay() override;

    // Shows one step; the target rectangle is in the overlay's coordinates.
    // The bubble's back, next (or done) and close buttons are reported as
    // backRequested, nextRequested and closeRequested.
    void showStep(const MainOnboardingStep& step, int index, int count, std::optional<QRectF> targetRect,
                  InterfaceLanguage language);
    // Ends the tour's display: fades out, then hides.
    void clear();

    const std::optional<QRectF>& highlightRect() const { return m_highlight; }
    MainOnboardingCallout* callout() const { return m_callout; }
    // The whole overlay's opacity as drawn now, and the current bubble's.
    // The bubble is drawn at their product, through its ScaleFadeEffect.
    const AnimatedFlag& presence() const { return *m_presence; }
    const AnimatedFlag* calloutFade() const { return m_calloutFade; }

signals:
    void backRequested();
    void nextRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void removeCallout();
    void applyCalloutLook();

    std::optional<QRectF> m_highlight;
    MainOnboardingCallout* m_callout = nullptr;
    AnimatedFlag* m_presence;
    AnimatedFlag* m_calloutFade = nullptr;
};

} // namespace qrv
