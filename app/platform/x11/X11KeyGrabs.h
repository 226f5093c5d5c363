// SPDX-License-Identifier: MIT
#pragma once

#include "platform/KeyEventSource.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QtGlobal>

struct _XDisplay;

namespace qrv {

class X11KeyMapping;

// The passive key grabs of the key source on the root window.
//
// It works out which keys are to be grabbed with which core modifier masks
// (the keys a hotkey may swallow, with exactly their modifiers; typing alone
// or with Shift while the whole keyboard may be swallowed; never a modifier
// key), grabs each combination in every state of the lock bits, one request
// at a time so that a combination another client holds costs no other, and
// ungrabs what is no longer wanted. It tells whether a key's press will come
// through one of its grabs.
//
// Threading: the thread that owns the display it is attached to. Grabbing
// and ungrabbing make a round trip to the server each time.
class X11KeyGrabs final {
    Q_DISABLE_COPY_MOVE(X11KeyGrabs)

public:
    explicit X11KeyGrabs(X11KeyMapping& mapping);

    // Grabs on `root` of `display` from now on.
    void attach(_XDisplay* display, unsigned long root);

    // Grabs what the requested keys want under the current mapping, and
    // ungrabs the rest.
    void apply(const QList<SwallowableKey>& swallowableKeys, bool keyboardSwallowable);
    // Ungrabs every key and forgets the display.
    void release();

    // Whether some grab is wanted for an X keycode.
    bool isGrabbed(int keycode) const { return m_wantedGrabs.contains(keycode); }
    // Whether a press of `keycode` with `heldModifiers` (core bits, lock bits
    // aside) held will come through one of our grabs.
    bool pressComesThroughGrab(int keycode, unsigned int heldModifiers) const;

private:
    // The core modifier masks (lock bits aside) for which each X keycode is
    // to be grabbed now.
    QHash<int, QSet<unsigned int>> wantedGrabs(const QList<SwallowableKey>& swallowableKeys, bool keyboardSwallowable);

    X11KeyMapping& m_mapping;
    _XDisplay* m_display = nullptr;
    unsigned long m_root = 0;

    QHash<int, QSet<unsigned int>> m_wantedGrabs; // keycode -> core masks, lock bits aside
    QSet<int> m_heldGrabs;                        // keycode * 256 + full core mask, held by us
    QSet<int> m_refusedGrabs;                     // the same, held by another client
};

} // namespace qrv
