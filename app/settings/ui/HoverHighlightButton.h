// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QVariantAnimation>

#include <functional>

namespace qrv {

class AnimatedFlag;

// A flat button of the settings window that tints a rounded area behind its
// content while the pointer is over it. The tint fades in and out over
// 0.12 s (ease-out) through an AnimatedFlag, so reduced motion and a hidden
// window show its end state at once; whether it may show
// (`setHighlightEnabled`) and its colour take effect at once, so a row that
// becomes enabled under a resting pointer lights up without a new movement.
// Subclasses draw their content in paintContent(); this class draws the tint
// below it.
class HoverHighlightButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverHighlightButton)

public:
    static constexpr int kFadeMilliseconds = 120;

    // `color` gives the tint for this widget (the palette may change).
    HoverHighlightButton(qreal cornerRadius, std::function<QColor(const QWidget*)> color, QWidget* parent = nullptr);

    void setHighlightEnabled(bool enabled);
    bool isHighlightEnabled() const { return m_highlightEnabled; }
    bool isHovered() const;
    // 0..1: how far the tint has faded in (the hover state, animated).
    qreal hoverLevel() const;
    // Whether the tint is drawn now.
    bool isHighlightShown() const { return m_highlightEnabled && hoverLevel() > 0.0; }
    const QVariantAnimation& fade() const;

    // The pointer entered or left (also driven by tests without a pointer).
    void setHovered(bool hovered);

protected:
    virtual void paintContent(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    qreal m_radius;
    std::function<QColor(const QWidget*)> m_color;
    bool m_highlightEnabled = true;
    AnimatedFlag* m_hover;
};

// A text-like button: a line of text (optionally after a symbol) in a colour
// and font of the caller's choice, with the hover tint behind it.
class TextHoverButton final : public HoverHighlightButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextHoverButton)

public:
    struct Look {
        QString symbol;                             // empty: none
        std::function<QColor(const QWidget*)> ink;  // text and symbol
        std::function<QColor(const QWidget*)> fill; // nothing: no fill (the selected page row)
        int textPixelSize = 13;
        QFont::Weight weight = QFont::Normal;
        QMargins padding{10, 7, 10, 7};
        bool stretch = false; // takes the width it is given (sidebar rows)
    };

    TextHoverButton(const QString& text, Look look, qreal cornerRadius, std::function<QColor(const QWidget*)> highlight,
                    QWidget* parent = nullptr);
    void setLook(Look look);
    const Look& look() const { return m_look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;

private:
    Look m_look;
};

// The hover tints of the settings window's buttons: the primary text colour
// at 8 % behind quiet buttons, the accent at 10 % behind action buttons.
namespace HoverTint {
QColor primary(const QWidget* widget);
QColor accent(const QWidget* widget);
} // namespace HoverTint

} // namespace qrv
