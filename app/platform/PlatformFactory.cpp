// SPDX-License-Identifier: MIT
#include "platform/PlatformFactory.h"

#include "platform/KeychainSecretStore.h"
#include "platform/SoundServerWatch.h"
#include "platform/XdgAutostartLoginItem.h"
#include "platform/pulse/PulseAudioSourceBackend.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseSourceWatch.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11KeyEventSource.h"
#include "platform/x11/X11PasteInjector.h"
#include "platform/x11/X11RunningApplications.h"
#include "platform/x11/X11WindowDesktops.h"

namespace qrv::PlatformFactory {

std::shared_ptr<AudioSourceBackend> createAudioSourceBackend()
{
    return std::make_shared<pulse::PulseAudioSourceBackend>();
}

std::unique_ptr<AudioSourceWatch> watchAudioSources(std::function<void()> changed)
{
    return std::make_unique<pulse::PulseSourceWatch>(std::move(changed));
}

std::unique_ptr<SoundServerWatch> createSoundServerWatch()
{
    return std::make_unique<SoundServerWatch>(&watchAudioSources);
}

void interruptSoundServerWaits()
{
    pulse::PulseConnection::interruptAllWaits();
}

std::unique_ptr<KeyEventSource> createKeyEventSource()
{
    return std::make_unique<X11KeyEventSource>();
}

std::unique_ptr<SecretStore> createSecretStore()
{
    return std::make_unique<KeychainSecretStore>();
}

std::unique_ptr<LoginItem> createLoginItem(const QString& executable)
{
    return std::make_unique<XdgAutostartLoginItem>(QStringLiteral("com.kelto.Quorvellantis"),
                                                   QStringLiteral("Quorvellantis"), executable);
}

std::unique_ptr<RunningApplications> createRunningApplications(std::function<QString(quint64)> appIdOfWindow)
{
    return std::make_unique<X11RunningApplications>(std::move(appIdOfWindow));
}

std::unique_ptr<RunningApplications> createRunningApplications()
{
    auto tracker = std::make_shared<X11ActiveWindowTracker>();
    return std::make_unique<X11RunningApplications>(
        [tracker](quint64 windowId) { return tracker->applicationId(windowId); });
}

std::unique_ptr<PasteInjector> createPasteInjector()
{
    return std::make_unique<X11PasteInjector>();
}

std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker()
{
    return std::make_unique<X11ActiveWindowTracker>();
}

std::unique_ptr<WindowDesktops> createWindowDesktops()
{
    return std::make_unique<X11WindowDesktops>();
}

InputCapabilities probeInputCapabilities()
{
    return probeX11InputCapabilities();
}

} // namespace qrv::PlatformFactory
