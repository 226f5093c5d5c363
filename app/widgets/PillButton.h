// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace qrv {

class AnimatedFlag;

// The small plain buttons of the main window: a symbol and/or a short text
// on a rounded fill, with the hover highlight (the primary colour at 8 %)
// shown only while the button is enabled. Which corners are rounded lets two
// of them form one pill (the record and project-dictation segments). The
// highlight fades in and out with an ease-out over 0.12 s.
class PillButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PillButton)
public:
    enum class Corners { All, Leading, Trailing };

    struct Look {
        QString symbol;      // empty: none
        int symbolSize = 14; // pixels
        QString text;
        int textPixelSize = 12;
        QFont::Weight weight = QFont::Medium;
        std::function<QColor(const QWidget*)> fill; // nothing: no fill
        std::function<QColor(const QWidget*)> ink;  // symbol and text
        int spacing = 4;
        int horizontalPadding = 8;
        QSize minimumSize{0, 28};
        QSize fixedSize; // when valid, the button is exactly this size
        Corners corners = Corners::All;
        int radius = 8;
        double opacity = 1.0;
        bool pressedOverlay = false; // the 12 % black of an open menu
        double disabledOpacity = 1.0;
    };

    explicit PillButton(QWidget* parent = nullptr);

    void setLook(Look look);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isHoverHighlighted() const { return underMouse() && isEnabled(); }
    static constexpr int kHoverFadeMilliseconds = 120;
    // The highlight as drawn now: 0 none, 1 full.
    const AnimatedFlag& hoverFade() const { return *m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look m_look;
    AnimatedFlag* m_hover;
};

} // namespace qrv
