// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertScrollHints.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"
#include "widgets/SymbolIcon.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

namespace qrv {

QuickInsertScrollHints::QuickInsertScrollHints(QWidget* host, int fadeMilliseconds, QEasingCurve::Type easing)
    : QObject(host), m_up(new QLabel(host)), m_down(new QLabel(host)),
      m_upLook(new AnimatedFlag(host, fadeMilliseconds, easing)),
      m_downLook(new AnimatedFlag(host, fadeMilliseconds, easing))
{
    for (QLabel* hint : {m_up, m_down}) {
        hint->setFixedSize(28, 18);
        hint->setAlignment(Qt::AlignCenter);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;")
                                .arg(Palette::css(Palette::withAlpha(Palette::windowBackground(host), 0.78))));
        hint->setGraphicsEffect(new QGraphicsOpacityEffect(hint));
        hint->hide();
        AnimatedFlag* look = hint == m_up ? m_upLook : m_downLook;
        // The flag belongs to the host, which stays shown while a mark comes
        // and goes; only the mark's own drawing follows it.
        look->setRepaintsWidget(false);
        connect(look, &AnimatedFlag::valueChanged, hint, [hint, look](qreal value) {
            static_cast<QGraphicsOpacityEffect*>(hint->graphicsEffect())->setOpacity(value);
            hint->setVisible(value > 0.0 || look->isOn());
        });
    }
    m_up->setPixmap(
        symbolPixmap(QStringLiteral("chevron.up"), Palette::secondary(host), 13, host->devicePixelRatioF()));
    m_down->setPixmap(
        symbolPixmap(QStringLiteral("chevron.down"), Palette::secondary(host), 13, host->devicePixelRatioF()));
}

void QuickInsertScrollHints::place(const QRect& area, bool up, bool down)
{
    m_showsUp = up;
    m_showsDown = down;
    m_up->move(area.center().x() - m_up->width() / 2, area.top() + 2);
    m_down->move(area.center().x() - m_down->width() / 2, area.bottom() - m_down->height() - 2);
    m_upLook->setOn(up);
    m_downLook->setOn(down);
    m_up->raise();
    m_down->raise();
}

qreal QuickInsertScrollHints::upOpacity() const
{
    return m_up->isHidden() ? 0.0 : m_upLook->value();
}

qreal QuickInsertScrollHints::downOpacity() const
{
    return m_down->isHidden() ? 0.0 : m_downLook->value();
}

} // namespace qrv

#include "moc_QuickInsertScrollHints.cpp"
