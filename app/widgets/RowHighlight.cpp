// SPDX-License-Identifier: MIT
#include "widgets/RowHighlight.h"

#include "widgets/Motion.h"
#include "widgets/Palette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace qrv {

RowHighlight::RowHighlight(QWidget* row, Changes changes, int durationMilliseconds, QEasingCurve::Type easing)
    : QObject(row), m_row(row), m_changes(changes), m_durationMilliseconds(durationMilliseconds), m_easing(easing)
{
    m_row->setAttribute(Qt::WA_Hover);
    m_row->installEventFilter(this);
}

AnimatedFlag* RowHighlight::makeFlag(bool on)
{
    auto* flag = new AnimatedFlag(m_row, m_durationMilliseconds, m_easing);
    flag->setOnImmediately(on);
    connect(flag, &AnimatedFlag::valueChanged, this, &RowHighlight::changed);
    return flag;
}

AnimatedFlag& RowHighlight::hover()
{
    if (!m_hover)
        m_hover = makeFlag(m_hovered);
    return *m_hover;
}

AnimatedFlag& RowHighlight::selection()
{
    if (!m_selection)
        m_selection = makeFlag(m_selected);
    return *m_selection;
}

void RowHighlight::setLook(bool& state, AnimatedFlag*& flag, bool on, bool eased)
{
    if (on == state)
        return;
    state = on;
    if (eased && !flag)
        flag = makeFlag(!on);
    if (flag) {
        if (eased)
            flag->setOn(on);
        else
            flag->setOnImmediately(on);
        return;
    }
    m_row->update();
    emit changed();
}

void RowHighlight::setSelected(bool selected)
{
    setLook(m_selected, m_selection, selected, m_changes == Changes::Eased);
}

void RowHighlight::setSelectedImmediately(bool selected)
{
    setLook(m_selected, m_selection, selected, false);
}

void RowHighlight::setHovered(bool hovered)
{
    setLook(m_hovered, m_hover, hovered, m_changes == Changes::Eased && m_painted);
}

qreal RowHighlight::hoverValue() const
{
    return m_hover ? m_hover->value() : (m_hovered ? 1.0 : 0.0);
}

qreal RowHighlight::selectionValue() const
{
    return m_selection ? m_selection->value() : (m_selected ? 1.0 : 0.0);
}

qreal RowHighlight::fillOpacity(qreal selectedOpacity, qreal hoveredOpacity) const
{
    const qreal selected = selectionValue();
    return selected * selectedOpacity + (1.0 - selected) * hoverValue() * hoveredOpacity;
}

void RowHighlight::paintFill(qreal selectedOpacity, qreal hoveredOpacity, qreal cornerRadius) const
{
    const qreal opacity = fillOpacity(selectedOpacity, hoveredOpacity);
    if (opacity <= 0)
        return;
    QPainter painter(m_row);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(m_row->rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, Palette::withAlpha(Palette::accent(m_row), opacity));
}

qreal RowHighlight::emphasis() const
{
    return std::max(hoverValue(), selectionValue());
}

void RowHighlight::release()
{
    m_row->removeEventFilter(this);
    blockSignals(true);
}

bool RowHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_row) {
        switch (event->type()) {
        case QEvent::Enter:
            setHovered(true);
            break;
        case QEvent::Leave:
            setHovered(false);
            break;
        case QEvent::Paint:
            m_painted = true;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qrv

#include "moc_RowHighlight.cpp"
