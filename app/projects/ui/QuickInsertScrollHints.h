// SPDX-License-Identifier: MIT
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QRect>

class QLabel;
class QWidget;

namespace qrv {

class AnimatedFlag;

// The two small marks over a list that say more of it lies above or below:
// an up and a down chevron at the top and bottom middle of the list's area,
// each fading in and out. They take no mouse presses. Main thread only.
class QuickInsertScrollHints final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuickInsertScrollHints)
public:
    // The marks are children of `host`, drawn over its other children.
    QuickInsertScrollHints(QWidget* host, int fadeMilliseconds, QEasingCurve::Type easing);

    // Places the marks on `area` (in the host's coordinates) and fades each
    // towards shown or gone.
    void place(const QRect& area, bool up, bool down);

    bool showsUp() const { return m_showsUp; }
    bool showsDown() const { return m_showsDown; }
    // The marks as drawn now: 0 (gone) to 1.
    qreal upOpacity() const;
    qreal downOpacity() const;
    // For tests: the fades, to drive with setCurrentTime.
    AnimatedFlag& upLook() { return *m_upLook; }
    AnimatedFlag& downLook() { return *m_downLook; }

private:
    QLabel* m_up = nullptr;
    QLabel* m_down = nullptr;
    AnimatedFlag* m_upLook = nullptr;
    AnimatedFlag* m_downLook = nullptr;
    bool m_showsUp = false;
    bool m_showsDown = false;
};

} // namespace qrv
