// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyEventSource.h"

#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/XkbKeyText.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

Q_LOGGING_CATEGORY(lcKeys, "qrv.platform.keys")

namespace qrv {

namespace {

constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::uint64_t kStoredModifiers = kShift | kControl | kOption | kCommand;

// The modifier bit a side-specific modifier key sets, by stored key code.
std::uint64_t modifierBitOf(std::int64_t keyCode)
{
    switch (keyCode) {
    case 54:
    case 55:
        return kCommand;
    case 56:
    case 60:
        return kShift;
    case 58:
    case 61:
        return kOption;
    case 59:
    case 62:
        return kControl;
    default:
        return 0;
    }
}

constexpr std::int64_t kCapsLockKeyCode = 57;

constexpr int kMinKeycode = 8;
constexpr int kMaxKeycode = 255;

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

// Every mask made of some of the bits of `bits`, the empty one included.
QList<unsigned int> subsetsOf(unsigned int bits)
{
    QList<unsigned int> subsets{0};
    for (unsigned int bit = 1; bit <= 0x80; bit <<= 1) {
        if (!(bits & bit))
            continue;
        const qsizetype count = subsets.size();
        for (qsizetype i = 0; i < count; ++i)
            subsets.append(subsets[i] | bit);
    }
    return subsets;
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

void scheduleWithTimer(std::chrono::milliseconds delay, QObject* context, std::function<void()> work)
{
    QTimer::singleShot(delay, context, std::move(work));
}

} // namespace

X11KeyEventSource::X11KeyEventSource(QObject* parent) : X11KeyEventSource(scheduleWithTimer, parent) {}

X11KeyEventSource::X11KeyEventSource(Scheduler scheduler, QObject* parent)
    : QObject(parent), m_schedule(scheduler ? std::move(scheduler) : Scheduler(scheduleWithTimer))
{}

X11KeyEventSource::~X11KeyEventSource()
{
    stop();
}

bool X11KeyEventSource::isRunning() const
{
    return m_display != nullptr;
}

bool X11KeyEventSource::start(Handler handler)
{
    m_handler = std::move(handler);
    if (m_display)
        return true;

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        qCInfo(lcKeys) << "no X server to read key events from";
        return false;
    }
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display, "XInputExtension", &m_xiOpcode, &event, &error)) {
        qCInfo(lcKeys) << "the X server has no XInput extension";
        XCloseDisplay(display);
        return false;
    }
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2) {
        qCInfo(lcKeys) << "the X server has no XInput 2";
        XCloseDisplay(display);
        return false;
    }
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    int xkbOpcode = 0;
    int xkbError = 0;
    if (!XkbQueryExtension(display, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        XCloseDisplay(display);
        return false;
    }
    // Held keys repeat as presses only, so a repeat is told apart from a new press.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // Presses that come through our grabs carry the modifiers and the layout
    // group a key lookup uses. Without LookupStateWhenGrabbed the server
    // leaves a locked group out of a grabbed event, and without
    // GrabsUseXKBState it sends no group at all.
    const unsigned int grabState = XkbPCF_GrabsUseXKBStateMask | XkbPCF_LookupStateWhenGrabbed;
    unsigned int controls = grabState;
    m_grabbedStateHasGroup = XkbSetPerClientControls(display, grabState, &controls)
                             && (controls & grabState) == grabState;
    if (!m_grabbedStateHasGroup)
        qCInfo(lcKeys) << "the X server does not report the layout group of grabbed keys; typed text follows its state";
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

    m_display = display;
    m_root = DefaultRootWindow(display);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISelectEvents(display, m_root, &mask, 1);

    refreshKeymap();
    applyGrabs();
    XSync(display, False);

    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyEventSource::readEvents);
    // Every round trip (a grab's XSync, a keymap read) moves the events that
    // arrived meanwhile from the socket into Xlib's queue, where the socket
    // notifier no longer sees them: a key press could wait there until the
    // next one. Before the event loop sleeps, whatever is queued is read.
    if (auto* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_display && XEventsQueued(m_display, QueuedAlready) > 0)
                readEvents();
        });
    }
    // Events may already wait in Xlib's queue after the round trips above.
    readEvents();
    return true;
}

void X11KeyEventSource::stop()
{
    if (!m_display)
        return;
    // A press still waiting for its answer goes on to the focused window.
    m_openHold = 0;
    releaseGrabs();
    delete m_notifier;
    m_notifier = nullptr;
    m_keyText.reset();
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_heldKeycodes.clear();
    m_swallowedKeycodes.clear();
    m_observedGrabbedPresses.clear();
    m_keyCodeCache.clear();
}

