// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace qrv {

class AnimatedFlag;

// The round 28 × 28 icon button of the history cards and the result card: a
// symbol in the secondary colour that takes `color` with a faint circle and a
// slight enlargement while hovered; drawn at 55 % opacity when disabled; a
// small spinning arc in `color` replaces the symbol while its action runs.
// The hover look fades in and out with an ease-out over 0.12 s.
class ActionButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionButton)
public:
    ActionButton(QString symbol, QColor color, QString help, QWidget* parent = nullptr);

    void setProcessing(bool processing);
    bool isProcessing() const { return m_processing; }
    QString symbol() const { return m_symbol; }
    bool isHighlighted() const { return underMouse() && isEnabled(); }
    QSize sizeHint() const override { return {28, 28}; }
    static constexpr int kHoverFadeMilliseconds = 120;
    // The hover look as drawn now: 0 plain, 1 fully highlighted.
    const AnimatedFlag& hoverFade() const { return *m_hover; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_symbol;
    QColor m_color;
    bool m_processing = false;
    QVariantAnimation* m_spin;
    AnimatedFlag* m_hover;
};

} // namespace qrv
