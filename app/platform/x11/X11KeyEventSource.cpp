// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyEventSource.h"

#include "platform/x11/X11KeyCodes.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

Q_LOGGING_CATEGORY(lcKeys, "qrv.platform.keys")

namespace qrv {

namespace {

constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;
constexpr std::uint64_t kCapsLock = 0x10000;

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

// The eight core modifier bits; every combination of them is grabbed one by
// one, so a combination another client holds does not cost us the others.
constexpr unsigned int kModifierCombinations = 256;

} // namespace

struct X11KeyEventSource::Xkb {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int deviceId = -1;

    ~Xkb()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }
};

X11KeyEventSource::X11KeyEventSource(QObject* parent)
    : QObject(parent)
{
}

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
    // Events may already wait in Xlib's queue after the round trips above.
    readEvents();
    return true;
}

void X11KeyEventSource::stop()
{
    if (!m_display)
        return;
    releaseGrabs();
    delete m_notifier;
    m_notifier = nullptr;
    m_xkb.reset();
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_heldKeycodes.clear();
    m_swallowedKeycodes.clear();
    m_keyCodeCache.clear();
}

void X11KeyEventSource::setSwallowableKeys(const QSet<std::int64_t>& keyCodes)
{
    if (keyCodes == m_swallowableKeys)
        return;
    m_swallowableKeys = keyCodes;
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
    auto xkb = std::make_unique<Xkb>();
    xkb->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xcb_connection_t* connection = XGetXCBConnection(m_display);
    if (xkb->context && connection) {
        xkb->deviceId = xkb_x11_get_core_keyboard_device_id(connection);
        if (xkb->deviceId >= 0) {
            xkb->keymap = xkb_x11_keymap_new_from_device(xkb->context, connection, xkb->deviceId,
                                                         XKB_KEYMAP_COMPILE_NO_FLAGS);
            if (xkb->keymap)
                xkb->state = xkb_x11_state_new_from_device(xkb->keymap, connection, xkb->deviceId);
        }
    }
    if (xkb->state)
        m_xkb = std::move(xkb);
    else
        m_xkb.reset();
}

void X11KeyEventSource::applyGrabs()
{
    if (!m_display)
        return;
    QSet<int> wanted;
    const int minKeycode = 8;
    const int maxKeycode = 255;
    for (int keycode = minKeycode; keycode <= maxKeycode; ++keycode) {
        const std::int64_t code = storedKeyCode(keycode);
        // Modifier keys alone always pass: grabbing them would take the
        // modifier away from every shortcut of the focused application.
        if (modifierBitOf(code) != 0 || code == kCapsLockKeyCode)
            continue;
        if (m_keyboardSwallowable) {
            if (XkbKeycodeToKeysym(m_display, static_cast<KeyCode>(keycode), 0, 0) != NoSymbol)
                wanted.insert(keycode);
        } else if (code >= 0 && m_swallowableKeys.contains(code)) {
            wanted.insert(keycode);
        }
    }

    for (int keycode : std::as_const(m_grabbedKeycodes)) {
        if (!wanted.contains(keycode)) {
            XUngrabKey(m_display, keycode, AnyModifier, m_root);
            m_unheldCombinations.remove(keycode);
        }
    }
    // First one grab per key for every modifier combination at once; where
    // another client holds some combination of the key, that fails as a
    // whole, and the key is grabbed combination by combination instead.
    QList<int> newKeycodes;
    for (int keycode : std::as_const(wanted)) {
        if (!m_grabbedKeycodes.contains(keycode))
            newKeycodes.append(keycode);
    }
    QSet<unsigned long> failedSerials;
    QHash<unsigned long, QPair<int, unsigned int>> requests;
    g_failedSerials = &failedSerials;
    auto* previous = XSetErrorHandler(recordGrabError);
    for (int keycode : std::as_const(newKeycodes)) {
        requests.insert(NextRequest(m_display), {keycode, AnyModifier});
        XGrabKey(m_display, keycode, AnyModifier, m_root, False, GrabModeAsync, GrabModeSync);
    }
    XSync(m_display, False);
    QList<int> contested;
    for (unsigned long serial : std::as_const(failedSerials))
        contested.append(requests.value(serial).first);
    failedSerials.clear();
    requests.clear();
    for (int keycode : std::as_const(contested)) {
        for (unsigned int modifiers = 0; modifiers < kModifierCombinations; ++modifiers) {
            requests.insert(NextRequest(m_display), {keycode, modifiers});
            XGrabKey(m_display, keycode, modifiers, m_root, False, GrabModeAsync, GrabModeSync);
        }
    }
    XSync(m_display, False);
    XSetErrorHandler(previous);
    g_failedSerials = nullptr;
    for (unsigned long serial : std::as_const(failedSerials)) {
        const auto request = requests.value(serial, {-1, 0});
        if (request.first >= 0)
            m_unheldCombinations[request.first].insert(request.second);
    }
    for (auto it = m_unheldCombinations.cbegin(); it != m_unheldCombinations.cend(); ++it) {
        if (!it.value().isEmpty())
            qCInfo(lcKeys) << "another client holds key" << it.key() << "with" << it.value().size()
                           << "modifier combinations; those presses cannot be swallowed";
    }
    m_grabbedKeycodes = wanted;
    // The round trips above may have read events into Xlib's queue, where
    // the socket notifier no longer sees them: read them on the next turn.
    QMetaObject::invokeMethod(this, &X11KeyEventSource::readEvents, Qt::QueuedConnection);
}

