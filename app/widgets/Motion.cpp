// SPDX-License-Identifier: MIT
#include "widgets/Motion.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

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

namespace {

// The position of an underdamped spring released at 0 towards 1, at
// `progress` of kSpringMilliseconds: response 0.22 s (the period of the
// undamped spring), damping fraction 0.72. By 0.34 s it is within 0.2 % of
// the end; the last step lands on it exactly.
qreal springPosition(qreal progress)
{
    if (progress >= 1.0)
        return 1.0;
    constexpr double kResponse = 0.22;
    constexpr double kDamping = 0.72;
    const double omega = 2.0 * M_PI / kResponse;
    const double decay = kDamping * omega;
    const double damped = omega * std::sqrt(1.0 - kDamping * kDamping);
    const double t = progress * motion::kSpringMilliseconds / 1000.0;
    return 1.0 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

} // namespace

QEasingCurve motion::spring()
{
    QEasingCurve curve;
    curve.setCustomType(springPosition);
    return curve;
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
        if (m_repaintsWidget)
            m_widget->update();
        emit valueChanged(m_value);
    });
    m_widget->installEventFilter(this);
}

void AnimatedFlag::setDuration(int milliseconds)
{
    // Qt recomputes the value at the current time for the new timing; that
    // value belongs to no fade and is not shown.
    m_reconfiguring = true;
    m_animation.setDuration(milliseconds);
    m_reconfiguring = false;
}

void AnimatedFlag::setEasingCurve(const QEasingCurve& easing)
{
    m_reconfiguring = true;
    m_animation.setEasingCurve(easing);
    m_reconfiguring = false;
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
    if (m_repaintsWidget)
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

#include "moc_Motion.cpp"
