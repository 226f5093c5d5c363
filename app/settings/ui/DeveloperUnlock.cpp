// SPDX-License-Identifier: MIT
#include "settings/ui/DeveloperUnlock.h"

#include "core/AppSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace qrv {

DeveloperUnlock::DeveloperUnlock(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings) {}

DeveloperUnlock::~DeveloperUnlock()
{
    stop();
}

void DeveloperUnlock::start()
{
    if (m_watching)
        return;
    m_watching = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void DeveloperUnlock::stop()
{
    if (!m_watching)
        return;
    m_watching = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_count = 0;
}

bool DeveloperUnlock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || m_settings.developerModeUnlocked())
        return false;
    // An application filter sees a key event once for every widget it
    // travels through; only its delivery to the focus widget (or to a window
    // without one) counts.
    QWidget* focus = QApplication::focusWidget();
    auto* widget = static_cast<QWidget*>(watched);
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat() || key->key() != kKey)
        return false;
    if (++m_count >= kPressCount) {
        m_settings.setDeveloperModeUnlocked(true);
        m_settings.setDeveloperModeEnabled(true);
    }
    return false;
}

} // namespace qrv

#include "moc_DeveloperUnlock.cpp"
