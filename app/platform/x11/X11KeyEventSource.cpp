// SPDX-License-Identifier: MIT
#include "platform/x11/X11KeyEventSource.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <utility>

Q_LOGGING_CATEGORY(lcKeys, "qrv.platform.keys")

namespace qrv {

namespace {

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
    m_mapping.attach(display);
    m_grabs.attach(display, m_root);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof(bits);
    mask.mask = bits;
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISelectEvents(display, m_root, &mask, 1);

    m_mapping.refresh();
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
    m_grabs.release();
    delete m_notifier;
    m_notifier = nullptr;
    m_mapping.attach(nullptr);
    XCloseDisplay(m_display);
    m_display = nullptr;
    m_heldKeycodes.clear();
    m_swallowedKeycodes.clear();
    m_observedGrabbedPresses.clear();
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

void X11KeyEventSource::applyGrabs()
{
    if (!m_display)
        return;
    m_grabs.apply(m_swallowableKeys, m_keyboardSwallowable);
    // The round trips of grabbing may have read events into Xlib's queue,
    // where the socket notifier no longer sees them: read them on the next turn.
    QMetaObject::invokeMethod(this, &X11KeyEventSource::readEvents, Qt::QueuedConnection);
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
            m_mapping.refresh();
            applyGrabs();
        }
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        m_mapping.refresh();
        applyGrabs();
    }
}

void X11KeyEventSource::handleRawKey(int keycode, bool press)
{
    if (press) {
        // A press that a grab of ours catches is decided when the grab
        // delivers it.
        if (m_grabs.pressComesThroughGrab(keycode, m_mapping.heldCoreModifiers(m_heldKeycodes)))
            return;
        const bool repeat = m_heldKeycodes.contains(keycode);
        m_heldKeycodes.insert(keycode);
        if (m_grabs.isGrabbed(keycode))
            m_observedGrabbedPresses.insert(keycode);
        emitKey(keycode, true, repeat, false, nullptr);
        return;
    }
    // A release reaches us either raw or, while our grab still holds the
    // key, through the grab; whichever comes first counts.
    handleGrabbedRelease(keycode);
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
    key.keyCode = m_mapping.storedKeyCode(keycode);
    key.nativeKeyCode = static_cast<std::uint32_t>(keycode);
    key.isAutoRepeat = isRepeat;
    key.flags = currentFlags();
    key.hold = swallowable ? KeyHold::heldForAnswer : KeyHold::observedOnly;
    if (X11KeyMapping::isModifierKey(key.keyCode)) {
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

std::uint64_t X11KeyEventSource::currentFlags() const
{
    std::uint64_t flags = 0;
    for (int keycode : m_heldKeycodes) {
        if (const std::optional<std::int64_t> code = m_mapping.cachedKeyCode(keycode))
            flags |= X11KeyMapping::modifierBitOf(*code);
    }
    if (m_display) {
        XkbStateRec state;
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask))
            flags |= X11KeyMapping::kCapsLock;
    }
    return flags;
}

QString X11KeyEventSource::typedText(int keycode, std::optional<unsigned int> coreState)
{
    if (!m_mapping.hasText() || !m_display)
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
    return m_mapping.text(keycode, *coreState);
}

} // namespace qrv

#include "moc_X11KeyEventSource.cpp"
