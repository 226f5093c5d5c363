// SPDX-License-Identifier: MIT
#pragma once

#include "shell/mainview/MainOnboarding.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace qrv {

// The tour's speech bubble: the step's message, back / counter / next (or
// done), and a round close button on its top-trailing corner. The outline
// carries an arrow towards the control, except for a centred step.
class MainOnboardingCallout final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainOnboardingCallout)
public:
    static constexpr int kMargin = 9; // room for the close button over the corner

    struct Actions {
        std::function<void()> onBack;
        std::function<void()> onNext;
        std::function<void()> onClose;
    };

    MainOnboardingCallout(const MainOnboardingStep& step, int currentIndex, int totalCount, InterfaceLanguage language,
                          bool canGoBack, double arrowOffset, const MainOnboardingBubbleGeometry& geometry,
                          Actions actions, QWidget* parent);

    // The bubble's own rectangle inside the widget.
    QRectF bubbleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MainOnboardingStep m_step;
    double m_arrowOffset;
    MainOnboardingBubbleGeometry m_geometry;
};

// Lies over the whole main window while a step is shown: swallows clicks,
// dims everything but a rounded hole around the step's control, and holds
// the bubble.
class MainOnboardingOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainOnboardingOverlay)
public:
    explicit MainOnboardingOverlay(QWidget* parent);

    // Shows one step; the target rectangle is in the overlay's coordinates.
    void showStep(const MainOnboardingStep& step, int index, int count, std::optional<QRectF> targetRect,
                  InterfaceLanguage language, MainOnboardingCallout::Actions actions);
    void clear();

    const std::optional<QRectF>& highlightRect() const { return m_highlight; }
    MainOnboardingCallout* callout() const { return m_callout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QRectF> m_highlight;
    MainOnboardingCallout* m_callout = nullptr;
};

} // namespace qrv
