// SPDX-License-Identifier: MIT
#include "widgets/Motion.h"

#include <QEvent>
#include <QWidget>

namespace qrv {

namespace {
bool g_reducedMotion = false;
} // namespace

bool motion::isReduced()
{
    return g_reducedMotion;
}

void motion::setReduced(bool reduced)
{
    g_reducedMotion = reduced;
}

AnimatedFlag::AnimatedFlag(QWidget* widget, int durationMilliseconds, QEasingCurve::Type easing)
    : QObject(widget), m_widget(widget)
{
    m_animation.setDuration(durationMilliseconds);
    m_animation.setEasingCurve(easing);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_reconfiguring)
            return;
        m_value = value.toReal();
        m_widget->update();
        emit valueChanged(m_value);
    });
    m_widget->installEventFilter(this);
}

void AnimatedFlag::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    m_animation.stop();
    if (motion::isReduced() || !m_widget->isVisible()) {
        jumpToEnd();
        return;
    }
    // A stopped animation keeps its last time (its end, after a finished
    // fade), and new key values make it report the value at that time: the
    // new end. That report is not a step of this fade, so it is ignored.
    m_reconfiguring = true;
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(on ? 1.0 : 0.0);
    m_reconfiguring = false;
    m_animation.start();
}

void AnimatedFlag::setOnImmediately(bool on)
{
    m_on = on;
    jumpToEnd();
}

void AnimatedFlag::jumpToEnd()
{
    m_animation.stop();
    const qreal end = m_on ? 1.0 : 0.0;
    if (m_value == end)
        return;
    m_value = end;
    m_widget->update();
    emit valueChanged(m_value);
}

bool AnimatedFlag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::Hide && m_animation.state() != QAbstractAnimation::Stopped)
        jumpToEnd();
    return QObject::eventFilter(watched, event);
}

} // namespace qrv