void X11KeyEventSource::setSwallowableKeys(const QList<SwallowableKey>& keys)
{
    if (keys == m_swallowableKeys)
        return;
    m_swallowableKeys = keys;
    applyGrabs();
}

void X11KeyEventSource::setKeyboardSwallowable(bool on)
{
    if (on == m_keyboardSwallowable)
        return;
    m_keyboardSwallowable = on;
    applyGrabs();
}

void X11KeyEventSource::refreshKeymap()
{
    m_keyCodeCache.clear();
    m_keyText.reset();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xcb_connection_t* connection = XGetXCBConnection(m_display);
    if (context && connection) {
        const std::int32_t deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        xkb_keymap* keymap = deviceId >= 0 ? xkb_x11_keymap_new_from_device(context, connection, deviceId,
                                                                            XKB_KEYMAP_COMPILE_NO_FLAGS)
                                           : nullptr;
        if (keymap) {
            m_keyText = std::make_unique<XkbKeyText>(keymap);
            xkb_keymap_unref(keymap);
        }
    }
    if (context)
        xkb_context_unref(context); // a keymap keeps its context alive
    refreshModifierMap();
}

void X11KeyEventSource::refreshModifierMap()
{
    m_coreBitsOfKeycode.fill(0);
    m_shiftBits = m_controlBits = m_optionBits = m_commandBits = 0;
    m_lockBits = LockMask;
    XModifierKeymap* map = XGetModifierMapping(m_display);
    if (!map)
        return;
    for (int index = 0; index < 8; ++index) {
        for (int slot = 0; slot < map->max_keypermod; ++slot) {
            const int keycode = map->modifiermap[index * map->max_keypermod + slot];
            if (keycode < kMinKeycode || keycode > kMaxKeycode)
                continue;
            const unsigned int bit = 1u << index;
            m_coreBitsOfKeycode[size_t(keycode)] |= bit;
            // Num Lock and Scroll Lock lock a core bit; every state of theirs
            // is grabbed alike.
            const KeySym keysym = XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0);
            if (keysym == XK_Num_Lock || keysym == XK_Scroll_Lock) {
                m_lockBits |= bit;
                continue;
            }
            switch (modifierBitOf(storedKeyCode(keycode))) {
            case kShift:
                m_shiftBits |= bit;
                break;
            case kControl:
                m_controlBits |= bit;
                break;
            case kOption:
                m_optionBits |= bit;
                break;
            case kCommand:
                m_commandBits |= bit;
                break;
            default:
                break;
            }
        }
    }
    XFreeModifiermap(map);
    // A bit shared with a modifier is no lock bit.
    m_lockBits &= ~(m_shiftBits | m_controlBits | m_optionBits | m_commandBits) | LockMask;
}

QList<unsigned int> X11KeyEventSource::coreMasksFor(std::uint64_t flags) const
{
    QList<unsigned int> masks{0};
    const std::pair<std::uint64_t, unsigned int> modifiers[] = {{kShift, m_shiftBits},
                                                                {kControl, m_controlBits},
                                                                {kOption, m_optionBits},
                                                                {kCommand, m_commandBits}};
    for (const auto& [flag, bits] : modifiers) {
        if (!(flags & flag))
            continue;
        // Any non-empty choice of the modifier's bits: left Alt on Mod1 and
        // a right Alt that the layout puts on Mod5 are both Option.
        QList<unsigned int> choices = subsetsOf(bits);
        choices.removeAll(0u);
        QList<unsigned int> combined;
        for (unsigned int mask : std::as_const(masks)) {
            for (unsigned int choice : std::as_const(choices))
                combined.append(mask | choice);
        }
        masks = combined; // empty when no key gives this modifier
    }
    return masks;
}

QHash<int, QSet<unsigned int>> X11KeyEventSource::wantedGrabs()
{
    QHash<int, QSet<unsigned int>> wanted;
    for (int keycode = kMinKeycode; keycode <= kMaxKeycode; ++keycode) {
        const std::int64_t code = storedKeyCode(keycode);
        // Modifier keys alone always pass: grabbing them would take the
        // modifier away from every shortcut of the focused application.
        if (modifierBitOf(code) != 0 || code == kCapsLockKeyCode || m_coreBitsOfKeycode[size_t(keycode)] != 0)
            continue;
        if (m_keyboardSwallowable && XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0) != NoSymbol) {
            // Typing, alone or with Shift; never a shortcut with Control,
            // Alt or Super.
            for (unsigned int mask : coreMasksFor(0))
                wanted[keycode].insert(mask);
            for (unsigned int mask : coreMasksFor(kShift))
                wanted[keycode].insert(mask);
        }
        if (code < 0)
            continue;
        for (const SwallowableKey& key : std::as_const(m_swallowableKeys)) {
            if (key.keyCode != code)
                continue;
            for (unsigned int mask : coreMasksFor(key.modifiers & kStoredModifiers))
                wanted[keycode].insert(mask);
        }
    }
    return wanted;
}

