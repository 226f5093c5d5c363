// SPDX-License-Identifier: MIT
#include "shell/TrayPopupPresenter.h"

#include "platform/PlatformFactory.h"
#include "platform/WindowDesktops.h"
#include "shell/SetupGate.h"
#include "shell/TrayPopupPresenterHost.h"

#include <QTimer>

namespace qrv {

TrayPopupPresenter::TrayPopupPresenter(const SetupGate& setupGate, TrayPopupPresenterHost& host, QObject* parent)
    : QObject(parent), m_setupGate(setupGate), m_host(host)
{}

TrayPopupPresenter::~TrayPopupPresenter()
{
    delete m_popup.data();
}

void TrayPopupPresenter::setUpPopup()
{
    if (m_popup)
        return;
    QWidget* content = m_host.makeMainContent();
    m_popup = new TrayPopup(content, PlatformFactory::createWindowDesktops());
    m_popup->setBehavior(TrayPopup::Behavior::transient);
}

void TrayPopupPresenter::showPopup(bool activate)
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    const bool hasItem = m_host.installTrayIcon();
    setUpPopup();
    if (!hasItem || !m_popup)
        return;
    if (m_popup->isShown())
        return; // already there: the app is not activated either
    m_popup->showRelativeTo(m_host.trayIconRect(), activate);
    emit popupShown();
}

void TrayPopupPresenter::togglePopup()
{
    if (isShown()) {
        closePopup();
        return;
    }
    showPopup(true);
}

void TrayPopupPresenter::closePopup()
{
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
}

void TrayPopupPresenter::enterRecordingPopupMode()
{
    if (!m_setupGate.isSetupDone())
        return;
    m_host.installTrayIcon();
    setUpPopup();
    if (!m_originalBehavior && m_popup)
        m_originalBehavior = m_popup->behavior();
    if (m_popup)
        m_popup->setBehavior(TrayPopup::Behavior::applicationDefined);
    showPopup(false);
    raisePopupForRecording();
    // The window may be complete only after the showing was processed.
    QPointer<TrayPopupPresenter> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->raisePopupForRecording();
    });
}

void TrayPopupPresenter::raisePopupForRecording()
{
    if (!m_host.isRecording() || !m_popup || !m_popup->isVisible())
        return;
    if (!m_originalLevel)
        m_originalLevel = m_popup->level();
    m_popup->setLevel(TrayPopup::Level::status);
    m_popup->orderFrontRegardless();
    emit popupShown();
}

void TrayPopupPresenter::exitRecordingPopupMode(bool keepOpen)
{
    const bool wasInMode = m_originalBehavior.has_value();
    if (wasInMode && m_popup)
        m_popup->setBehavior(*m_originalBehavior);
    m_originalBehavior.reset();
    if (m_popup && m_originalLevel)
        m_popup->setLevel(*m_originalLevel);
    m_originalLevel.reset();
    if (wasInMode && !keepOpen)
        closePopup();
}

} // namespace qrv

#include "moc_TrayPopupPresenter.cpp"
