// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QObject>

class QWidget;

namespace qrv {

class AnimatedFlag;

// The hover and selection looks of a list row: two values from 0 to 1 that
// follow the pointer over the row and the row's selection, easing over a
// fixed duration and curve, or jumping there for a row whose looks do not
// animate. The row's fill is drawn from them (fillOpacity), and the row is
// repainted at each step.
//
// A row that comes into being under the pointer (a list built anew, a row
// scrolled into view) hears of the pointer before its first paint: it is
// drawn hovered from its first frame, so that rebuilding a list never makes
// the fill under the pointer go out and come back. Only the pointer's own
// moves over rows already on screen ease.
//
// Lists build many rows and change few: the animations of a look are made
// the first time that look eases, so a row that is only shown costs no more
// than its plain state. Reduced motion and a hidden row apply each end state
// at once (AnimatedFlag). Main thread only; owned by (and a child of) its row.
class RowHighlight final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowHighlight)
public:
    enum class Changes { Eased, Immediate };

    // `durationMilliseconds` and `easing` are those of every eased change.
    RowHighlight(QWidget* row, Changes changes, int durationMilliseconds, QEasingCurve::Type easing);

    bool isHovered() const { return m_hovered; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // For a row built already selected: no animation.
    void setSelectedImmediately(bool selected);

    // Each look as drawn now: 0 off, 1 on, in between while it eases.
    qreal hoverValue() const;
    qreal selectionValue() const;
    // The opacity of the row's fill as drawn now: `selectedOpacity` while
    // selected, `hoveredOpacity` while only hovered, 0 for neither, and in
    // between while either look eases.
    qreal fillOpacity(qreal selectedOpacity, qreal hoveredOpacity) const;
    // Paints the row's fill, a rectangle with rounded corners in the accent
    // colour at fillOpacity; nothing while that is 0. For the row's
    // paintEvent, before anything else it draws.
    void paintFill(qreal selectedOpacity, qreal hoveredOpacity, qreal cornerRadius) const;
    // The stronger of the two looks as drawn now (for parts of the row that
    // stand out alike when it is hovered or selected).
    qreal emphasis() const;

    // Stops following the row and telling of changes. A row calls it from
    // its destructor: the widget's own destructor still sends the row a last
    // Leave when it is under the pointer, and by then the row's subclasses,
    // which hear `changed`, are gone.
    void release();

    // For tests: the animation of each look (made now if it was not yet),
    // to check it and to drive it with setCurrentTime.
    AnimatedFlag& hover();
    AnimatedFlag& selection();

signals:
    // After each step of either look, the end one included.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(bool hovered);
    // Sets a look, eased or at once; `flag` is made when it is first eased.
    void setLook(bool& state, AnimatedFlag*& flag, bool on, bool eased);
    AnimatedFlag* makeFlag(bool on);

    QWidget* m_row;
    Changes m_changes;
    int m_durationMilliseconds;
    QEasingCurve::Type m_easing;
    bool m_hovered = false;
    bool m_selected = false;
    AnimatedFlag* m_hover = nullptr;
    AnimatedFlag* m_selection = nullptr;
    bool m_painted = false;
};

} // namespace qrv
