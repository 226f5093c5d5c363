// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyGrabs.h"

#include "platform/x11/X11KeyMapping.h"

#include <QLoggingCategory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcKeys)

namespace qrv {

namespace {

// One grab: an X keycode with one full core modifier mask.
int grabOf(int keycode, unsigned int mask)
{
    return keycode * 256 + static_cast<int>(mask & 0xFF);
}
int keycodeOf(int grab)
{
    return grab / 256;
}
unsigned int maskOf(int grab)
{
    return static_cast<unsigned int>(grab % 256);
}

// A grab fails with BadAccess when another client (the window manager, say)
// holds the same key with the same modifiers; that combination then simply
// cannot be swallowed. The handler collects the failed requests by serial.
QSet<unsigned long>* g_failedSerials = nullptr;
int recordGrabError(Display*, XErrorEvent* error)
{
    if (g_failedSerials && error->error_code == BadAccess)
        g_failedSerials->insert(error->serial);
    return 0;
}

} // namespace

X11KeyGrabs::X11KeyGrabs(X11KeyMapping& mapping) : m_mapping(mapping) {}

void X11KeyGrabs::attach(Display* display, unsigned long root)
{
    m_display = display;
    m_root = root;
}

QHash<int, QSet<unsigned int>> X11KeyGrabs::wantedGrabs(const QList<SwallowableKey>& swallowableKeys,
                                                        bool keyboardSwallowable)
{
    QHash<int, QSet<unsigned int>> wanted;
    for (int keycode = X11KeyMapping::kMinKeycode; keycode <= X11KeyMapping::kMaxKeycode; ++keycode) {
        const std::int64_t code = m_mapping.storedKeyCode(keycode);
        // Modifier keys alone always pass: grabbing them would take the
        // modifier away from every shortcut of the focused application.
        if (X11KeyMapping::isModifierKey(code) || m_mapping.coreBitsOf(keycode) != 0)
            continue;
        if (keyboardSwallowable && XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0) != NoSymbol) {
            // Typing, alone or with Shift; never a shortcut with Control,
            // Alt or Super.
            for (unsigned int mask : m_mapping.coreMasksFor(0))
                wanted[keycode].insert(mask);
            for (unsigned int mask : m_mapping.coreMasksFor(X11KeyMapping::kShift))
                wanted[keycode].insert(mask);
        }
        if (code < 0)
            continue;
        for (const SwallowableKey& key : swallowableKeys) {
            if (key.keyCode != code)
                continue;
            for (unsigned int mask : m_mapping.coreMasksFor(key.modifiers & X11KeyMapping::kStoredModifiers))
                wanted[keycode].insert(mask);
        }
    }
    return wanted;
}

void X11KeyGrabs::apply(const QList<SwallowableKey>& swallowableKeys, bool keyboardSwallowable)
{
    if (!m_display)
        return;
    const QHash<int, QSet<unsigned int>> wanted = wantedGrabs(swallowableKeys, keyboardSwallowable);
    const QList<unsigned int> lockStates = X11KeyMapping::subsetsOf(m_mapping.lockBits());
    QSet<int> wantedGrabs;
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        for (unsigned int mask : it.value()) {
            for (unsigned int locks : lockStates)
                wantedGrabs.insert(grabOf(it.key(), mask | locks));
        }
    }

    for (int grab : std::as_const(m_heldGrabs)) {
        if (!wantedGrabs.contains(grab))
            XUngrabKey(m_display, keycodeOf(grab), maskOf(grab), m_root);
    }
    m_heldGrabs.intersect(wantedGrabs);
    m_refusedGrabs.clear();

    // Each combination is grabbed on its own, so one that another client
    // holds does not cost us the others.
    QSet<unsigned long> failedSerials;
    QHash<unsigned long, int> requests;
    g_failedSerials = &failedSerials;
    auto* previous = XSetErrorHandler(recordGrabError);
    for (int grab : std::as_const(wantedGrabs)) {
        if (m_heldGrabs.contains(grab))
            continue;
        requests.insert(NextRequest(m_display), grab);
        XGrabKey(m_display, keycodeOf(grab), maskOf(grab), m_root, False, GrabModeAsync, GrabModeSync);
    }
    XSync(m_display, False);
    XSetErrorHandler(previous);
    g_failedSerials = nullptr;
    for (auto it = requests.cbegin(); it != requests.cend(); ++it) {
        if (failedSerials.contains(it.key()))
            m_refusedGrabs.insert(it.value());
        else
            m_heldGrabs.insert(it.value());
    }
    if (!m_refusedGrabs.isEmpty()) {
        QSet<int> keycodes;
        for (int grab : std::as_const(m_refusedGrabs))
            keycodes.insert(keycodeOf(grab));
        qCInfo(lcKeys) << "another client holds" << m_refusedGrabs.size() << "modifier combinations of"
                       << keycodes.size() << "keys; those presses cannot be swallowed";
    }
    m_wantedGrabs = wanted;
}

void X11KeyGrabs::release()
{
    if (!m_display)
        return;
    QSet<int> keycodes;
    for (int grab : std::as_const(m_heldGrabs))
        keycodes.insert(keycodeOf(grab));
    for (int keycode : std::as_const(keycodes))
        XUngrabKey(m_display, keycode, AnyModifier, m_root);
    m_heldGrabs.clear();
    m_refusedGrabs.clear();
    m_wantedGrabs.clear();
    XSync(m_display, False);
    m_display = nullptr;
}

bool X11KeyGrabs::pressComesThroughGrab(int keycode, unsigned int heldModifiers) const
{
    const auto wanted = m_wantedGrabs.constFind(keycode);
    if (wanted == m_wantedGrabs.cend())
        return false;
    // The raw press arrives before the server decides on the grab, and the
    // modifier keys seen so far are the ones the server decides with.
    if (!wanted->contains(heldModifiers))
        return false;
    const unsigned int lockBits = m_mapping.lockBits();
    bool everyLockState = true;
    for (unsigned int locks : X11KeyMapping::subsetsOf(lockBits))
        everyLockState = everyLockState && m_heldGrabs.contains(grabOf(keycode, heldModifiers | locks));
    if (everyLockState)
        return true;
    // Another client holds this combination in some lock state: ask the
    // server which lock state holds now.
    XkbStateRec state;
    if (!m_display || XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return false;
    return m_heldGrabs.contains(grabOf(keycode, heldModifiers | (static_cast<unsigned int>(state.mods) & lockBits)));
}

} // namespace qrv
