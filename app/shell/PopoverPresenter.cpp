// SPDX-License-Identifier: MIT
#include "shell/PopoverPresenter.h"

#include "platform/PlatformFactory.h"
#include "platform/WindowDesktops.h"
#include "shell/PopoverPresenterHost.h"
#include "shell/SetupGate.h"

#include <QTimer>

namespace qrv {

PopoverPresenter::PopoverPresenter(const SetupGate& setupGate, PopoverPresenterHost& host, QObject* parent)
    : QObject(parent), m_setupGate(setupGate), m_host(host)
{
}

PopoverPresenter::~PopoverPresenter()
{
    delete m_popover.data();
}

void PopoverPresenter::setupPopover()
{
    if (m_popover)
        return;
    QWidget* content = m_host.makeMainContent();
    m_popover = new TrayPopup(content, PlatformFactory::createWindowDesktops());
    m_popover->setBehavior(TrayPopup::Behavior::transient);
}

void PopoverPresenter::showPopover(bool activate)
{
    if (!m_setupGate.isSetupDone()) {
        m_setupGate.showSetup();
        return;
    }
    const bool hasItem = m_host.installTrayIcon();
    setupPopover();
    if (!hasItem || !m_popover)
        return;
    if (m_popover->isShown())
        return; // already there: the app is not activated either
    m_popover->showRelativeTo(m_host.trayIconRect(), activate);
}

void PopoverPresenter::togglePopover()
{
    if (isShown()) {
        closePopover();
        return;
    }
    showPopover(true);
}

void PopoverPresenter::closePopover()
{
    if (m_popover && m_popover->isVisible())
        m_popover->hide();
}

void PopoverPresenter::enterRecordingPopoverMode()
{
    if (!m_setupGate.isSetupDone())
        return;
    m_host.installTrayIcon();
    setupPopover();
    if (!m_originalBehavior && m_popover)
        m_originalBehavior = m_popover->behavior();
    if (m_popover)
        m_popover->setBehavior(TrayPopup::Behavior::applicationDefined);
    showPopover(false);
    raisePopoverWindowForRecording();
    // The window may be complete only after the showing was processed.
    QPointer<PopoverPresenter> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->raisePopoverWindowForRecording();
    });
}

void PopoverPresenter::raisePopoverWindowForRecording()
{
    if (!m_host.isRecording() || !m_popover || !m_popover->isVisible())
        return;
    if (!m_originalLevel)
        m_originalLevel = m_popover->level();
    m_popover->setLevel(TrayPopup::Level::status);
    m_popover->orderFrontRegardless();
}

void PopoverPresenter::exitRecordingPopoverMode(bool keepOpen)
{
    const bool wasInMode = m_originalBehavior.has_value();
    if (wasInMode && m_popover)
        m_popover->setBehavior(*m_originalBehavior);
    m_originalBehavior.reset();
    if (m_popover && m_originalLevel)
        m_popover->setLevel(*m_originalLevel);
    m_originalLevel.reset();
    if (wasInMode && !keepOpen)
        closePopover();
}

} // namespace qrv
