// SPDX-License-Identifier: MIT
#include "capture/MicrophoneList.h"

#include "capture/CaptureInputOpener.h"
#include "capture/CaptureLog.h"
#include "platform/SoundServerWatch.h"

#include <memory>

namespace qrv {

MicrophoneList::MicrophoneList(CaptureInputOpener& opener, SoundServerWatch* soundServer, QObject* parent)
    : QObject(parent), m_opener(opener), m_devices{{QString(), kSystemDefaultName}}
{
    // The system default is listed before the server has answered. The
    // list, and with it the page's notes and the level meter, follows the
    // sound server by itself.
    if (soundServer)
        connect(soundServer, &SoundServerWatch::changed, this, &MicrophoneList::refresh);
    refresh();
}

void MicrophoneList::refresh()
{
    const quint64 refresh = ++m_generation;
    m_isListing = true;
    // Held by the question, which may outlive the list (a hung server).
    std::shared_ptr<AudioSourceBackend> backend = m_opener.sharedBackend();
    m_opener.ask(
        this, [backend] { return backend->listSources(); },
        [this, refresh](const AudioSourceList& list) {
            if (refresh == m_generation)
                take(list); // else a later refresh answers
        });
}

void MicrophoneList::take(const AudioSourceList& list)
{
    m_isListing = false;
    const bool monitorChanged = list.defaultIsMonitor != m_lastListing.defaultIsMonitor;
    m_lastListing = list;
    m_listed = true;
    QList<MicrophoneDevice> devices{{QString(), kSystemDefaultName}};
    for (const AudioInputSource& source : list.sources) {
        if (!source.name.isEmpty() && !source.description.isEmpty())
            devices.append({source.name, source.description});
    }
    if (!list.serverReachable)
        qCInfo(lcCapture) << "No input devices listed:" << list.error;
    const bool unreadable = !list.serverReachable;
    const bool noMicrophone = list.serverReachable && devices.size() == 1;
    if (devices != m_devices || unreadable != m_unreadable || noMicrophone != m_noMicrophone || monitorChanged) {
        m_devices = devices;
        m_unreadable = unreadable;
        m_noMicrophone = noMicrophone;
        emit changed();
    }
    emit listed();
}

} // namespace qrv

#include "moc_MicrophoneList.cpp"
