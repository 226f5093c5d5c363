// SPDX-License-Identifier: MIT
#pragma once

#include "capture/MicrophoneDevice.h"
#include "platform/AudioInputChoice.h"

#include <QList>
#include <QObject>
#include <QString>

namespace qrv {

class CaptureInputOpener;
class SoundServerWatch;

// The input devices the settings offer, as the sound server lists them:
// the system default first, then its microphones (outputs' monitors never).
// It follows the server through the app's watch of it, so the list, and
// what it says of each choice, follows devices plugged in or out, the
// default input and the server going or coming back.
//
// Threads: the owner's thread (the main thread); the server is asked on a
// thread of its own (the opener's), so a hung server holds nothing up.
class MicrophoneList final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MicrophoneList)
public:
    static inline const QString kSystemDefaultName = QStringLiteral("System Default");

    // Asks for the devices at once, and again at each of `soundServer`'s
    // news (none: only when asked).
    MicrophoneList(CaptureInputOpener& opener, SoundServerWatch* soundServer, QObject* parent = nullptr);

    QList<MicrophoneDevice> devices() const { return m_devices; }
    // Asks for the devices; changed() comes when the answer changes the list
    // (a later refresh drops an earlier one's answer), and listed() says
    // that it came.
    void refresh();
    // A refresh waits for the server's answer.
    bool isListing() const { return m_isListing; }
    // The last answered refresh found no sound server (or none that
    // answered in time): the list holds only the system default entry.
    bool isUnreadable() const { return m_unreadable; }
    // The last answered refresh reached the server and found no microphone.
    bool noMicrophoneListed() const { return m_noMicrophone; }
    // What the last answered refresh says of `uid`: the input a recording
    // would open, or why none would be (chooseInput() over that listing).
    // Before the first answer nothing is known: nothing is refused.
    AudioInputChoice inputFor(const QString& uid) const
    {
        return m_listed ? chooseInput(m_lastListing, uid) : AudioInputChoice{};
    }

signals:
    // The list changed, or whether it is unreadable, holds no microphone or
    // the default input is an output's monitor.
    void changed();
    // A refresh's answer came (also when it changed nothing).
    void listed();

private:
    void take(const AudioSourceList& list);

    CaptureInputOpener& m_opener;
    QList<MicrophoneDevice> m_devices;
    quint64 m_generation = 0; // tags the latest refresh
    bool m_isListing = false;
    bool m_unreadable = false;
    bool m_noMicrophone = false;
    AudioSourceList m_lastListing;
    bool m_listed = false; // a refresh has been answered
};

} // namespace qrv