void X11KeyEventSource::applyGrabs()
{
    if (!m_display)
        return;
    const QHash<int, QSet<unsigned int>> wanted = wantedGrabs();
    const QList<unsigned int> lockStates = subsetsOf(m_lockBits);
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
    // The round trips above may have read events into Xlib's queue, where
    // the socket notifier no longer sees them: read them on the next turn.
    QMetaObject::invokeMethod(this, &X11KeyEventSource::readEvents, Qt::QueuedConnection);
}

void X11KeyEventSource::releaseGrabs()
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
}

void X11KeyEventSource::readEvents()
{
    if (!m_display)
        return;
    while (m_display && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handleEvent(event);
    }
}

void X11KeyEventSource::handleEvent(XEvent& event)
{
    if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode) {
        if (XGetEventData(m_display, &event.xcookie)) {
            const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
            const int evtype = raw->evtype;
            const int detail = raw->detail;
            XFreeEventData(m_display, &event.xcookie);
            if (evtype == XI_RawKeyPress || evtype == XI_RawKeyRelease)
                handleRawKey(detail, evtype == XI_RawKeyPress);
        }
        return;
    }
    if (event.type == KeyPress) {
        handleGrabbedPress(event);
        return;
    }
    if (event.type == KeyRelease) {
        handleGrabbedRelease(static_cast<int>(event.xkey.keycode));
        return;
    }
    if (event.type == m_xkbEventBase) {
        const auto* xkbEvent = reinterpret_cast<const XkbAnyEvent*>(&event);
        if (xkbEvent->xkb_type == XkbNewKeyboardNotify || xkbEvent->xkb_type == XkbMapNotify) {
            refreshKeymap();
            applyGrabs();
        }
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        refreshKeymap();
        applyGrabs();
    }
}

void X11KeyEventSource::handleRawKey(int keycode, bool press)
{
    if (press) {
        // A press that a grab of ours catches is decided when the grab
        // delivers it.
        if (pressComesThroughGrab(keycode))
            return;
        const bool repeat = m_heldKeycodes.contains(keycode);
        m_heldKeycodes.insert(keycode);
        if (m_wantedGrabs.contains(keycode))
            m_observedGrabbedPresses.insert(keycode);
        emitKey(keycode, true, repeat, false, nullptr);
        return;
    }
    // A release reaches us either raw or, while our grab still holds the
    // key, through the grab; whichever comes first counts.
    handleGrabbedRelease(keycode);
}

unsigned int X11KeyEventSource::heldCoreModifiers() const
{
    unsigned int mask = 0;
    for (int keycode : m_heldKeycodes) {
        if (keycode >= kMinKeycode && keycode <= kMaxKeycode)
            mask |= m_coreBitsOfKeycode[size_t(keycode)];
    }
    return mask & ~m_lockBits;
}