void X11KeyEventSource::releaseGrabs()
{
    if (!m_display)
        return;
    for (int keycode : std::as_const(m_grabbedKeycodes))
        XUngrabKey(m_display, keycode, AnyModifier, m_root);
    m_grabbedKeycodes.clear();
    m_unheldCombinations.clear();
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
            if (raw->evtype == XI_RawKeyPress || raw->evtype == XI_RawKeyRelease)
                handleRawKey(raw->detail, raw->evtype == XI_RawKeyPress);
            XFreeEventData(m_display, &event.xcookie);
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
        // A grabbed key's press is decided when the grab delivers it, unless
        // it came with modifiers whose grab another client holds.
        if (m_grabbedKeycodes.contains(keycode) && !pressIsHeldElsewhere(keycode))
            return;
        const bool repeat = m_heldKeycodes.contains(keycode);
        m_heldKeycodes.insert(keycode);
        emitKey(keycode, true, repeat, false, nullptr);
        return;
    }
    // A release reaches us either raw or, while our grab still holds the
    // key, through the grab; whichever comes first counts.
    handleGrabbedRelease(keycode);
}

bool X11KeyEventSource::pressIsHeldElsewhere(int keycode) const
{
    const auto unheld = m_unheldCombinations.constFind(keycode);
    if (unheld == m_unheldCombinations.cend() || unheld->isEmpty() || !m_display)
        return false;
    XkbStateRec state;
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return false;
    return unheld->contains(static_cast<unsigned int>(state.mods) & 0xFF);
}

void X11KeyEventSource::handleGrabbedPress(XEvent& event)
{
    const int keycode = static_cast<int>(event.xkey.keycode);
    const bool repeat = m_heldKeycodes.contains(keycode);
    m_heldKeycodes.insert(keycode);
    bool swallow = false;
    if (repeat && m_swallowedKeycodes.contains(keycode)) {
        // The press was taken already; its repeats stay with us too, so the
        // focused application never sees a stray repeat of it.
        emitKey(keycode, true, true, true, &swallow);
        swallow = true;
    } else {
        emitKey(keycode, true, repeat, true, &swallow);
    }
    if (swallow)
        m_swallowedKeycodes.insert(keycode);
    if (m_display) {
        XAllowEvents(m_display, swallow ? AsyncKeyboard : ReplayKeyboard, event.xkey.time);
        XFlush(m_display);
    }
}

void X11KeyEventSource::handleGrabbedRelease(int keycode)
{
    if (!m_heldKeycodes.remove(keycode))
        return;
    m_swallowedKeycodes.remove(keycode);
    emitKey(keycode, false, false, false, nullptr);
}

void X11KeyEventSource::emitKey(int keycode, bool press, bool isRepeat, bool swallowable, bool* swallow)
{
    if (!m_handler)
        return;
    KeyEvent key;
    key.keyCode = storedKeyCode(keycode);
    key.nativeKeyCode = static_cast<std::uint32_t>(keycode);
    key.isAutoRepeat = isRepeat;
    key.flags = currentFlags();
    if (modifierBitOf(key.keyCode) != 0 || key.keyCode == kCapsLockKeyCode) {
        if (isRepeat)
            return;
        key.type = KeyEventType::FlagsChanged;
    } else {
        key.type = press ? KeyEventType::KeyDown : KeyEventType::KeyUp;
        if (press)
            key.text = typedText(keycode);
    }
    const bool handled = m_handler(key);
    if (swallow)
        *swallow = swallowable && handled;
}

std::int64_t X11KeyEventSource::storedKeyCode(int keycode)
{
    const auto cached = m_keyCodeCache.constFind(keycode);
    if (cached != m_keyCodeCache.cend())
        return *cached;
    const std::int64_t code = m_display
        ? x11keys::keyCodeForX11Keycode(m_display, static_cast<unsigned int>(keycode)).value_or(-1)
        : -1;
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

QString X11KeyEventSource::typedText(int keycode)
{
    if (!m_xkb || !m_display)
        return {};
    // The server's own modifier and layout state gives the text the focused
    // application would see for this key.
    XkbStateRec state;
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return {};
    xkb_state_update_mask(m_xkb->state, state.base_mods, state.latched_mods, state.locked_mods,
                          static_cast<xkb_layout_index_t>(state.base_group),
                          static_cast<xkb_layout_index_t>(state.latched_group),
                          static_cast<xkb_layout_index_t>(state.locked_group));
    char buffer[64] = {};
    const int size = xkb_state_key_get_utf8(m_xkb->state, static_cast<xkb_keycode_t>(keycode), buffer,
                                            sizeof(buffer));
    if (size <= 0)
        return {};
    const QString text = QString::fromUtf8(buffer, size);
    // Control characters (Return, Tab, Escape, Backspace) are keys, not text.
    if (text.size() == 1 && text.at(0).unicode() < 0x20)
        return {};
    if (text == QStringLiteral("\x7f"))
        return {};
    return text;
}

} // namespace qrv
