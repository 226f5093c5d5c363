// SPDX-License-Identifier: MIT
#include "shell/PopoverPresenter.h"

#include "platform/PlatformFactory.h"
#include "platform/WindowDesktops.h"

#include <QTimer>

namespace qrv {

PopoverPresenter::PopoverPresenter(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks)) {}

PopoverPresenter::~PopoverPresenter()
{
    delete m_popover.data();
}

void PopoverPresenter::setupPopover()
{
    if (m_popover)
        return;
    QWidget* content = m_hooks.makeContent ? m_hooks.makeContent() : new QWidget;
    m_popover = new TrayPopup(content, PlatformFactory::createWindowDesktops());
    m_popover->setBehavior(TrayPopup::Behavior::transient);
}

void PopoverPresenter::showPopover(bool activate)
{
    if (!m_hooks.isSetupDone()) {
        m_hooks.showSetupPanel();
        return;
    }
    const bool hasItem = m_hooks.installTrayIcon();
    setupPopover();
    if (!hasItem || !m_popover)
        return;
    if (m_popover->isShown())
        return; // already there: the app is not activated either
    m_popover->showRelativeTo(m_hooks.anchorRect(), activate);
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
    if (!m_hooks.isSetupDone())
        return;
    m_hooks.installTrayIcon();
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
    if (!m_hooks.isRecording() || !m_popover || !m_popover->isVisible())
        return;
    if (!m_originalLevel)
        m_originalLevel = m_popover->level();
    m_popover->setLevel(TrayPopup::Level::status);
    m_popover->orderFrontRegardless();
}

void PopoverPresenter::exitRecordingPopoverMode()
{
    const bool wasInMode = m_originalBehavior.has_value();
    if (wasInMode && m_popover)
        m_popover->setBehavior(*m_originalBehavior);
    m_originalBehavior.reset();
    if (m_popover && m_originalLevel)
        m_popover->setLevel(*m_originalLevel);
    m_originalLevel.reset();
    if (wasInMode)
        closePopover();
}

} // namespace qrv