bool X11KeyEventSource::pressComesThroughGrab(int keycode) const
{
    const auto wanted = m_wantedGrabs.constFind(keycode);
    if (wanted == m_wantedGrabs.cend())
        return false;
    // The raw press arrives before the server decides on the grab, and the
    // modifier keys seen so far are the ones the server decides with.
    const unsigned int held = heldCoreModifiers();
    if (!wanted->contains(held))
        return false;
    bool everyLockState = true;
    for (unsigned int locks : subsetsOf(m_lockBits))
        everyLockState = everyLockState && m_heldGrabs.contains(grabOf(keycode, held | locks));
    if (everyLockState)
        return true;
    // Another client holds this combination in some lock state: ask the
    // server which lock state holds now.
    XkbStateRec state;
    if (!m_display || XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return false;
    return m_heldGrabs.contains(grabOf(keycode, held | (static_cast<unsigned int>(state.mods) & m_lockBits)));
}

void X11KeyEventSource::allowEvents(int mode, unsigned long time)
{
    if (!m_display)
        return;
    XAllowEvents(m_display, mode, time);
    XFlush(m_display);
}

void X11KeyEventSource::handleGrabbedPress(XEvent& event)
{
    const int keycode = static_cast<int>(event.xkey.keycode);
    const unsigned long time = event.xkey.time;
    // Its raw press was handed on as observed already (the modifiers seen
    // did not foretell this grab): the answer was given, the key passes on.
    if (m_observedGrabbedPresses.contains(keycode)) {
        allowEvents(ReplayKeyboard, time);
        return;
    }
    const bool repeat = m_heldKeycodes.contains(keycode);
    m_heldKeycodes.insert(keycode);
    if (m_deciding) {
        // The handler is still busy with an earlier press (which went on at
        // its deadline): this one cannot wait for it either.
        allowEvents(ReplayKeyboard, time);
        m_observedGrabbedPresses.insert(keycode);
        emitKey(keycode, true, repeat, false, nullptr, event.xkey.state);
        return;
    }

    // The keyboard stays frozen until the answer: a press left unanswered
    // for too long goes on to the focused window, and a later answer can no
    // longer take it back.
    const quint64 hold = ++m_lastHold;
    m_openHold = hold;
    m_schedule(kAnswerDeadline, this, [this, hold, time] {
        if (m_openHold != hold)
            return;
        m_openHold = 0;
        qCInfo(lcKeys) << "a held key press got no answer in time and went on to the focused window";
        allowEvents(ReplayKeyboard, time);
    });
    bool swallow = false;
    m_deciding = true;
    emitKey(keycode, true, repeat, true, &swallow, event.xkey.state);
    m_deciding = false;
    // The press was taken already; its repeats stay with us too, so the
    // focused application never sees a stray repeat of it.
    if (repeat && m_swallowedKeycodes.contains(keycode))
        swallow = true;
    if (m_openHold != hold)
        return;
    m_openHold = 0;
    if (swallow)
        m_swallowedKeycodes.insert(keycode);
    allowEvents(swallow ? AsyncKeyboard : ReplayKeyboard, time);
}

void X11KeyEventSource::handleGrabbedRelease(int keycode)
{
    if (!m_heldKeycodes.remove(keycode))
        return;
    m_swallowedKeycodes.remove(keycode);
    m_observedGrabbedPresses.remove(keycode);
    emitKey(keycode, false, false, false, nullptr);
}

void X11KeyEventSource::emitKey(int keycode, bool press, bool isRepeat, bool swallowable, bool* swallow,
                                std::optional<unsigned int> coreState)
{
    if (!m_handler)
        return;
    KeyEvent key;
    key.keyCode = storedKeyCode(keycode);
    key.nativeKeyCode = static_cast<std::uint32_t>(keycode);
    key.isAutoRepeat = isRepeat;
    key.flags = currentFlags();
    key.hold = swallowable ? KeyHold::heldForAnswer : KeyHold::observedOnly;
    if (modifierBitOf(key.keyCode) != 0 || key.keyCode == kCapsLockKeyCode) {
        if (isRepeat)
            return;
        key.type = KeyEventType::FlagsChanged;
    } else {
        key.type = press ? KeyEventType::KeyDown : KeyEventType::KeyUp;
        if (press)
            key.text = typedText(keycode, coreState);
    }
    // A copy: the handler may stop or replace the source meanwhile.
    const Handler handler = m_handler;
    const bool handled = handler(key);
    if (swallow)
        *swallow = swallowable && handled;
}

std::int64_t X11KeyEventSource::storedKeyCode(int keycode)
{
    const auto cached = m_keyCodeCache.constFind(keycode);
    if (cached != m_keyCodeCache.cend())
        return *cached;
    const std::int64_t code =
        m_display ? x11keys::keyCodeForX11Keycode(m_display, static_cast<unsigned int>(keycode)).value_or(-1) : -1;
    m_keyCodeCache.insert(keycode, code);
    return code;
}

std::uint64_t X11KeyEventSource::currentFlags() const
{
    std::uint64_t flags = 0;
    for (int keycode : m_heldKeycodes) {
        const auto cached = m_keyCodeCache.constFind(keycode);
        if (cached != m_keyCodeCache.cend())
            flags |= modifierBitOf(*cached);
    }
    if (m_display) {
        XkbStateRec state;
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask))
            flags |= kCapsLock;
    }
    return flags;
}

QString X11KeyEventSource::typedText(int keycode, std::optional<unsigned int> coreState)
{
    if (!m_keyText || !m_display)
        return {};
    // A grabbed press carries the modifiers and the group it was typed in.
    // Otherwise the server's state now stands in for it: the same unless
    // the layout or a modifier changed since the press.
    if (!coreState || !m_grabbedStateHasGroup) {
        XkbStateRec state;
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
            return {};
        coreState = XkbBuildCoreState(state.mods, state.group);
    }
    return m_keyText->text(static_cast<unsigned int>(keycode), *coreState);
}

} // namespace qrv

#include "moc_X11KeyEventSource.cpp"
