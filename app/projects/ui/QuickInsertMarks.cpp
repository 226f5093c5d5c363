// SPDX-License-Identifier: MIT
#include "projects/ui/QuickInsertMarks.h"

#include "widgets/Motion.h"

#include <QWidget>

namespace qrv {

QuickInsertMarks::QuickInsertMarks(QWidget* view) : QObject(view), m_view(view)
{
    for (Mark* mark : {&m_current, &m_going}) {
        connect(&mark->fade, &QVariantAnimation::valueChanged, this, [this, mark](const QVariant& value) {
            if (m_reconfiguring)
                return;
            mark->value = value.toReal();
            emit changed();
        });
    }
    // A mark that has gone is forgotten.
    connect(&m_going.fade, &QVariantAnimation::finished, this, [this] {
        if (m_going.value > 0.0)
            return;
        m_going.feedback.reset();
        emit changed();
    });
}

bool QuickInsertMarks::isShownNow() const
{
    return !motion::isReduced() && m_view->isVisible();
}

void QuickInsertMarks::fade(Mark& mark, qreal from, qreal to, int milliseconds, QEasingCurve::Type easing)
{
    mark.fade.stop();
    mark.value = from;
    if (!isShownNow()) {
        mark.value = to;
        return;
    }
    // New key values make a stopped animation report its value at its old
    // time; that report belongs to no fade and is not shown.
    m_reconfiguring = true;
    mark.fade.setDuration(milliseconds);
    mark.fade.setEasingCurve(easing);
    mark.fade.setStartValue(from);
    mark.fade.setEndValue(to);
    m_reconfiguring = false;
    mark.fade.start();
}

void QuickInsertMarks::mark(const QuickInsertFeedback& feedback)
{
    if (m_current.feedback == feedback)
        return;
    // A mark picked again while it goes comes back from where it is.
    qreal from = 0.0;
    if (m_going.feedback == feedback) {
        from = m_going.value;
        m_going.fade.stop();
        m_going.feedback.reset();
        m_going.value = 0.0;
    }
    if (m_current.feedback) {
        m_going.feedback = m_current.feedback;
        fade(m_going, m_current.value, 0.0, kComeInMilliseconds, kComeInEasing);
        if (m_going.value <= 0.0)
            m_going.feedback.reset();
    }
    m_current.feedback = feedback;
    fade(m_current, from, 1.0, kComeInMilliseconds, kComeInEasing);
    emit changed();
}

void QuickInsertMarks::clear()
{
    if (!m_current.feedback)
        return;
    m_going.feedback = m_current.feedback;
    fade(m_going, m_current.value, 0.0, kGoMilliseconds, kGoEasing);
    if (m_going.value <= 0.0)
        m_going.feedback.reset();
    m_current.fade.stop();
    m_current.feedback.reset();
    m_current.value = 0.0;
    emit changed();
}

qreal QuickInsertMarks::progress(const QString& relativePath, bool insertFullPath) const
{
    const QuickInsertFeedback asked{relativePath, insertFullPath};
    if (m_current.feedback == asked)
        return m_current.value;
    if (m_going.feedback == asked)
        return m_going.value;
    return 0.0;
}

bool QuickInsertMarks::isShown(const QString& relativePath, bool insertFullPath) const
{
    const QuickInsertFeedback asked{relativePath, insertFullPath};
    return m_current.feedback == asked || (m_going.feedback == asked && m_going.value > 0.0);
}

} // namespace qrv

#include "moc_QuickInsertMarks.cpp"
