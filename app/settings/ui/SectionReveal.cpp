// SPDX-License-Identifier: MIT
#include "settings/ui/SectionReveal.h"

#include "widgets/Motion.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

#include <algorithm>

namespace qrv {

SectionReveal::SectionReveal(QWidget* body, int topSpacing, int durationMilliseconds, QEasingCurve::Type easing,
                             QWidget* parent)
    : QWidget(parent), m_body(body), m_topSpacing(topSpacing), m_look(new QGraphicsOpacityEffect(body)),
      m_motion(new AnimatedFlag(this, durationMilliseconds, easing))
{
    m_body->setParent(this);
    m_body->setGraphicsEffect(m_look);
    m_body->show();
    m_motion->setRepaintsWidget(false);
    connect(m_motion, &AnimatedFlag::valueChanged, this, &SectionReveal::apply);
    apply(0.0);
    hide();
}

SectionReveal::~SectionReveal()
{
    // The fade goes first: hiding during QWidget's destructor would otherwise
    // end it into this already-destroyed reveal.
    delete m_motion;
}

void SectionReveal::setOpen(bool open)
{
    if (open == m_motion->isOn())
        return;
    if (open)
        show(); // before the fade starts: a hidden reveal would jump to its end
    m_motion->setOn(open);
}

bool SectionReveal::isOpen() const
{
    return m_motion->isOn();
}

qreal SectionReveal::openness() const
{
    return m_motion->value();
}

int SectionReveal::openHeight() const
{
    // Before its first layout the reveal has no width yet: the body's own.
    const int width = this->width() > 0 ? this->width() : m_body->sizeHint().width();
    int body = m_body->hasHeightForWidth() ? m_body->heightForWidth(width) : -1;
    if (body < 0)
        body = m_body->sizeHint().height();
    return m_topSpacing + std::max(body, m_body->minimumSizeHint().height());
}

QSize SectionReveal::sizeHint() const
{
    return {m_body->sizeHint().width(), height()};
}

QSize SectionReveal::minimumSizeHint() const
{
    return {m_body->minimumSizeHint().width(), height()};
}

void SectionReveal::apply(qreal value)
{
    m_look->setOpacity(value);
    refreshHeight();
    if (value <= 0.0 && !m_motion->isOn())
        hide();
}

void SectionReveal::refreshHeight()
{
    // A fixed height, which the section's layout gives it exactly: no more
    // when the section has room to spare, no less while it opens.
    const int height = qRound(openness() * openHeight());
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

void SectionReveal::placeBody()
{
    m_body->setGeometry(0, m_topSpacing, width(), openHeight() - m_topSpacing);
}

bool SectionReveal::event(QEvent* event)
{
    // The body is in no layout of ours: a change of its size (rows added or
    // removed) arrives here as a layout request.
    if (event->type() == QEvent::LayoutRequest) {
        refreshHeight();
        placeBody();
    }
    return QWidget::event(event);
}

void SectionReveal::resizeEvent(QResizeEvent* event)
{
    // A new width may wrap the body's texts to another height.
    if (event->size().width() != event->oldSize().width())
        refreshHeight();
    placeBody();
}

} // namespace qrv

#include "moc_SectionReveal.cpp"
